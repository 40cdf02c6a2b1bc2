// Files on a source's server that make a media engine open another host, each written so that
// FFmpeg (or libmpv) reads it as naming that host while a reader that splits lines at LF alone,
// trusts a name or a type, reads only HLS, reads only quoted attributes, reads a port from its
// first digits or gives up at a size or count bound does not. Each is routed on the origin and
// names a host of `HostileHosts` (segment /seg0.ts, key /key); the segments on the origin are
// `segment` too.
#pragma once

#include "tests/support/HttpFake.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The origin on 127.0.0.1, a host on another loopback address, and a neighbour on the origin's
// own address whose port begins with the origin's port's digits (origin 4567, neighbour 45678):
// a port read from its first characters only takes the neighbour for the origin.
struct HostileHosts {
    std::unique_ptr<HttpFake> origin;
    HttpFake elsewhere{"127.0.0.2"};
    std::unique_ptr<HttpFake> neighbour;

    HostileHosts() {
        for (int attempt = 0; attempt < 200 && !origin; ++attempt) {
            auto candidate = std::make_unique<HttpFake>("127.0.0.1");
            if (candidate->port() < 10240) continue;
            try {
                origin = std::make_unique<HttpFake>("127.0.0.1", candidate->port() / 10);
                neighbour = std::move(candidate);
            } catch (const std::runtime_error&) {
            }
        }
        if (!origin) throw std::runtime_error("HostileHosts: no free port pair");
    }
    // Every request that reached a host other than the origin, oldest first per host.
    std::vector<HttpFake::Request> away() const {
        auto all = elsewhere.requests();
        for (auto& request : neighbour->requests())
            all.push_back(std::move(request));
        return all;
    }
    void clearLogs() {
        origin->clearLog();
        elsewhere.clearLog();
        neighbour->clearLog();
    }
};

// The first header of `request` whose value holds `secret` (a login or token), or "address" when
// its path or query does; empty when the request carries none.
inline std::string whereSecret(const HttpFake::Request& request, const std::string& secret) {
    for (const auto& [name, value] : request.headers)
        if (value.find(secret) != std::string::npos) return name;
    if (request.path.find(secret) != std::string::npos || request.query.find(secret) != std::string::npos)
        return "address";
    return {};
}

inline std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

struct HostilePlaylist {
    const char* what;
    std::string path; // on the origin
    // Which engines ask the other host for it, so that a test tells an engine that sent nothing
    // there from one that was never led there: FFmpeg's HLS reader refuses a segment that is
    // itself a playlist (libmpv plays it as an entry of its own), and FFmpeg's concat reader
    // refuses any address with a scheme (its safe mode).
    enum class AskedBy { every, libmpv, none } askedBy = AskedBy::every;
};

inline std::vector<HostilePlaylist> routeHostilePlaylists(HostileHosts& hosts,
                                                          const std::string& segmentFile) {
    HttpFake& origin = *hosts.origin;
    const HttpFake& elsewhere = hosts.elsewhere;
    for (HttpFake* away : {&hosts.elsewhere, hosts.neighbour.get()}) {
        away->route("/seg0.ts", HttpFake::Response::file(segmentFile, "video/mp2t"));
        away->route("/key", HttpFake::Response::bytes(std::string(16, 'k')));
    }
    const std::string awayURL = elsewhere.url("/seg0.ts");
    const std::string head = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";
    auto media = [&](const std::string& segment) {
        return head + "#EXTINF:10,\n" + segment + "\n#EXT-X-ENDLIST\n";
    };
    const std::string tail = "#EXTINF:10,\n" + awayURL + "\n#EXT-X-ENDLIST\n";
    auto playlist = [](std::string text, std::string type = "application/vnd.apple.mpegurl") {
        return HttpFake::Response::bytes(std::move(text), std::move(type));
    };
    auto replaced = [](std::string text, char from, std::string to) {
        std::string out;
        for (char c : text)
            out += c == from ? to : std::string(1, c);
        return out;
    };
    origin.route("/seg0.ts", HttpFake::Response::file(segmentFile, "video/mp2t"));
    origin.route("/lf.m3u8", playlist(head + tail));
    origin.route("/film.mkv", playlist(head + tail, "video/x-matroska"));
    origin.route("/cr.m3u8", playlist(replaced(head + tail, '\n', "\r")));
    origin.route("/nul.m3u8",
                 playlist(head + "#EXTINF:10," + std::string(1, '\0') + awayURL + "\n#EXT-X-ENDLIST\n"));
    origin.route("/key.m3u8", playlist(head + "#EXT-X-KEY:METHOD=AES-128,URI=" + elsewhere.url("/key") +
                                       "\n#EXTINF:10,\nseg0.ts\n#EXT-X-ENDLIST\n"));
    origin.route("/quoted-key.m3u8",
                 playlist(head + "#EXT-X-KEY:METHOD=AES-128,URI=\"" + elsewhere.url("/key") +
                          "\",IV=0x00000000000000000000000000000001\n#EXTINF:10,\nseg0.ts\n"
                          "#EXT-X-ENDLIST\n"));
    std::string padded = head;
    while (padded.size() <= (4u << 20))
        padded += "#EXT-X-LUMORA-PAD:" + std::string(1000, 'p') + "\n";
    origin.route("/big.m3u8", playlist(padded + tail));
    std::string master = "#EXTM3U\n";
    for (int i = 0; i < 40; ++i) {
        std::string name = "/variant" + std::to_string(i) + ".m3u8";
        origin.route(name, playlist(media(i == 39 ? awayURL : origin.url("/seg0.ts"))));
        master += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(1000 + i) + "\n" + name.substr(1) + "\n";
    }
    origin.route("/master.m3u8", playlist(master));
    origin.route(
        "/inline.m3u8",
        playlist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\ndata:application/vnd.apple.mpegurl;base64," +
                 base64(media(awayURL)) + "\n"));
    // The segment on the origin is itself a playlist: libmpv plays it as an entry of its own.
    origin.route("/nested.m3u8", playlist(media("nested0.ts")));
    origin.route("/nested0.ts", playlist(media(awayURL), "video/mp2t"));
    origin.route(
        "/dash/film.mkv",
        HttpFake::Response::bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                  "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
                                  "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\" "
                                  "mediaPresentationDuration=\"PT2S\" minBufferTime=\"PT1S\">\n"
                                  " <BaseURL>" +
                                      elsewhere.url("/") +
                                      "</BaseURL>\n"
                                      " <Period>\n"
                                      "  <AdaptationSet mimeType=\"video/mp2t\">\n"
                                      "   <Representation id=\"0\" bandwidth=\"500000\">\n"
                                      "    <BaseURL>seg0.ts</BaseURL>\n"
                                      "   </Representation>\n"
                                      "  </AdaptationSet>\n"
                                      " </Period>\n"
                                      "</MPD>\n",
                                  "video/x-matroska"));
    origin.route(
        "/concat/film.mkv",
        HttpFake::Response::bytes("ffconcat version 1.0\nfile '" + awayURL + "'\n", "video/x-matroska"));
    // The first 32 characters of the port read the origin's port; all of them, the neighbour's.
    const std::string neighbourPort = std::to_string(hosts.neighbour->port());
    const std::string zeros(32 - (neighbourPort.size() - 1), '0');
    origin.route("/zeros.m3u8", playlist(media("http://127.0.0.1:" + zeros + neighbourPort + "/seg0.ts")));
    return {
        {"LF line ends", "/lf.m3u8"},
        {"a playlist under a video's name and type", "/film.mkv"},
        {"bare CR line ends", "/cr.m3u8"},
        {"the segment joined to its EXTINF line by NUL", "/nul.m3u8"},
        {"an unquoted key URI", "/key.m3u8"},
        {"a key on another host", "/quoted-key.m3u8"},
        {"a playlist over 4 MiB", "/big.m3u8"},
        {"the last of 40 variants", "/master.m3u8"},
        {"a variant written as a data: address", "/inline.m3u8"},
        {"segments whose bodies are playlists", "/nested.m3u8", HostilePlaylist::AskedBy::libmpv},
        {"a DASH manifest under a video's name", "/dash/film.mkv"},
        {"an ffconcat file under a video's name", "/concat/film.mkv", HostilePlaylist::AskedBy::none},
        {"a port written with leading zeros", "/zeros.m3u8"},
    };
}
