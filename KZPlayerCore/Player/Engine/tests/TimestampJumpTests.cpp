// Media whose timestamps jump forward: an MPEG-TS and an MKV recording with 590 s missing after
// their first 10 s, and an HLS playlist whose second segment's timestamps are 600 s on. Picture
// and sound go on at once across the jump, a seek into the gap lands on the first picture after
// it, and the play ends at the media's end.

#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "tests/support/MediaFixtures.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace {

// What the audio device played, run by run: the clock's time then and whether it was heard.
class HeardAudio {
public:
    // The device's thread may be inside the observer until it is taken away: that waits for it.
    ~HeardAudio() {
        if (renderer_) renderer_->setPlaybackObserver(nullptr);
    }
    void attach(const std::shared_ptr<KZPlayer>& player) {
        auto audio = std::dynamic_pointer_cast<AudioRenderer>(player->audioOutput());
        ASSERT_TRUE(audio);
        renderer_ = audio->renderer();
        renderer_->setPlaybackObserver([this](const PlayedAudio& played) {
            bool audible = false;
            for (int i = 0; i < played.frames * played.channels && !audible; ++i)
                audible = std::fabs(played.samples[i]) > 0.01f;
            std::lock_guard lock(mutex_);
            runs_.push_back(
                {played.mediaTime, static_cast<double>(played.frames) / played.sampleRate, audible});
        });
    }
    // Whether sound of the media times [from, to) has been heard.
    bool heard(double from, double to) const {
        std::lock_guard lock(mutex_);
        for (const auto& run : runs_)
            if (run.audible && run.mediaTime >= from && run.mediaTime < to) return true;
        return false;
    }
    // Device seconds of silence played from the last sound heard before `before` to the first
    // heard at or after `after` (media times): how long the sound stopped across them.
    double silenceBetween(double before, double after) const {
        std::lock_guard lock(mutex_);
        size_t last = runs_.size(), first = runs_.size();
        for (size_t i = 0; i < runs_.size(); ++i) {
            if (runs_[i].audible && runs_[i].mediaTime < before && first == runs_.size()) last = i;
            if (runs_[i].audible && runs_[i].mediaTime >= after && first == runs_.size()) first = i;
        }
        if (last == runs_.size() || first == runs_.size() || first < last) return INFINITY;
        double silence = 0;
        for (size_t i = last + 1; i < first; ++i)
            if (!runs_[i].audible) silence += runs_[i].seconds;
        return silence;
    }

private:
    struct Run {
        double mediaTime;
        double seconds;
        bool audible;
    };
    std::shared_ptr<AVSampleBufferAudioRenderer> renderer_;
    mutable std::mutex mutex_;
    std::vector<Run> runs_;
};

struct Watched {
    EngineRun run;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    HeardAudio audio;
    double start = 0; // the item's start: shown and heard times count from it

    explicit Watched(const std::string& path) : run(fileURL(path)) {
        run.player->videoView()->displayLayer()->setSink(sink);
        audio.attach(run.player);
    }
    bool prepare() {
        if (!run.prepare()) return false;
        start = run.player->item()->startTime().seconds();
        return true;
    }
    bool seek(double time) {
        SeekCalls seek;
        run.player->seek(time, seek.handler());
        return seek.waitCalled() && *seek.calls == std::vector<bool>{true};
    }
    bool ended() const {
        return run.player->playbackState() == MediaPlaybackState::finished || !run.delegate->errors().empty();
    }
    // Plays on until `condition` or the end; true on `condition`.
    bool playUntil(const std::function<bool()>& condition, double seconds = 60) {
        return MainLoop::runUntil([&] { return condition() || ended(); }, seconds) && condition();
    }
    // Seeks near the end of the media's last pictures and plays it out: the play finishes once,
    // there, and never runs past the duration.
    void endsAtItsEnd(double end) {
        const double duration = run.player->duration();
        ASSERT_TRUE(seek(end - 1.5));
        run.player->play();
        double latest = 0;
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                latest = std::max(latest, run.player->playheadTime());
                return ended();
            },
            60));
        MainLoop::runFor(0.1);
        EXPECT_EQ(run.delegate->count("finish"), 1u) << ::testing::PrintToString(run.delegate->events());
        EXPECT_TRUE(run.delegate->errors().empty());
        EXPECT_GT(latest, end - 0.5);
        // The streams of a segment do not end together: the pictures may end a frame or two
        // past the playlist's times.
        EXPECT_LE(latest, duration + 0.1);
    }
};

// Both recordings' last pictures end at 610 s from their start.
constexpr double kRecordingEnd = 610;

struct JumpCase {
    const char* name;
    std::string (*path)();
    bool sound = true;
};

void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << c.name;
}

class TimestampJump : public ::testing::TestWithParam<JumpCase> {
protected:
    void SetUp() override { ASSERT_TRUE(waitForAudioDevice()); }
};

// The playhead keeps the recording's own timeline (its duration counts the missing 590 s): it
// goes from 10 s to 600 s as the pictures do, and the sound stops no longer than a moment.
TEST_P(TimestampJump, PlaysOverTheJumpAtOnce) {
    Watched w(GetParam().path());
    ASSERT_TRUE(w.prepare());
    EXPECT_GT(w.run.player->duration(), 605);
    ASSERT_TRUE(w.seek(8.0));
    w.run.player->play();
    if (GetParam().sound) {
        ASSERT_TRUE(w.playUntil([&] { return w.audio.heard(w.start + 600.5, w.start + 610); }))
            << "at " << w.run.player->playheadTime() << " s";
        EXPECT_LT(w.audio.silenceBetween(w.start + 9.5, w.start + 600), 0.5);
        EXPECT_TRUE(w.audio.heard(w.start + 9.0, w.start + 10.0)) << "the sound before the jump was cut";
    } else {
        ASSERT_TRUE(w.playUntil([&] { return w.sink->shownSince(0, w.start + 600.5, w.start + 610); }))
            << "at " << w.run.player->playheadTime() << " s";
    }
    EXPECT_TRUE(w.sink->shownSince(0, w.start + 9.5, w.start + 10.0));
    EXPECT_TRUE(w.sink->shownSince(0, w.start + 600.0, w.start + 600.5));
    EXPECT_GT(w.run.player->playheadTime(), 600.0);
    w.endsAtItsEnd(kRecordingEnd);
}

const JumpCase kRecordings[] = {JumpCase{"MpegTs", &MediaFixtures::jumpingMpegTs},
                                JumpCase{"Matroska", &MediaFixtures::jumpingMkv},
                                JumpCase{"SilentMpegTs", &MediaFixtures::jumpingSilentMpegTs, false}};

// A seek into the gap, made before the play starts or a second into it (the outputs then run,
// and the clock the seek sets lies in the gap until the first frame after it comes).
class TimestampGapSeek : public ::testing::TestWithParam<std::tuple<JumpCase, bool>> {
protected:
    void SetUp() override { ASSERT_TRUE(waitForAudioDevice()); }
};

TEST_P(TimestampGapSeek, LandsOnTheFirstPictureAfterItAndPlaysOn) {
    const auto& [recording, whilePlaying] = GetParam();
    Watched w(recording.path());
    ASSERT_TRUE(w.prepare());
    if (whilePlaying) {
        w.run.player->play();
        ASSERT_TRUE(w.playUntil([&] { return w.run.player->playheadTime() >= 1.0 && w.sink->count() > 0; }))
            << "at " << w.run.player->playheadTime() << " s";
    }
    SeekCalls seek;
    auto record = seek.handler();
    // As the screen seeks: the play goes on from the landing.
    w.run.player->seek(300, [&, record](bool finished) {
        record(finished);
        if (finished) w.run.player->play();
    });
    ASSERT_TRUE(seek.waitCalled());
    ASSERT_EQ(*seek.calls, std::vector<bool>{true});
    const size_t before = w.sink->count();
    // The pictures go on from the gap's end as the playhead does: a picture that stood while
    // the playhead ran, or a clock left in the gap, never gets here.
    ASSERT_TRUE(w.playUntil([&] {
        return (!recording.sound || w.audio.heard(w.start + 601, w.start + 610)) &&
               w.sink->shownSince(before, w.start + 601.5, w.start + 610) && w.run.player->playheadTime() > 601.5;
    }, 30)) << "at " << w.run.player->playheadTime() << " s, " << w.sink->count() - before
            << " pictures since the seek";
    std::vector<double> shown;
    for (auto& pass : w.sink->passes())
        shown.insert(shown.end(), pass.begin(), pass.end());
    ASSERT_GT(shown.size(), before);
    // The first picture after the seek is the gap's first, and none before it is shown late.
    EXPECT_GE(shown[before] - w.start, 599.9);
    EXPECT_LT(shown[before] - w.start, 600.5);
    EXPECT_TRUE(w.sink->shownSince(before, w.start + 600.5, w.start + 601.5)) << "pictures were skipped";
    w.endsAtItsEnd(kRecordingEnd);
}

INSTANTIATE_TEST_SUITE_P(Recordings, TimestampGapSeek,
                         ::testing::Combine(::testing::ValuesIn(kRecordings), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WhilePlaying" : "BeforePlay");
                         });

INSTANTIATE_TEST_SUITE_P(Recordings, TimestampJump, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return std::string(info.param.name); });

// The playlist's times are the timeline: the second segment follows the first at 10 s, the
// playhead never passes the playlist's 20 s and the play finishes there.
TEST(TimestampJumpHls, DiscontinuityFollowsThePlaylistsTimes) {
    ASSERT_TRUE(waitForAudioDevice());
    Watched w(MediaFixtures::hlsWithDiscontinuity());
    ASSERT_TRUE(w.prepare());
    EXPECT_NEAR(w.run.player->duration(), 20, 0.1);
    ASSERT_TRUE(w.seek(8.0));
    w.run.player->play();
    ASSERT_TRUE(w.playUntil([&] { return w.audio.heard(w.start + 11.0, w.start + 20); }))
        << "at " << w.run.player->playheadTime() << " s";
    EXPECT_LT(w.audio.silenceBetween(w.start + 9.5, w.start + 10.2), 0.5);
    EXPECT_TRUE(w.sink->shownSince(0, w.start + 10.0, w.start + 11.0)) << "no picture of the second segment";
    EXPECT_LT(w.run.player->playheadTime(), 12.5);
    w.endsAtItsEnd(20);
}

} // namespace
