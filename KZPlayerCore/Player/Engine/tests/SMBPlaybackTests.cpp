// Three-minute files on smbd played by the player core through its smb reader: MKV/H.264 and
// MP4/HEVC open with their length, play, and seek far ahead and back, playing on from each target.

#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(EngineSMBPlayback, LongFilesPlayAndSeekFarAheadAndBack) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    auto folder = SmbPeer::makeFolder();
    for (const auto& [fixture, name] : {std::pair{MediaFixtures::longH264Mkv(), "long.mkv"},
                                        std::pair{MediaFixtures::longHevcMp4(), "long-hevc.mp4"}}) {
        auto url = URL::string(SmbPeer::copyIn(folder, fixture, name));
        ASSERT_TRUE(url);
        EngineRun run(*url);
        ASSERT_TRUE(run.prepare(60)) << name;
        EXPECT_NEAR(run.player->duration(), 180.0, 1.0) << name;
        run.player->play();
        ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 0.2; }, 60)) << name;
        for (double target : {150.0, 20.0}) {
            SeekCalls seek;
            run.player->seek(target, seek.handler());
            ASSERT_TRUE(seek.waitCalled()) << name << " " << target;
            EXPECT_EQ(*seek.calls, std::vector<bool>{true}) << name << " " << target;
            // A seek leaves the engine paused at its target.
            run.player->play();
            EXPECT_TRUE(MainLoop::runUntil(
                [&] {
                    double at = run.player->playheadTime();
                    return at > target + 0.5 && at < target + 10;
                },
                60))
                << name << " " << target << ": " << run.player->playheadTime();
        }
        EXPECT_TRUE(run.delegate->errors().empty()) << name;
    }
}

} // namespace
