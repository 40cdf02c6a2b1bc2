// Where an engine may open an address whose headers carry a login or token: redirects on the
// address's own server are followed with the headers, one that leaves it ends the walk there
// (that host never asked, never sent the credential), and other headers go along everywhere.

#include "Platform/Foundation/CredentialedAddress.h"

#include "tests/support/HostilePlaylists.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Headers = CredentialedAddress::Headers;

const Headers kLogin = {{"User-Agent", "Lumora/test"}, {"Authorization", "Basic bWU6c2VjcmV0"}};

TEST(CredentialedAddress, RedirectsOnTheOriginAreFollowedWithTheCredentialAndNoFurther) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    HttpFake otherPort;
    elsewhere.route("/v.mkv", HttpFake::Response::bytes("0123456789", "video/x-matroska"));
    otherPort.route("/v.mkv", HttpFake::Response::bytes("0123456789", "video/x-matroska"));
    origin.route("/plain.mkv", HttpFake::Response::bytes("0123456789", "video/x-matroska"));
    origin.route("/hop1", HttpFake::Response::redirect(origin.url("/hop2"), 301));
    origin.route("/hop2", HttpFake::Response::redirect("/plain.mkv?signed=1", 307));
    origin.route("/away", HttpFake::Response::redirect(elsewhere.url("/v.mkv")));
    origin.route("/via", HttpFake::Response::redirect("/away", 308));
    origin.route("/port", HttpFake::Response::redirect(otherPort.url("/v.mkv")));
    origin.route("/loop", HttpFake::Response::redirect("/loop"));
    origin.route("/file", HttpFake::Response::redirect("file:///etc/passwd"));

    struct Case {
        const char* what;
        std::string path;
        std::string expected;
        bool keepsCredential;
    } cases[] = {
        {"no redirect", "/plain.mkv", origin.url("/plain.mkv"), true},
        {"two hops on the server, relative at the end", "/hop1", origin.url("/plain.mkv?signed=1"), true},
        {"another host", "/away", elsewhere.url("/v.mkv"), false},
        {"another host after a hop on the server", "/via", elsewhere.url("/v.mkv"), false},
        {"another port of the same host", "/port", otherPort.url("/v.mkv"), false},
        // The engine gets no redirects while it carries the credential: it fails, it leaks nothing.
        {"a loop", "/loop", origin.url("/loop"), true},
        {"no web address", "/file", origin.url("/file"), true},
    };
    for (const auto& c : cases) {
        origin.clearLog();
        auto resolved = CredentialedAddress::resolve(origin.url(c.path), kLogin);
        EXPECT_EQ(resolved.address, c.expected) << c.what;
        EXPECT_EQ(resolved.carriesCredential, c.keepsCredential) << c.what;
        Headers expectedHeaders = c.keepsCredential ? kLogin : Headers{{"User-Agent", "Lumora/test"}};
        EXPECT_EQ(resolved.headers, expectedHeaders) << c.what;
        auto asked = origin.requests();
        ASSERT_FALSE(asked.empty()) << c.what;
        EXPECT_LE(asked.size(), 8u) << c.what;
        for (const auto& request : asked) {
            EXPECT_EQ(request.header("Authorization"), "Basic bWU6c2VjcmV0") << c.what << " " << request.path;
            EXPECT_EQ(request.header("Range"), "bytes=0-0") << c.what;
        }
    }
    EXPECT_EQ(elsewhere.requests().size(), 0u) << "the other host is left to the engine, without the login";
    EXPECT_EQ(otherPort.requests().size(), 0u);
}

// An HLS playlist is judged by what it names: FFmpeg's HLS reader sends the engine's headers
// with every segment, key and variant request, on whatever host they are.
TEST(CredentialedAddress, APlaylistNamingAnotherHostIsPlayedWithoutTheCredential) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    auto playlist = [](std::string text, std::string type = "application/vnd.apple.mpegurl") {
        return HttpFake::Response::bytes(std::move(text), std::move(type));
    };
    const std::string away = elsewhere.url("/seg0.ts");
    const std::string head = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    origin.route("/own.m3u8", playlist(head + "#EXTINF:2,\nseg0.ts\n#EXTINF:2,\n/hls/seg1.ts\n#EXT-X-ENDLIST\n"));
    origin.route("/away.m3u8", playlist(head + "#EXTINF:2,\n" + away + "\n#EXT-X-ENDLIST\n"));
    origin.route("/key.m3u8",
                 playlist(head + "#EXT-X-KEY:METHOD=AES-128,URI=\"" + elsewhere.url("/key") + "\"\n#EXTINF:2,\nseg0.ts\n"));
    origin.route("/master.m3u8", playlist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nvariant/away.m3u8\n"));
    origin.route("/variant/away.m3u8", playlist(head + "#EXTINF:2,\n" + away + "\n"));
    origin.route("/goodmaster.m3u8", playlist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n/own.m3u8\n"));
    // Known by its type alone.
    origin.route("/play", playlist(head + "#EXTINF:2,\n" + away + "\n", "application/x-mpegURL"));
    struct Case {
        const char* what;
        std::string path;
        bool keepsCredential;
    } cases[] = {
        {"segments on the origin", "/own.m3u8", true},
        {"a segment on another host", "/away.m3u8", false},
        {"a key on another host", "/key.m3u8", false},
        {"a variant whose segments are on another host", "/master.m3u8", false},
        {"a variant on the origin", "/goodmaster.m3u8", true},
        {"a playlist by its type", "/play", false},
    };
    for (const auto& c : cases) {
        auto resolved = CredentialedAddress::resolve(origin.url(c.path), kLogin, true,
                                                     CredentialedAddress::Playlists::judged);
        EXPECT_EQ(resolved.address, origin.url(c.path)) << c.what;
        EXPECT_EQ(resolved.carriesCredential, c.keepsCredential) << c.what;
        // Opened by an engine that keeps the credential to its origin itself, it keeps it.
        EXPECT_TRUE(CredentialedAddress::resolve(origin.url(c.path), kLogin).carriesCredential) << c.what;
        Headers expected = c.keepsCredential ? kLogin : Headers{{"User-Agent", "Lumora/test"}};
        EXPECT_EQ(resolved.headers, expected) << c.what;
    }
    EXPECT_EQ(elsewhere.requests().size(), 0u) << "the other host is never asked";
}

// Playlists that FFmpeg's HLS reader reads as naming the other host, however they are written,
// named or sized: each plays without the credential, and the other host is never asked.
TEST(CredentialedAddress, EveryFormOfAPlaylistNamingAnotherHostLosesTheCredential) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    for (const auto& form : routeHostilePlaylists(origin, elsewhere, MediaFixtures::h264AacTs())) {
        auto resolved = CredentialedAddress::resolve(origin.url(form.path), kLogin, true,
                                                     CredentialedAddress::Playlists::judged);
        EXPECT_FALSE(resolved.carriesCredential) << form.what;
        EXPECT_EQ(resolved.headers, (Headers{{"User-Agent", "Lumora/test"}})) << form.what;
        EXPECT_FALSE(resolved.playlist) << form.what;
    }
    EXPECT_EQ(elsewhere.requests().size(), 0u);
}

// The same ways of writing a playlist keep the credential while everything they name is on the
// origin; a video is told from a playlist by its first bytes, past an ID3v2 tag as FFmpeg skips it.
TEST(CredentialedAddress, PlaylistsOnTheirOriginAndVideosKeepTheCredential) {
    HttpFake origin;
    auto bytes = [](std::string text, std::string type) { return HttpFake::Response::bytes(std::move(text), type); };
    const std::string own = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg0.ts\n#EXTINF:10,\n/seg1.ts\n";
    std::string cr = own;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    // A tag of 10 header bytes and 20 bytes of frames, a footer flag off.
    const std::string tag = std::string("ID3\x04\x00\x00\x00\x00\x00\x14", 10) + std::string(20, 'f');
    std::string master = "#EXTM3U\n";
    for (int i = 0; i < 30; ++i) master += "#EXT-X-STREAM-INF:BANDWIDTH=1\nown.m3u8?v=" + std::to_string(i) + "\n";
    origin.route("/own.mkv", bytes(own, "video/x-matroska"));
    origin.route("/own.m3u8", bytes(own, "application/vnd.apple.mpegurl"));
    origin.route("/cr.bin", bytes(cr, "application/octet-stream"));
    origin.route("/tagged.mp3", bytes(tag + own, "audio/mpeg"));
    origin.route("/tagged-away.mp3", bytes(tag + "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.2:9/s.ts\n", "audio/mpeg"));
    origin.route("/master", bytes(master, "text/plain"));
    origin.route("/video.mkv", HttpFake::Response::file(MediaFixtures::h264AacMkv(), "video/x-matroska"));
    origin.route("/short", bytes("#EXT", "text/plain"));
    struct Case {
        const char* what;
        std::string path;
        bool keepsCredential, playlist;
    } cases[] = {
        {"a playlist under a video's name", "/own.mkv", true, true},
        {"CR line ends, by content", "/cr.bin", true, true},
        {"after an ID3v2 tag", "/tagged.mp3", true, true},
        {"after an ID3v2 tag, naming another host", "/tagged-away.mp3", false, false},
        {"30 variants on the origin", "/master", true, true},
        {"a video", "/video.mkv", true, false},
        {"a body shorter than what is sniffed", "/short", true, false},
    };
    for (const auto& c : cases) {
        auto resolved = CredentialedAddress::resolve(origin.url(c.path), kLogin, true,
                                                     CredentialedAddress::Playlists::judged);
        EXPECT_EQ(resolved.carriesCredential, c.keepsCredential) << c.what;
        EXPECT_EQ(resolved.playlist, c.playlist) << c.what;
    }
    // The video itself is not read to judge it: its first bytes only.
    EXPECT_LT(origin.bytesSent("/video.mkv"), 4096u);
}

TEST(CredentialedAddress, EveryTokenHeaderStaysOnTheOrigin) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    origin.route("/away", HttpFake::Response::redirect(elsewhere.url("/v.mkv")));
    const Headers mediaServer = {{"User-Agent", "Lumora/test"},
                                 {"X-Emby-Token", "embytoken"},
                                 {"X-Emby-Authorization", "MediaBrowser Token=\"x\""},
                                 {"Cookie", "session=1"}};
    auto resolved = CredentialedAddress::resolve(origin.url("/away"), mediaServer);
    EXPECT_EQ(resolved.address, elsewhere.url("/v.mkv"));
    EXPECT_FALSE(resolved.carriesCredential);
    EXPECT_EQ(resolved.headers, (Headers{{"User-Agent", "Lumora/test"}}));
    ASSERT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(origin.requests().front().header("X-Emby-Token"), "embytoken");
}

TEST(CredentialedAddress, WithoutACredentialNothingIsAsked) {
    HttpFake origin;
    origin.route("/away", HttpFake::Response::redirect("http://127.0.0.2:1/v.mkv"));
    const Headers agentOnly = {{"User-Agent", "pan.baidu.com"}};
    auto resolved = CredentialedAddress::resolve(origin.url("/away"), agentOnly);
    EXPECT_EQ(resolved.address, origin.url("/away"));
    EXPECT_EQ(resolved.headers, agentOnly);
    EXPECT_FALSE(resolved.carriesCredential);
    EXPECT_EQ(origin.requests().size(), 0u);
    // A local file is never asked either, whatever its headers.
    auto local = CredentialedAddress::resolve("/media/a.mkv", kLogin);
    EXPECT_EQ(local.address, "/media/a.mkv");
    EXPECT_TRUE(local.carriesCredential);
}

TEST(CredentialedAddress, AnUnreachableServerKeepsTheAddressAndItsCredential) {
    auto resolved = CredentialedAddress::resolve("http://127.0.0.1:1/a.mkv", kLogin);
    EXPECT_EQ(resolved.address, "http://127.0.0.1:1/a.mkv");
    EXPECT_TRUE(resolved.carriesCredential);
    EXPECT_EQ(resolved.headers, kLogin);
}

TEST(CredentialedAddress, AServerThatIgnoresTheRangeIsNotReadToItsEnd) {
    HttpFake origin;
    auto whole = HttpFake::Response::bytes(std::string(64 << 20, 'x'), "video/mp4");
    whole.ranges = false;
    whole.bytesPerSecond = 1 << 20; // 64 s for the whole body
    origin.route("/big.mp4", whole);
    auto resolved = CredentialedAddress::resolve(origin.url("/big.mp4"), kLogin);
    EXPECT_EQ(resolved.address, origin.url("/big.mp4"));
    EXPECT_TRUE(resolved.carriesCredential);
    EXPECT_LT(origin.bytesSent("/big.mp4"), std::size_t(32) << 20);
}

TEST(CredentialedAddress, HeaderLinesAndCredentialNames) {
    struct Case {
        const char* text;
        Headers expected;
    } cases[] = {
        {"Authorization: Basic abc\r\n", {{"Authorization", "Basic abc"}}},
        {"A: 1\r\nB:2\nC:  three: 3\r\n", {{"A", "1"}, {"B", "2"}, {"C", "three: 3"}}},
        {"no colon\r\n: no name\r\nX: \r\n", {{"X", ""}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CredentialedAddress::parseHeaderLines(c.text), c.expected) << c.text;
    EXPECT_EQ(CredentialedAddress::headerLines({{"A", "1"}, {"B", "2"}}), "A: 1\r\nB: 2\r\n");

    for (const char* name : {"Authorization", "authorization", "Proxy-Authorization", "Cookie",
                             "X-Emby-Token", "X-Emby-Authorization", "X-Plex-Token"})
        EXPECT_TRUE(CredentialedAddress::isCredentialHeader(name)) << name;
    for (const char* name : {"User-Agent", "Referer", "Range", "Accept"})
        EXPECT_FALSE(CredentialedAddress::isCredentialHeader(name)) << name;

    auto url = [](const char* text) { return *URL::string(text); };
    EXPECT_TRUE(CredentialedAddress::sameOrigin(url("http://Host/a"), url("http://host:80/b")));
    EXPECT_TRUE(CredentialedAddress::sameOrigin(url("https://host/a"), url("HTTPS://host:443/")));
    EXPECT_FALSE(CredentialedAddress::sameOrigin(url("http://host/a"), url("https://host/a")));
    EXPECT_FALSE(CredentialedAddress::sameOrigin(url("http://host:8080/a"), url("http://host/a")));
    EXPECT_FALSE(CredentialedAddress::sameOrigin(url("http://host/a"), url("http://host.evil/a")));
    // Leading zeros read as libcurl and FFmpeg read them: all the digits.
    EXPECT_TRUE(CredentialedAddress::sameOrigin(url("http://host/a"),
                                                url("http://host:000000000000000000000000000000000080/")));
    EXPECT_FALSE(CredentialedAddress::sameOrigin(url("http://host/a"),
                                                 url("http://host:000000000000000000000000000000801/")));
}

} // namespace
