// Audio whose sample rate changes mid-stream (AAC at 44.1 kHz, then 48 kHz, in one MPEG-TS,
// a beep at every whole second): the sound plays on in real time across the change. Measured
// on what the device played, not on the wall clock: the beeps come one second of played
// samples apart, whole, and the clock moves one second from each to the next.

#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "tests/support/MediaFixtures.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace {

// The beeps the device played: where each began in played samples, how long it sounded, the
// clock then, and how often it broke off.
class Beeps {
public:
    struct Beep {
        int64_t at = 0;     // played samples before it
        int64_t length = 0; // samples from its first to its last sound
        int breaks = 0;     // silences of more than a millisecond inside it
        double clock = 0;   // the clock's time as it began
    };

    // The device's thread may be inside the observer until it is taken away: that waits for it.
    ~Beeps() {
        if (renderer_) renderer_->setPlaybackObserver(nullptr);
    }
    void attach(const std::shared_ptr<KZPlayer>& player) {
        auto audio = std::dynamic_pointer_cast<AudioRenderer>(player->audioOutput());
        ASSERT_TRUE(audio);
        renderer_ = audio->renderer();
        renderer_->setPlaybackObserver([this](const PlayedAudio& played) { add(played); });
    }
    std::vector<Beep> beeps() const {
        std::lock_guard lock(mutex_);
        return beeps_;
    }
    int sampleRate() const {
        std::lock_guard lock(mutex_);
        return rate_;
    }

private:
    void add(const PlayedAudio& played) {
        std::lock_guard lock(mutex_);
        rate_ = played.sampleRate;
        const int64_t gap = played.sampleRate / 1000; // a break inside a beep
        const int64_t apart = played.sampleRate / 2;  // silence between two beeps
        for (int i = 0; i < played.frames; ++i, ++played_) {
            bool sound = false;
            for (int c = 0; c < played.channels; ++c)
                sound = sound || std::fabs(played.samples[i * played.channels + c]) > 0.02f;
            if (!sound) continue;
            const int64_t silence = played_ - lastSound_ - 1;
            if (beeps_.empty() || silence > apart) {
                beeps_.push_back(
                    {played_, 1, 0, played.mediaTime + static_cast<double>(i) / played.sampleRate});
            } else {
                if (silence > gap) ++beeps_.back().breaks;
                beeps_.back().length = played_ - beeps_.back().at + 1;
            }
            lastSound_ = played_;
        }
    }
    std::shared_ptr<AVSampleBufferAudioRenderer> renderer_;
    mutable std::mutex mutex_;
    std::vector<Beep> beeps_;
    int64_t played_ = 0;
    int64_t lastSound_ = -1000000;
    int rate_ = 0;
};

TEST(AudioFormatChange, ASampleRateChangePlaysOnInRealTime) {
    ASSERT_TRUE(waitForAudioDevice());
    EngineRun run(fileURL(MediaFixtures::sampleRateChangeMpegTs()));
    Beeps heard;
    heard.attach(run.player);
    ASSERT_TRUE(run.prepare());
    const double start = run.player->item()->startTime().seconds();
    SeekCalls seek;
    run.player->seek(7.5, seek.handler());
    ASSERT_TRUE(seek.waitCalled());
    run.player->play();
    // The beeps of 8 s to 14 s, four of them after the change.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto b = heard.beeps();
            return (b.size() >= 8 && b.back().clock - start > 14.5) ||
                   run.player->playbackState() == MediaPlaybackState::finished;
        },
        60));
    auto beeps = heard.beeps();
    const int rate = heard.sampleRate();
    ASSERT_GT(rate, 0);
    std::vector<Beeps::Beep> whole;
    for (const auto& b : beeps)
        if (b.clock - start > 7.9 && b.clock - start < 14.5) whole.push_back(b);
    ASSERT_GE(whole.size(), 7u);
    for (size_t i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE("the beep at " + std::to_string(whole[i].clock - start) + " s");
        EXPECT_NEAR(static_cast<double>(whole[i].length) / rate, 0.1, 0.01);
        EXPECT_EQ(whole[i].breaks, 0);
        // The beep at the change follows the first part's last samples and the second's
        // encoder delay: its distance is the media's own.
        const double content = whole[i].clock - start;
        if (i == 0 || (content > 9.9 && content < 10.2)) continue;
        EXPECT_NEAR(static_cast<double>(whole[i].at - whole[i - 1].at) / rate, 1.0, 0.005);
        EXPECT_NEAR(whole[i].clock - whole[i - 1].clock, 1.0, 0.02);
    }
    EXPECT_TRUE(run.delegate->errors().empty());
}

} // namespace
