// Switching the audio track while playing, on a loaded machine: the switch starts the new track
// where the play is, and the picture goes on with the sound after every switch, never standing
// while the clock runs on. Twenty switches back and forth on a two-track MKV, every core busy.

#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "KZPlayerCore/Player/StreamType.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "tests/support/MediaFixtures.h"

#include <string>

namespace {

std::string twoTrackFilm() {
    FixtureSpec fixture;
    fixture.name = "two-audio-tracks";
    fixture.duration = 60;
    // A key frame every ten seconds, as films have them: a seek decodes up to seconds of
    // pictures before its target, so the target's picture comes well after its time.
    fixture.keyframeInterval = 250;
    fixture.audio = {AudioTrackSpec("aac", "stereo", "eng", "English"),
                     AudioTrackSpec("aac", "stereo", "fre", "French")};
    return MediaFixtures::path(fixture);
}

std::shared_ptr<StreamType> otherAudioTrack(KZPlayer& player) {
    for (const auto& s : player.stream(AVMEDIA_TYPE_AUDIO))
        if (!s->isEnabled()) return s;
    return nullptr;
}

TEST(TrackSwitch, ThePictureGoesOnAfterEverySwitchOfTheAudioTrack) {
    const std::string file = twoTrackFilm();
    BusyCores busy;
    EngineRun run(fileURL(file));
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    ASSERT_TRUE(run.prepare());
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
    ASSERT_TRUE(MainLoop::runUntil([&] { return sink->count() > 5; }, 30));
    const double start = run.player->item()->startTime().seconds();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("switch " + std::to_string(i + 1));
        auto other = otherAudioTrack(*run.player);
        ASSERT_TRUE(other);
        const double at = run.player->playheadTime();
        const size_t shown = sink->count();
        run.player->select(other);
        EXPECT_TRUE(other->isEnabled());
        // Half a second of play on from the switch, as pictures decoded after it: the view
        // holds fewer than that ahead of the clock, so only a picture that goes on reaches it.
        // A picture that stands never does; the wait is only bounded for a failing run.
        ASSERT_TRUE(MainLoop::runUntil([&] { return sink->shownSince(shown, start + at + 0.5, 1e9); }, 10))
            << "no picture after the switch at " << at << " s; shown since: " << sink->count() - shown;
        EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::playing);
    }
    EXPECT_TRUE(run.delegate->errors().empty());
}

} // namespace
