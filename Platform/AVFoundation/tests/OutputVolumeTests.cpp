// The output volume is the sound server's: a private PulseAudio server with a null output is
// started per test, so writes land on a real sink and its change notices come back. Where no
// server runs the volume is a plain value with the same observation.

#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/PulsePeer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

bool near(double a, double b) { return std::fabs(a - b) < 0.015; }

} // namespace

TEST(OutputVolume, FollowsTheSoundServersDefaultOutputBothWays) {
    PulsePeer pulse;
    if (!pulse.started()) GTEST_SKIP() << pulse.error();
    ASSERT_TRUE(pulse.setSinkVolume(0.6));
    auto session = AVAudioSession::sharedInstance();
    session->reconnectSoundServer();
    ASSERT_TRUE(session->outputVolumeFollowsSoundServer());
    EXPECT_TRUE(near(session->outputVolume(), 0.6)) << session->outputVolume();

    std::vector<float> seen;
    auto observation = session->observeOutputVolume([&](float v) { seen.push_back(v); });
    ASSERT_EQ(seen.size(), 1u) << "the initial value comes at once";
    EXPECT_TRUE(near(seen[0], 0.6));

    // Our write reaches the server, and its notice comes back as a change.
    session->setOutputVolume(0.25f);
    ASSERT_TRUE(MainLoop::runUntil([&] { return seen.size() >= 2; }, 30));
    EXPECT_TRUE(near(seen.back(), 0.25)) << seen.back();
    EXPECT_TRUE(near(pulse.sinkVolume(), 0.25)) << pulse.sinkVolume();

    // Another mixer's change is heard too, on the main queue.
    ASSERT_TRUE(pulse.setSinkVolume(0.8));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !seen.empty() && near(seen.back(), 0.8); }, 30));
    EXPECT_TRUE(near(session->outputVolume(), 0.8));

    // Out-of-range writes are held to the sink's full volume.
    session->setOutputVolume(1.7f);
    ASSERT_TRUE(MainLoop::runUntil([&] { return near(seen.back(), 1.0); }, 30));
    EXPECT_TRUE(near(pulse.sinkVolume(), 1.0));
}

TEST(OutputVolume, IsAPlainValueWithoutASoundServer) {
    // The test main points PULSE_SERVER at a socket that does not exist.
    auto session = AVAudioSession::sharedInstance();
    session->reconnectSoundServer();
    EXPECT_FALSE(session->outputVolumeFollowsSoundServer());
    EXPECT_EQ(session->outputVolume(), 1.0f);
    std::vector<float> seen;
    auto observation = session->observeOutputVolume([&](float v) { seen.push_back(v); });
    ASSERT_EQ(seen, std::vector<float>{1.0f});
    session->setOutputVolume(0.3f);
    EXPECT_EQ(session->outputVolume(), 0.3f);
    ASSERT_TRUE(MainLoop::runUntil([&] { return seen.size() == 2; }, 30));
    EXPECT_EQ(seen.back(), 0.3f);
    session->setOutputVolume(-1.0f);
    ASSERT_TRUE(MainLoop::runUntil([&] { return seen.size() == 3; }, 30));
    EXPECT_EQ(seen.back(), 0.0f);
}
