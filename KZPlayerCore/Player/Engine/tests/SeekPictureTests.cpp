// Many seeks made while playing, forward and back, on a loaded machine, in Matroska and
// MPEG-TS: once a seek's completion has been reported, no picture of before the seek reaches
// the display. A picture that ends before the target is of the old position (the decoder drops
// those of the new one), and so is one far past the target before the target's own.

#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "tests/support/MediaFixtures.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kFrame = 0.04; // 25 fps
constexpr double kLength = 30;

std::string clip(const std::string& container, int keyframeInterval) {
    FixtureSpec fixture;
    fixture.name = "many-seeks";
    fixture.container = container;
    fixture.keyframeInterval = keyframeInterval;
    fixture.duration = kLength;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

TEST(SeekPictures, NoPictureOfBeforeASeekAfterItsCompletion) {
    // Targets 2 s or more apart, forward and back, spread over the clip.
    std::vector<double> targets;
    for (int i = 0; targets.size() < 40; ++i) {
        double t = 1 + std::fmod(i * 7.3, kLength - 5);
        if (targets.empty() || std::fabs(t - targets.back()) >= 2) targets.push_back(std::round(t * 100) / 100);
    }
    BusyCores busy;
    struct Shape {
        const char* container;
        int keyframeInterval; // frames; a film's seconds apart make a seek decode long
    };
    for (const Shape& shape : {Shape{"mkv", 25}, Shape{"ts", 25}, Shape{"mkv", 250}, Shape{"ts", 250}}) {
        SCOPED_TRACE(std::string(shape.container) + ", key frames " + std::to_string(shape.keyframeInterval) +
                     " apart");
        EngineRun run(fileURL(clip(shape.container, shape.keyframeInterval)));
        auto shown = std::make_shared<RecordingSink>();
        run.player->videoView()->displayLayer()->setSink(shown);
        ASSERT_TRUE(run.prepare());
        run.player->play();
        ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
        ASSERT_TRUE(MainLoop::runUntil([&] { return shown->count() > 3; }, 30));
        const double start = run.player->item()->startTime().seconds();
        for (double target : targets) {
            SCOPED_TRACE("seek to " + std::to_string(target));
            std::optional<size_t> completedAt;
            bool landed = false;
            run.player->seek(target, [&](bool finished) {
                // Pictures from here on are shown after the completion.
                completedAt = shown->count();
                landed = finished;
                if (finished) run.player->play();
            });
            ASSERT_TRUE(MainLoop::runUntil([&] { return completedAt.has_value(); }, 30));
            ASSERT_TRUE(landed);
            const double at = start + target;
            // Until the play has gone on a little past the target.
            ASSERT_TRUE(MainLoop::runUntil(
                [&] {
                    auto t = shown->times();
                    for (size_t i = *completedAt; i < t.size(); ++i)
                        if (t[i] > at + 0.2) return true;
                    return false;
                },
                30));
            auto times = shown->times();
            ASSERT_GT(times.size(), *completedAt);
            // The first picture after the completion is the target's (one of the few after it
            // when the machine made them late), not the old position's far past it.
            EXPECT_LT(times[*completedAt], at + 1.0) << "first picture after the completion";
            for (size_t i = *completedAt; i < times.size(); ++i)
                EXPECT_GE(times[i] + kFrame, at - 0.001) << "picture " << i - *completedAt << " after the completion";
        }
    }
}

} // namespace
