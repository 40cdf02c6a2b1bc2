// Loud 5.1 and 7.1 sound mixed down for a stereo device: every channel carries the same tone at
// nine tenths of full scale, so a mix that adds channels up passes full scale two to three
// times. What the device is handed stays within full scale, and still carries the tone.

#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "tests/support/MediaFixtures.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Three seconds of FLAC in `layout`, each of its `channels` channels the same loud tone.
std::string loudTone(const std::string& layout, int channels) {
    std::string expressions;
    for (int c = 0; c < channels; ++c)
        expressions += (c ? "|" : "") + std::string("0.9*sin(2*PI*440*t)");
    return MediaFixtures::fromArguments({"-f", "lavfi", "-i",
                                         "aevalsrc=" + expressions + ":c=" + layout + ":s=48000:d=3", "-c:a",
                                         "flac"},
                                        "mka", "loud-" + layout);
}

// The largest sample the device was handed while the clock ran, and for how long it ran.
class Peaks {
public:
    ~Peaks() {
        if (renderer_) renderer_->setPlaybackObserver(nullptr);
    }
    void attach(const std::shared_ptr<AVSampleBufferAudioRenderer>& renderer) {
        renderer_ = renderer;
        renderer_->setPlaybackObserver([this](const PlayedAudio& played) {
            std::lock_guard lock(mutex_);
            for (int i = 0; i < played.frames * played.channels; ++i)
                peak_ = std::max(peak_, std::fabs(played.samples[i]));
            if (played.mediaTime > 0) frames_ += played.frames;
            rate_ = played.sampleRate;
        });
    }
    float peak() const {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    double seconds() const {
        std::lock_guard lock(mutex_);
        return rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0;
    }

private:
    std::shared_ptr<AVSampleBufferAudioRenderer> renderer_;
    mutable std::mutex mutex_;
    float peak_ = 0;
    int64_t frames_ = 0;
    int rate_ = 0;
};

TEST(Downmix, ALoudMultichannelMixStaysWithinFullScale) {
    struct Case {
        const char* layout;
        int channels;
    };
    for (const Case& c : {Case{"5.1", 6}, Case{"7.1", 8}}) {
        SCOPED_TRACE(c.layout);
        const std::string file = loudTone(c.layout, c.channels);
        ASSERT_TRUE(waitForAudioDevice());
        // The device opens with the preferred channel count: a stereo one, as most are.
        ASSERT_FALSE(AVAudioSession::sharedInstance()->setPreferredOutputNumberOfChannels(2));
        EngineRun run(fileURL(file));
        auto audio = std::dynamic_pointer_cast<AudioRenderer>(run.player->audioOutput());
        ASSERT_TRUE(audio);
        ASSERT_EQ(audio->renderer()->outputChannelCount(), 2);
        Peaks peaks;
        peaks.attach(audio->renderer());
        ASSERT_TRUE(run.prepare());
        run.player->play();
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                return peaks.seconds() > 2 || run.player->playbackState() == MediaPlaybackState::finished;
            },
            60));
        EXPECT_GT(peaks.seconds(), 1.5);
        EXPECT_LE(peaks.peak(), 1.0f);
        // Mixed down, not silenced: the tone is still loud.
        EXPECT_GT(peaks.peak(), 0.3f);
        EXPECT_TRUE(run.delegate->errors().empty());
    }
}

} // namespace
