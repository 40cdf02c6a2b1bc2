/*
 * Makes a six-second test clip with ffmpeg, once as encrypted HLS and once as DASH, and routes the
 * files on an HttpFake so that each answer demands the given login. The generated folders stay in
 * a disk cache that test programs share, while the routes are set anew on each call. Further
 * variants reuse the same media with a playlist or manifest rewritten in memory, since the
 * origin's port is not known when the cache is filled. For those the folder is routed first, and
 * the rewritten text then replaces its entry.
 */
#include "tests/support/GuardedStreams.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// At 25 frames a second, a GOP of at most 25 gives a keyframe at least once a second, so the
// muxers can cut near each 2 s mark. The duration must agree with the 6 that routeGuardedStreams
// reports.
const std::vector<std::string> kSource = {
    "-f",       "lavfi",   "-i",   "testsrc2=size=320x240:rate=25:duration=6",
    "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=48000:duration=6",
    "-c:v",     "libx264", "-g",   "25",
    "-pix_fmt", "yuv420p", "-c:a", "aac"};

// `name` in the fixture cache, made by `make` into a fresh folder and moved into place whole,
// so that test programs running side by side never read a half-made one.
fs::path cachedFolder(const std::string& name, void (*make)(const fs::path&)) {
    const fs::path final = fs::path(MediaFixtures::cacheDirectory()) / name;
    // An existing folder is taken as it is: a changed recipe needs a new name, or the old files go
    // on being served.
    if (fs::is_directory(final)) return final;
    // The process id keeps programs apart, and a sibling of the target lies on the same file
    // system, where the rename is one step.
    const fs::path temp = final.string() + ".part-" + std::to_string(getpid());
    fs::remove_all(temp);
    fs::create_directories(temp);
    make(temp);
    std::error_code taken;
    fs::rename(temp, final, taken);
    // The rename fails when another program has already put its filled folder there; that copy
    // serves as well, so this one is dropped. After any other failure there is no folder, which
    // the next check reports.
    if (taken) fs::remove_all(temp);
    if (!fs::is_directory(final))
        throw std::runtime_error("guarded streams: " + final.string() + " not made");
    return final;
}

void ffmpeg(std::vector<std::string> output) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), kSource.begin(), kSource.end());
    argv.insert(argv.end(), output.begin(), output.end());
    auto result = Subprocess::run(argv);
    if (result.exitCode != 0) throw std::runtime_error("guarded streams: ffmpeg: " + result.err);
}

void makeEncryptedRangedHls(const fs::path& folder) {
    // AES-128 takes a key of 16 bytes, the length of this text. Both streams here are temporaries,
    // so the files are closed before ffmpeg reads them.
    std::ofstream(folder / "key.bin", std::ios::binary) << std::string("0123456789abcdef");
    // Key URI as the playlist names it (relative to it), the key file, no IV (the sequence number).
    std::ofstream(folder / "key.info") << "key.bin\n" << (folder / "key.bin").string() << "\n";
    // single_file puts all segments into one index.ts, so the playlist must address them by byte
    // range.
    ffmpeg({"-f", "hls", "-hls_time", "2", "-hls_list_size", "0", "-hls_playlist_type", "vod", "-hls_flags",
            "single_file", "-hls_key_info_file", (folder / "key.info").string(),
            (folder / "index.m3u8").string()});
    // Only ffmpeg needs it; left here, it would be served by routeFolder like the rest of the
    // folder.
    fs::remove(folder / "key.info");
    // The muxer's working copy of the media file.
    fs::remove(folder / "index.ts.tmp");
}

void makeDash(const fs::path& folder) {
    ffmpeg({"-f", "dash", "-seg_duration", "2", "-use_template", "1", "-use_timeline", "0",
            (folder / "manifest.mpd").string()});
}

std::string typeOf(const fs::path& file) {
    auto extension = file.extension().string();
    if (extension == ".m3u8") return "application/vnd.apple.mpegurl";
    if (extension == ".mpd") return "application/dash+xml";
    if (extension == ".ts") return "video/mp2t";
    if (extension == ".m4s" || extension == ".mp4") return "video/iso.segment";
    return "application/octet-stream";
}

void routeFolder(HttpFake& origin, const fs::path& folder, const std::string& under, const std::string& user,
                 const std::string& password) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        auto response = HttpFake::Response::file(entry.path().string(), typeOf(entry.path()));
        response.basicUser = user;
        response.basicPassword = password;
        origin.route(under + "/" + entry.path().filename().string(), response);
    }
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void routeText(HttpFake& origin, const std::string& path, std::string text, const std::string& user,
               const std::string& password) {
    auto response = HttpFake::Response::text(std::move(text), typeOf(path));
    response.basicUser = user;
    response.basicPassword = password;
    origin.route(path, response);
}

// The HLS stream under `under`, its playlist naming the media file and the key by `base` +
// their path: "" for addresses relative to the server's root, the server's own address for
// absolute ones.
void routeHlsNaming(HttpFake& origin, const fs::path& folder, const std::string& under,
                    const std::string& base, const std::string& user, const std::string& password) {
    routeFolder(origin, folder, under, user, password);
    std::string playlist = readAll(folder / "index.m3u8"), named;
    for (size_t start = 0; start < playlist.size();) {
        // A last line without a line feed makes find return npos; min turns that into the end of
        // the text.
        size_t end = std::min(playlist.find('\n', start), playlist.size());
        std::string line = playlist.substr(start, end - start);
        // Segments are ranges of one file, so this line recurs. With `under` as /hls-rooted and an
        // empty base it becomes /hls-rooted/index.ts.
        if (line == "index.ts") line = base + under + "/index.ts";
        if (auto key = line.find("URI=\"key.bin\""); key != std::string::npos)
            line.replace(key, 13, "URI=\"" + base + under + "/key.bin\"");
        named += line + "\n";
        start = end + 1;
    }
    routeText(origin, under + "/index.m3u8", named, user, password);
}

} // namespace

std::vector<GuardedStream> routeGuardedStreams(HttpFake& origin, const std::string& user,
                                               const std::string& password) {
    routeFolder(origin, cachedFolder("guarded-hls-aes-ranges-v1", makeEncryptedRangedHls), "/hls", user,
                password);
    routeFolder(origin, cachedFolder("guarded-dash-v1", makeDash), "/dash", user, password);
    // Playlists that name their own server, as many servers write them.
    const fs::path hls = cachedFolder("guarded-hls-aes-ranges-v1", makeEncryptedRangedHls);
    routeHlsNaming(origin, hls, "/hls-rooted", "", user, password);
    routeHlsNaming(origin, hls, "/hls-absolute", origin.baseURL(), user, password);
    const fs::path dash = cachedFolder("guarded-dash-v1", makeDash);
    routeFolder(origin, dash, "/dash-based", user, password);
    std::string manifest = readAll(dash / "manifest.mpd");
    // When "<MPD" is missing, the inner npos makes the outer search fail too, so one check covers
    // both.
    auto opened = manifest.find('>', manifest.find("<MPD"));
    if (opened == std::string::npos) throw std::runtime_error("guarded streams: no MPD element");
    manifest.insert(opened + 1, "\n\t<BaseURL>" + origin.baseURL() + "/dash-based/</BaseURL>");
    routeText(origin, "/dash-based/manifest.mpd", manifest, user, password);
    return {
        {"HLS with an AES-128 key and byte-range segments of one file", "/hls/index.m3u8", "/hls/index.ts",
         "/hls/key.bin", 6},
        {"DASH with segment templates", "/dash/manifest.mpd", "", "", 6},
        {"HLS naming its media and key from the server's root", "/hls-rooted/index.m3u8",
         "/hls-rooted/index.ts", "/hls-rooted/key.bin", 6},
        {"HLS naming its media and key by the server's own address", "/hls-absolute/index.m3u8",
         "/hls-absolute/index.ts", "/hls-absolute/key.bin", 6},
        {"DASH with a BaseURL of the server's own address", "/dash-based/manifest.mpd", "", "", 6},
    };
}
