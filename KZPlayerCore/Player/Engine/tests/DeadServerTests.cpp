// A server that goes away mid-play, its port then closed or held by a socket that refuses
// every connection: the reconnect is refused, and the play fails at once (once what was read
// has played) with an error that names the server, not after the stall bound as a timeout.

#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/Dispatch/Clock.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/RefusingPort.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <memory>

namespace {

struct GoneCase {
    const char* name;
    bool portHeldRefusing;  // else left closed
    const char* container;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class DeadServer : public ::testing::TestWithParam<GoneCase> {};

TEST_P(DeadServer, FailsPromptlyNamingTheServer) {
    const auto& c = GetParam();
    auto server = std::make_unique<HttpFake>();
    auto response = HttpFake::Response::file(servedClip("dead-server", c.container, 20), "video/mp4");
    // Twice as fast as it plays: the body is still arriving when the server goes.
    response.bytesPerSecond = std::max<size_t>(response.body.size() / 10, 1);
    server->route("/film", response);
    const int port = server->port();
    const std::string named = "127.0.0.1:" + std::to_string(port);

    auto options = std::make_shared<KZOptions>();
    const double stallBound = options->stallTimeLimit.get();
    ASSERT_GE(stallBound, 30);
    EngineRun run(*URL::string(server->url("/film")), options);
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return run.player->playheadTime() > 1.0 || !run.delegate->errors().empty(); }, 60));
    ASSERT_TRUE(run.delegate->errors().empty()) << run.delegate->errors().front().localizedDescription();

    server.reset();  // the connection is cut
    std::unique_ptr<RefusingPort> refusing;
    if (c.portHeldRefusing) refusing = std::make_unique<RefusingPort>(port);
    const double gone = Clock::currentTime();
    // What was read before plays first (a few seconds); the stall bound is far off.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !run.delegate->errors().empty() || run.delegate->count("finish") > 0; },
                                   stallBound / 2))
        << "nothing reported " << stallBound / 2 << " s after the server went, at " << run.player->playheadTime()
        << " s";
    EXPECT_LT(Clock::currentTime() - gone, stallBound / 2);
    EXPECT_EQ(run.delegate->count("finish"), 0u) << "the broken read was taken for the end";
    ASSERT_EQ(run.delegate->errors().size(), 1u);
    const NSError error = run.delegate->errors().front();
    EXPECT_EQ(error.code, static_cast<long>(KZErrorCode::demuxingFailed));
    ASSERT_TRUE(error.underlyingError);
    EXPECT_NE(error.underlyingError->code, AVERROR(ETIMEDOUT)) << "reported as the stall bound";
    auto reason = error.userInfo.find(NSLocalizedFailureReasonErrorKey);
    ASSERT_NE(reason, error.userInfo.end());
    EXPECT_NE(reason->second.find(named), std::string::npos) << reason->second;
    EXPECT_GT(sink->count(), 25u) << "what was read before did not play";
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeadServer,
                         ::testing::Values(GoneCase{"PortClosedMkv", false, "mkv"},
                                           GoneCase{"PortRefusingMkv", true, "mkv"},
                                           GoneCase{"PortRefusingMp4", true, "mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
