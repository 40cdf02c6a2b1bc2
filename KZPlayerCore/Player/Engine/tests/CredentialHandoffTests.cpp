// The item's login or token in its "headers" option goes only to the item's own server: a
// playlist served there whose segments lie on another host plays, and that host never sees
// the token; the playlist's own requests still carry it.

#include "KZPlayerCore/IO/CredentialHandoff.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/Foundation/MediaRelay.h"
#include "tests/support/GuardedStreams.h"
#include "tests/support/HostilePlaylists.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each kind of credentialed source as the app hands it to the core (a share behind a login, a
// drive's link with its bearer token, Emby and Jellyfin with the token in the query and the
// headers, Plex with it in the query, a login in the address): what FFmpeg's reader is then
// given, its address and every option, holds none of it. (An SMB share is read by the core's
// own IO: FFmpeg gets no address for it.)
TEST(CredentialHandoff, WhatFFmpegIsGivenHoldsNoCredential) {
    const std::string token = "s3cret-tok";
    const std::string base = "http://127.0.0.1:9";
    struct Case {
        const char* what;
        std::string url;
        std::string headers;
    };
    const Case cases[] = {
        {"WebDAV with a login", base + "/dav/a%20b.mkv", "Authorization: Basic " + token + "\r\n"},
        {"a drive's link", base + "/download/file.mkv?id=7", "Authorization: Bearer " + token + "\r\n"},
        {"Emby or Jellyfin", base + "/emby/videos/1/stream.mkv?Static=true&api_key=" + token,
         "X-Emby-Token: " + token + "\r\nX-Emby-Authorization: MediaBrowser Client=\"L\", Token=\"" + token +
             "\"\r\nUser-Agent: Lumora/1\r\n"},
        {"Plex", base + "/library/parts/7/file.mkv?X-Plex-Token=" + token, ""},
        {"a login in the address", "http://ann:" + token + "@127.0.0.1:9/dav/a.mkv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionDictionary options;
        if (!c.headers.empty()) options["headers"] = c.headers;
        options["user_agent"] = "Lumora/1";
        auto input = credentialHandoff(*URL::string(c.url), options);
        ASSERT_TRUE(input.relay) << input.error;
        EXPECT_EQ(input.url.host(), std::optional<std::string>("127.0.0.1"));
        std::string given = input.url.absoluteString();
        for (const auto& [name, value] : input.options) given += "\n" + name + "=" + value.text();
        EXPECT_EQ(given.find(token), std::string::npos) << given;
    }
}

TEST(CredentialHandoff, APlaylistsSegmentsOnAnotherHostGetNoToken) {
    Peers::requireNginx();
    // Made through the peers' helper for its fixture; served here by two fakes instead.
    auto published = Peers::publishHlsPlaylist("handoff-hls", 3, 1);
    const fs::path folder = fs::path(Peers::publishDirectory()) / "handoff-hls";
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    std::istringstream lines(readAll(folder / "index.m3u8"));
    std::string playlist, line;
    size_t segments = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '#') {
            elsewhere.route("/" + line, HttpFake::Response::file((folder / line).string(), "video/mp2t"));
            line = elsewhere.url("/" + line);
            ++segments;
        }
        playlist += line + "\n";
    }
    ASSERT_GE(segments, 3u) << published;
    auto guarded = HttpFake::Response::text(playlist, "application/vnd.apple.mpegurl");
    guarded.bearerToken = "t0ken";
    origin.route("/index.m3u8", guarded);

    auto options = std::make_shared<KZOptions>();
    auto format = options->avFmtCtxOptions.get();
    format["headers"] = "Authorization: Bearer t0ken\r\n";
    options->avFmtCtxOptions.set(format);
    EngineRun run(*URL::string(origin.url("/index.m3u8")), options);
    ASSERT_TRUE(run.prepare(60)) << ::testing::PrintToString(run.delegate->events());
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 1.5; }, 60));

    ASSERT_FALSE(origin.requests("/index.m3u8").empty());
    for (const auto& request : origin.requests("/index.m3u8"))
        EXPECT_EQ(request.header("Authorization"), "Bearer t0ken");
    auto arrived = elsewhere.requests();
    EXPECT_GE(arrived.size(), 2u);
    for (const auto& request : arrived)
        EXPECT_EQ(request.header("Authorization"), "") << request.path;
}

// Each file on the item's server that makes FFmpeg open another host, in whichever reader and
// spelling, opened by FFmpeg's own reader and over the core's IO: the item opens (or fails as it
// would), and no request at the other host carries the login the item's options hold.
TEST(CredentialHandoff, NoFileTakesTheLoginToAnotherHost) {
    HostileHosts hosts;
    const std::string token = "dXNlcjpwdw==";
    for (bool ownIO : {true, false}) {
        for (const auto& form : routeHostilePlaylists(hosts, MediaFixtures::h264AacTs())) {
            SCOPED_TRACE(std::string(form.what) + (ownIO ? ", the core's IO" : ", FFmpeg's reader"));
            hosts.clearLogs();
            auto options = std::make_shared<KZOptions>();
            options->enableDiskCache.set(ownIO);
            auto format = options->avFmtCtxOptions.get();
            format["headers"] = "Authorization: Basic " + token + "\r\n";
            options->avFmtCtxOptions.set(format);
            {
                EngineRun run(*URL::string(hosts.origin->url(form.path)), options);
                if (run.prepare(60)) {
                    run.player->play();
                    MainLoop::runUntil(
                        [&] { return !hosts.away().empty() || !run.delegate->errors().empty(); }, 30);
                }
            }
            // Over the core's IO, FFmpeg's HLS reader has no address for a playlist under a
            // video's name, and opens nothing it names.
            bool asks =
                form.askedBy == HostilePlaylist::AskedBy::every && !(ownIO && form.path == "/film.mkv");
            EXPECT_EQ(!hosts.away().empty(), asks) << "whether the other host was asked";
            for (const auto& request : hosts.away())
                EXPECT_EQ(whereSecret(request, token), "") << request.path;
        }
    }
}

// Streams whose every file answers only with the login play and seek in the core, whichever
// reader opens them: the segments, the key and the byte ranges reach the server with the login.
TEST(CredentialHandoff, AStreamBehindTheLoginPlaysAndSeeks) {
    HttpFake origin;
    for (const auto& stream : routeGuardedStreams(origin, "user", "pw")) {
        for (bool ownIO : {true, false}) {
            SCOPED_TRACE(std::string(stream.what) + (ownIO ? ", the core's IO" : ", FFmpeg's reader"));
            origin.clearLog();
            auto options = std::make_shared<KZOptions>();
            options->enableDiskCache.set(ownIO);
            auto format = options->avFmtCtxOptions.get();
            format["headers"] = "Authorization: Basic dXNlcjpwdw==\r\n";
            options->avFmtCtxOptions.set(format);
            EngineRun run(*URL::string(origin.url(stream.path)), options);
            ASSERT_TRUE(run.prepare(60)) << ::testing::PrintToString(run.delegate->events());
            EXPECT_NEAR(run.player->duration(), stream.duration, 0.5);
            run.player->play();
            ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 0.5; }, 60));
            SeekCalls seek;
            run.player->seek(4, seek.handler());
            ASSERT_TRUE(seek.waitCalled());
            run.player->play();
            EXPECT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 4.2; }, 60))
                << run.player->playheadTime();
            EXPECT_TRUE(run.delegate->errors().empty());
            if (!stream.keyFile.empty()) {
                EXPECT_GE(origin.requestCount(stream.keyFile), 1u);
            }
            if (!stream.rangedFile.empty()) {
                EXPECT_GE(origin.rangeRequestCount(stream.rangedFile), 2u);
            }
            for (const auto& request : origin.requests())
                EXPECT_EQ(request.header("Authorization"), "Basic dXNlcjpwdw==") << request.path;
        }
    }
}

}  // namespace
