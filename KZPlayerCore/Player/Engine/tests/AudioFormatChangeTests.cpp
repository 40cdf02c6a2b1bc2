// Audio whose sample rate changes mid-stream (AAC at 44.1 kHz, then 48 kHz, in MPEG-TS, a beep
// at every whole second): the sound plays on in real time across the change. Two shapes: raw
// ADTS streams joined by FFmpeg's concat reader (the demuxer's timestamps of the second part run
// at the first part's pace), and a recording's two parts joined byte for byte (each with its own,
// right timestamps), with video and audio or audio alone; played from the start and after a
// seek. Measured on what the device played: the clock's media time over the host time of each
// run, the beeps one second of played samples apart, whole, and the clock moving one second from
// each to the next.

#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "tests/support/MediaFixtures.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The beeps the device played: where each began in played samples, how long it sounded, the
// clock then, and how often it broke off; and the clock's readings against the host's.
class Beeps {
public:
    struct Beep {
        int64_t at = 0;     // played samples before it
        int64_t length = 0; // samples from its first to its last sound
        int breaks = 0;     // silences of more than a millisecond inside it
        double clock = 0;   // the clock's time as it began
    };
    struct Reading {
        double host = 0;  // steady-clock seconds as the run began to be heard
        double media = 0; // the clock's time then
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
    std::vector<Reading> readings() const {
        std::lock_guard lock(mutex_);
        return readings_;
    }
    int sampleRate() const {
        std::lock_guard lock(mutex_);
        return rate_;
    }

private:
    void add(const PlayedAudio& played) {
        std::lock_guard lock(mutex_);
        rate_ = played.sampleRate;
        if (played.mediaTime > 0) readings_.push_back({played.hostTime, played.mediaTime});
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
    std::vector<Reading> readings_;
    int64_t played_ = 0;
    int64_t lastSound_ = -1000000;
    int rate_ = 0;
};

struct Shape {
    const char* name;
    std::function<std::string()> fixture;
};

TEST(AudioFormatChange, ASampleRateChangePlaysOnInRealTime) {
    const Shape shapes[] = {
        {"ADTS joined by the concat reader", [] { return MediaFixtures::sampleRateChangeMpegTs(); }},
        {"recording parts joined by cat, video and audio",
         [] { return MediaFixtures::sampleRateChangeRecording(true); }},
        {"recording parts joined by cat, audio alone",
         [] { return MediaFixtures::sampleRateChangeRecording(false); }},
    };
    // The change lies at 10 s of content in every shape.
    constexpr double kChange = 10;
    for (const auto& shape : shapes) {
        for (std::optional<double> seekTo : {std::optional<double>(), std::optional<double>(7.5)}) {
            SCOPED_TRACE(std::string(shape.name) + (seekTo ? ", after a seek to 7.5 s" : ", from the start"));
            ASSERT_TRUE(waitForAudioDevice());
            EngineRun run(fileURL(shape.fixture()));
            Beeps heard;
            heard.attach(run.player);
            ASSERT_TRUE(run.prepare());
            const double start = run.player->item()->startTime().seconds();
            if (seekTo) {
                SeekCalls seek;
                run.player->seek(*seekTo, seek.handler());
                ASSERT_TRUE(seek.waitCalled());
            }
            run.player->play();
            // Whole beeps from a second after the start on, to 4.5 s after the change.
            const double from = (seekTo ? *seekTo : 0) + 1 - 0.1;
            const double until = kChange + 4.5;
            ASSERT_TRUE(MainLoop::runUntil(
                [&] {
                    auto b = heard.beeps();
                    return (!b.empty() && b.back().clock - start > until) ||
                           run.player->playbackState() == MediaPlaybackState::finished;
                },
                90));
            auto beeps = heard.beeps();
            const int rate = heard.sampleRate();
            ASSERT_GT(rate, 0);
            std::vector<Beeps::Beep> whole;
            for (const auto& b : beeps)
                if (b.clock - start > from && b.clock - start < until) whole.push_back(b);
            const size_t expected = static_cast<size_t>(std::floor(until)) - static_cast<size_t>(std::ceil(from)) + 1;
            ASSERT_EQ(whole.size(), expected);
            for (size_t i = 0; i < whole.size(); ++i) {
                SCOPED_TRACE("the beep at " + std::to_string(whole[i].clock - start) + " s");
                EXPECT_NEAR(static_cast<double>(whole[i].length) / rate, 0.1, 0.01);
                EXPECT_EQ(whole[i].breaks, 0);
                if (i == 0) continue;
                const double apart = static_cast<double>(whole[i].at - whole[i - 1].at) / rate;
                const double content = whole[i].clock - start;
                if (content > kChange - 0.2 && content < kChange + 0.2) {
                    // The beep at the change follows the first part's last samples and the
                    // second's encoder delay (and, in a recording, the first part's sound past
                    // the second's first stamp): its distance is the media's own, never short.
                    EXPECT_GT(apart, 0.99);
                    EXPECT_LT(apart, 1.15);
                    continue;
                }
                EXPECT_NEAR(apart, 1.0, 0.005);
                EXPECT_NEAR(whole[i].clock - whole[i - 1].clock, 1.0, 0.02);
            }
            // The clock runs at the media's pace on either side of the change: its time over
            // the host's, read on the device's runs from beep to beep.
            auto pace = [&](double low, double high) -> std::optional<double> {
                std::optional<Beeps::Reading> first, last;
                for (const auto& r : heard.readings()) {
                    if (r.media - start < low || r.media - start > high) continue;
                    if (!first) first = r;
                    last = r;
                }
                if (!first || last->host - first->host < 1.5) return std::nullopt;
                return (last->media - first->media) / (last->host - first->host);
            };
            if (!seekTo) {
                auto before = pace(1, kChange - 1);
                ASSERT_TRUE(before);
                EXPECT_NEAR(*before, 1.0, 0.02) << "before the change";
            }
            auto after = pace(kChange + 1, until - 0.5);
            ASSERT_TRUE(after);
            EXPECT_NEAR(*after, 1.0, 0.02) << "after the change";
            EXPECT_TRUE(run.delegate->errors().empty());
        }
    }
}

} // namespace
