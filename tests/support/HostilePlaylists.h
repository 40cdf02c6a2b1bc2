// HLS playlists on a source's server that name another host, each written so that FFmpeg's HLS
// reader reads it as the plain one ("lf") while a reader that splits lines at LF alone, trusts a
// name or a type, reads only quoted attributes or gives up at a size or count bound does not.
// Each is routed on `origin` and names `elsewhere` (segment /seg0.ts, key /key); the segments
// on the origin are `segment` too.
#pragma once

#include "tests/support/HttpFake.h"

#include <string>
#include <vector>

struct HostilePlaylist {
    const char* what;
    std::string path; // on the origin
};

inline std::vector<HostilePlaylist> routeHostilePlaylists(HttpFake& origin, const HttpFake& elsewhere,
                                                          const std::string& segmentFile) {
    const std::string away = elsewhere.url("/seg0.ts");
    const std::string head = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";
    const std::string tail = "#EXTINF:10,\n" + away + "\n#EXT-X-ENDLIST\n";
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
                 playlist(head + "#EXTINF:10," + std::string(1, '\0') + away + "\n#EXT-X-ENDLIST\n"));
    origin.route("/key.m3u8", playlist(head + "#EXT-X-KEY:METHOD=AES-128,URI=" + elsewhere.url("/key") +
                                       "\n#EXTINF:10,\nseg0.ts\n#EXT-X-ENDLIST\n"));
    std::string padded = head;
    while (padded.size() <= (4u << 20))
        padded += "#EXT-X-LUMORA-PAD:" + std::string(1000, 'p') + "\n";
    origin.route("/big.m3u8", playlist(padded + tail));
    std::string master = "#EXTM3U\n";
    for (int i = 0; i < 40; ++i) {
        std::string name = "/variant" + std::to_string(i) + ".m3u8";
        origin.route(name, playlist(head + "#EXTINF:10,\n" + (i == 39 ? away : origin.url("/seg0.ts")) +
                                    "\n#EXT-X-ENDLIST\n"));
        master += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(1000 + i) + "\n" + name.substr(1) + "\n";
    }
    origin.route("/master.m3u8", playlist(master));
    return {
        {"LF line ends", "/lf.m3u8"},
        {"a playlist under a video's name and type", "/film.mkv"},
        {"bare CR line ends", "/cr.m3u8"},
        {"the segment joined to its EXTINF line by NUL", "/nul.m3u8"},
        {"an unquoted key URI", "/key.m3u8"},
        {"a playlist over 4 MiB", "/big.m3u8"},
        {"the last of 40 variants", "/master.m3u8"},
    };
}
