// The item's login or token in its "headers" option goes only to the item's own server: a
// playlist served there whose segments lie on another host plays, and that host never sees
// the token; the playlist's own requests still carry it.

#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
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
