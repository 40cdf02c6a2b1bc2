// What FFmpeg's and libmpv's lines may keep once redacted: the shapes in which they quote the
// addresses and requests they make.

#include "Platform/Foundation/LogRedaction.h"

#include <gtest/gtest.h>

namespace {

const std::string prefix = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(LogRedaction, SecretsGoAndTheRestStays) {
    struct Case {
        std::string line, expected;
    };
    const Case cases[] = {
        // The relay's address, as FFmpeg's readers announce it, with and without scheme.
        {"[hls @ 0x55d0] Opening 'http://127.0.0.1:40123/" + prefix + "/tv/seg0.ts' for reading",
         "[hls @ 0x55d0] Opening 'http://127.0.0.1:40123/(hidden)/tv/seg0.ts' for reading"},
        {"request: GET /" + prefix + "/tv/index.m3u8 HTTP/1.1", "request: GET /(hidden)/tv/index.m3u8 HTTP/1.1"},
        {"/" + prefix, "/(hidden)"},
        // A login in the address, a token in its query.
        {"Opening smb://ann:pw@127.0.0.1:1445/share/a.mkv", "Opening smb://127.0.0.1:1445/share/a.mkv"},
        {"http://h/Videos/1/Stream.srt?api_key=tok&X-Emby-Token=tok", "http://h/Videos/1/Stream.srt"},
        // Without a scheme: the values of secret names only.
        {"GET /library/streams/24?X-Plex-Token=tok&format=srt HTTP/1.1",
         "GET /library/streams/24?X-Plex-Token=(hidden)&format=srt HTTP/1.1"},
        {"GET /a?api_key=tok HTTP/1.1", "GET /a?api_key=(hidden) HTTP/1.1"},
        // A request's head and a header dump.
        {"request: GET /a HTTP/1.1\r\nUser-Agent: Lavf\r\nAuthorization: Basic YW5uOnB3\r\nCookie: s=1\r\n",
         "request: GET /a HTTP/1.1\r\nUser-Agent: Lavf\r\nAuthorization: (hidden)\r\nCookie: (hidden)\r\n"},
        {"header='X-Emby-Token: tok'", "header='X-Emby-Token: (hidden)'"},
        {"X-Emby-Authorization: MediaBrowser Client=\"L\", Token=\"tok\"", "X-Emby-Authorization: (hidden)"},
        // Ordinary lines stay as they are.
        {"[mov,mp4 @ 0x1] stream 0, timescale not set", "[mov,mp4 @ 0x1] stream 0, timescale not set"},
        {"Invalid data found at /tmp/0123456789abcdef/a.mkv", "Invalid data found at /tmp/0123456789abcdef/a.mkv"},
        {"http://127.0.0.1:8080/emby/Items/12/Download", "http://127.0.0.1:8080/emby/Items/12/Download"},
        {"Connection to tcp://127.0.0.1:40123 failed: Connection refused",
         "Connection to tcp://127.0.0.1:40123 failed: Connection refused"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(redactedForLog(c.line), c.expected) << c.line;
}

} // namespace
