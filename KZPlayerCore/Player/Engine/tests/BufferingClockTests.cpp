// The clock through a buffering stand on a loaded machine: after a seek the input stops for a
// while, the engine waits for it, and playback then goes on from where it stood, in real time,
// whether the audio output has a device or runs without one (SDL's dummy driver opens only one
// device per process, and a second output of the process gets none).

#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "KZPlayerCore/Player/Item/tests/GatedFileIO.h"
#include "Platform/Dispatch/Clock.h"
#include "tests/support/MediaFixtures.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::string film() {
    FixtureSpec fixture;
    fixture.name = "buffering-clock";
    fixture.duration = 40;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

class BufferingClock : public ::testing::TestWithParam<bool> {};

TEST_P(BufferingClock, ResumesWhereItStoodAndRunsInRealTime) {
    const bool deviceHeldElsewhere = GetParam();
    std::shared_ptr<AVSampleBufferAudioRenderer> holder;
    if (deviceHeldElsewhere) {
        ASSERT_TRUE(waitForAudioDevice());
        holder = AVSampleBufferAudioRenderer::make();
        ASSERT_FALSE(holder->error());
    }
    auto options = std::make_shared<GatedFileOptions>(film());
    // A short buffer, so the stand comes soon after the input stops.
    options->maxBufferDuration = 8.0;
    auto io = options->io;
    struct Release {
        std::shared_ptr<GatedFileIO> io;
        ~Release() { io->release(); }
    } releaseAtEnd{io};
    BusyCores busy;
    EngineRun run(fileURL(film()), options);
    auto audio = std::dynamic_pointer_cast<AudioRenderer>(run.player->audioOutput());
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->renderer()->status() == AVQueuedSampleBufferRenderingStatus::failed, deviceHeldElsewhere);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable, 60));

    std::optional<bool> seeked;
    run.player->seek(12, [&](bool finished) {
        seeked = finished;
        run.player->play();
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return seeked.has_value(); }, 60));
    ASSERT_TRUE(*seeked);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return run.player->loadState() == MediaLoadState::playable && run.player->playheadTime() > 12.5; }, 60));

    io->hold();
    MainLoop::runUntil(
        [&] {
            return run.player->loadState() == MediaLoadState::loading ||
                   run.player->playbackState() != MediaPlaybackState::playing;
        },
        60);
    ASSERT_EQ(run.player->loadState(), MediaLoadState::loading)
        << "no buffering stand; the play is at " << run.player->playheadTime() << " s, "
        << stateName(run.player->playbackState());
    const double stood = run.player->playheadTime();
    EXPECT_EQ(run.rate(), 0.0);
    EXPECT_GT(stood, 12.5);
    EXPECT_LT(stood, 12.5 + 30) << "the clock ran away before the stand";

    io->release();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable, 60));
    const double resumedAt = Clock::currentTime();
    EXPECT_NEAR(run.player->playheadTime(), stood, 0.5) << "the play did not go on where it stood";
    MainLoop::runUntil([&] { return Clock::currentTime() >= resumedAt + 2; }, 10);
    const double played = Clock::currentTime() - resumedAt;
    EXPECT_NEAR(run.player->playheadTime(), stood + played, 2.5)
        << "stood at " << stood << " s, played " << played << " s since";
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::playing);
}

INSTANTIATE_TEST_SUITE_P(Output, BufferingClock, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithoutADevice") : std::string("WithTheDevice");
                         });

}  // namespace
