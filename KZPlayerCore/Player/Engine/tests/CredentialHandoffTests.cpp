// The item's login or token in its "headers" option goes only to the item's own server: a
// playlist served there whose segments lie on another host plays, and that host never sees
// the token; the playlist's own requests still carry it.

#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "tests/support/HttpFake.h"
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

}  // namespace
