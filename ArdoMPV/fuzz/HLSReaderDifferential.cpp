// FFmpeg's HLS reader against the playlist check, on the same body served under a video's name:
// the program stops (a finding) when FFmpeg would open an address on another host while the
// check, reading the same bytes, judged that the body names only its own origin, or when FFmpeg
// reads as a playlist a body the check does not take for one. FFmpeg's own functions say where
// each of its requests goes; every request is refused, so nothing leaves the process.
#include "Platform/Foundation/PlaylistReferences.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kBase = "http://origin.invalid:8080/media/film.mkv";

struct Run {
    std::string body;
    size_t at = 0;
    std::vector<std::string> opened;
    int64_t deadline = 0;
};

int readBody(void* opaque, uint8_t* buffer, int size) {
    auto* run = static_cast<Run*>(opaque);
    size_t left = run->body.size() - run->at;
    if (left == 0) return AVERROR_EOF;
    size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, run->body.data() + run->at, n);
    run->at += n;
    return static_cast<int>(n);
}

int64_t seekBody(void* opaque, int64_t offset, int whence) {
    auto* run = static_cast<Run*>(opaque);
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(run->body.size());
    int64_t from = whence == SEEK_CUR   ? static_cast<int64_t>(run->at)
                   : whence == SEEK_END ? static_cast<int64_t>(run->body.size())
                                        : 0;
    int64_t to = from + offset;
    if ((whence & ~AVSEEK_FORCE) != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    if (to < 0 || to > static_cast<int64_t>(run->body.size())) return -1;
    run->at = static_cast<size_t>(to);
    return to;
}

int refuse(AVFormatContext* context, AVIOContext**, const char* url, int, AVDictionary**) {
    auto* run = static_cast<Run*>(context->opaque);
    if (url && context->iformat && std::strcmp(context->iformat->name, "hls") == 0)
        run->opened.emplace_back(url);
    return AVERROR(EACCES);
}

int interrupted(void* opaque) {
    return av_gettime_relative() > static_cast<Run*>(opaque)->deadline;
}

// Where FFmpeg's http reader would connect for `url`, by FFmpeg's own splitting; empty when
// the request would not go over http.
std::string destination(std::string url) {
    while (url.rfind("crypto+", 0) == 0 || url.rfind("crypto:", 0) == 0)
        url.erase(0, 7);
    const char* protocol = avio_find_protocol_name(url.c_str());
    if (!protocol || (std::strcmp(protocol, "http") != 0 && std::strcmp(protocol, "https") != 0)) return {};
    char scheme[64], auth[1024], host[1024], path[4096];
    int port = -1;
    av_url_split(scheme, sizeof scheme, auth, sizeof auth, host, sizeof host, &port, path, sizeof path,
                 url.c_str());
    if (port < 0) port = std::strcmp(protocol, "https") == 0 ? 443 : 80;
    std::string lower(host);
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::string(protocol) + "://" + lower + ":" + std::to_string(port);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run;
    // Finished, so that FFmpeg never waits to reload it.
    run.body.assign(reinterpret_cast<const char*>(data), size);
    run.body += "\n#EXT-X-ENDLIST\n";
    run.deadline = av_gettime_relative() + 2'000'000;

    AVFormatContext* context = avformat_alloc_context();
    auto* buffer = static_cast<unsigned char*>(av_malloc(4096));
    AVIOContext* pb = avio_alloc_context(buffer, 4096, 0, &run, readBody, nullptr, seekBody);
    context->pb = pb;
    context->opaque = &run;
    context->io_open = refuse;
    context->interrupt_callback = {interrupted, &run};
    if (avformat_open_input(&context, kBase, nullptr, nullptr) == 0) avformat_close_input(&context);
    av_freep(&pb->buffer);
    avio_context_free(&pb);

    std::string_view body = run.body;
    for (size_t tag; (tag = PlaylistReferences::id3TagLength(body)) > 0;)
        body.remove_prefix(std::min(tag, body.size()));
    bool judged = PlaylistReferences::beginsPlaylist(body);
    const auto origin = PlaylistReferences::target(kBase, kBase);
    bool leaves = false;
    for (const auto& reference : PlaylistReferences::read(body)) {
        auto target = PlaylistReferences::target(kBase, reference.text);
        if (target.kind != PlaylistReferences::Target::Kind::none && !(target == origin)) leaves = true;
    }
    const std::string own = destination(kBase);
    for (const auto& url : run.opened) {
        if (!judged) {
            std::fprintf(stderr, "FFmpeg reads a playlist the check does not judge: it opens %s\n",
                         url.c_str());
            abort();
        }
        std::string to = destination(url);
        if (!to.empty() && to != own && !leaves) {
            std::fprintf(stderr, "FFmpeg opens %s (%s), the check saw only its origin\n", url.c_str(),
                         to.c_str());
            abort();
        }
    }
    return 0;
}
