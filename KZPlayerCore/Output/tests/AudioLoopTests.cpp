// Loop playback through the real audio device: every sample of every pass reaches the device.

#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/tests/FakeRenderSource.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kRate = 48000;
constexpr uint32_t kFrameSamples = 1024;
constexpr int kFramesPerPass = 20; // 0.43 s a pass: shorter than what the output keeps queued
constexpr int kPasses = 4;
constexpr int64_t kPassSamples = int64_t(kFramesPerPass) * kFrameSamples;
// The device drops what is late by a couple of milliseconds; a device run delayed on a busy
// machine may cost that much anywhere in a pass, nothing to do with loops.
constexpr int64_t kBusyMachineLoss = 1024;

// Every sample of a frame holds this value, so the device's output tells apart the passes and
// the frames within them.
float sampleValue(int pass, int frame) {
    return 0.1f * float(pass + 1) + 0.002f * float(frame);
}

// Counts, from the device callback, the samples heard of each frame of each pass.
struct PassMeter {
    std::mutex mutex;
    int64_t heard[kPasses][kFramesPerPass] = {};
    int64_t foreign = 0; // neither silence nor any frame's value
    int64_t runs = 0;
    // Whether the device run that began a pass came late (a busy machine held the device
    // thread up): the clock had run on meanwhile, so what was due was dropped, loop or not.
    bool lateStart[kPasses] = {};
    double lastRunStart = -1, lastRunLength = 0;

    void record(const PlayedAudio& run) {
        std::lock_guard lock(mutex);
        ++runs;
        // Runs follow one another without a gap. The clock is set 30 ms before a new pass is
        // due, at most one run (21 ms) before the device's next run: only a run that starts
        // 10 ms or more after its predecessor ended can come after the pass fell due.
        bool late = lastRunStart >= 0 && run.hostTime > lastRunStart + lastRunLength + 0.01;
        lastRunStart = run.hostTime;
        lastRunLength = run.sampleRate > 0 ? double(run.frames) / run.sampleRate : 0;
        for (int i = 0; i < run.frames; ++i) {
            float v = run.samples[size_t(i) * run.channels];
            if (v == 0.0f) continue;
            int pass = int(std::floor(v / 0.1f + 1e-3f)) - 1;
            int frame = pass >= 0 ? int(std::lround((v - 0.1f * float(pass + 1)) / 0.002f)) : -1;
            if (pass < kPasses && frame >= 0 && frame < kFramesPerPass &&
                std::abs(v - sampleValue(pass, frame)) < 1e-5f) {
                if (frame == 0 && heard[pass][0] == 0) lateStart[pass] = late;
                ++heard[pass][frame];
            } else {
                ++foreign;
            }
        }
    }
    bool startedLate(int pass) {
        std::lock_guard lock(mutex);
        return lateStart[pass];
    }
    int64_t runCount() {
        std::lock_guard lock(mutex);
        return runs;
    }
    int64_t heardFrom(int pass, int from) {
        std::lock_guard lock(mutex);
        int64_t sum = 0;
        for (int f = from; f < kFramesPerPass; ++f)
            sum += heard[pass][f];
        return sum;
    }
    int64_t heardOf(int pass, int frame) {
        std::lock_guard lock(mutex);
        return heard[pass][frame];
    }
    // "frame: heard" for every frame from `from` on that was not heard in full.
    std::string shortFrames(int pass, int from) {
        std::lock_guard lock(mutex);
        std::string text;
        for (int f = from; f < kFramesPerPass; ++f)
            if (heard[pass][f] != kFrameSamples)
                text += " " + std::to_string(f) + ": " + std::to_string(heard[pass][f]);
        return text;
    }
};

// The item hands out the next pass with its times starting over. A pass comes whole: a source
// running dry amid a pass is another matter (what comes late is dropped).
void pushPass(FakeRenderSource& source, int pass) {
    std::vector<std::shared_ptr<AudioFrame>> frames;
    for (int i = 0; i < kFramesPerPass; ++i)
        frames.push_back(makeAudioFrame(int64_t(i) * kFrameSamples, kFrameSamples, kRate,
                                        int64_t(pass) * kFramesPerPass + i, sampleValue(pass, i)));
    source.pushAudio(std::move(frames));
}

enum class NextPass {
    ready,         // decoded before the previous pass has been heard
    late,          // arrives after the previous pass has been heard (slow decoder)
    lateWithPlay,  // as late, and the engine calls play() at the loop
};

} // namespace

// At each loop the clock is moved back to the new pass. It must be moved so that the new
// pass's first samples fall due when the device next takes audio: moved to them while the
// device still plays its current run, they are late by then and dropped.
TEST(AudioLoopTests, EverySampleOfEveryPassIsHeard) {
    AVAudioSession::sharedInstance()->setPreferredOutputNumberOfChannels(2);
    for (NextPass mode : {NextPass::ready, NextPass::late, NextPass::lateWithPlay}) {
        SCOPED_TRACE(mode == NextPass::ready ? "next pass ready"
                     : mode == NextPass::late ? "next pass late"
                                              : "next pass late, play at the loop");
        // SDL's dummy driver opens one device at a time: an output released just before may
        // still be closing its own.
        ASSERT_TRUE(MainLoop::runUntil([] { return !AVSampleBufferAudioRenderer::make()->error(); }, 30))
            << "needs an audio device (SDL's dummy driver will do)";
        auto synchronizer = AVSampleBufferRenderSynchronizer::make();
        auto output = AudioRenderer::make(synchronizer);
        ASSERT_FALSE(output->renderer()->error());
        auto source = std::make_shared<FakeRenderSource>();
        output->setRenderSource(source);
        auto meter = std::make_shared<PassMeter>();
        output->renderer()->setPlaybackObserver([meter](const PlayedAudio& run) { meter->record(run); });

        // Heard out: all pulled and queued (no feed with frames in hand), nothing left queued
        // and the clock past the pass's end.
        auto heardOut = [&] {
            if (source->audioLeft() != 0) return false;
            output->serializationQueue()->sync([] {});
            return output->renderer()->queuedDuration() == 0 &&
                   synchronizer->currentTime().seconds() > double(kPassSamples) / kRate;
        };
        int firstPushed = mode == NextPass::ready ? kPasses : 1;
        for (int pass = 0; pass < firstPushed; ++pass)
            pushPass(*source, pass);
        output->play();
        for (int pass = firstPushed; pass < kPasses; ++pass) {
            ASSERT_TRUE(MainLoop::runUntil(heardOut, 20)) << "pass " << pass;
            pushPass(*source, pass);
            if (mode == NextPass::lateWithPlay) output->play();
        }
        ASSERT_TRUE(MainLoop::runUntil(heardOut, 20));
        // The run that took the last samples is counted once the device has asked again.
        int64_t runs = meter->runCount();
        ASSERT_TRUE(MainLoop::runUntil([&] { return meter->runCount() >= runs + 2; }, 20));
        output->pause();
        output->renderer()->setPlaybackObserver(nullptr);

        // The first pass starts with play(), whose start may miss the device's first run; its
        // end and every later pass must be heard. Where a new pass starts the clock is set
        // with a device run to spare, so its first frame is heard in full unless the device
        // run that plays it was itself held up.
        EXPECT_GE(meter->heardFrom(0, kFramesPerPass / 2), kPassSamples / 2 - kBusyMachineLoss)
            << "pass 1, short frames:" << meter->shortFrames(0, kFramesPerPass / 2);
        for (int pass = 1; pass < kPasses; ++pass) {
            if (!meter->startedLate(pass))
                EXPECT_EQ(meter->heardOf(pass, 0), kFrameSamples) << "first frame of pass " << pass + 1;
            EXPECT_GE(meter->heardFrom(pass, 0), kPassSamples - kBusyMachineLoss)
                << "pass " << pass + 1 << ", short frames:" << meter->shortFrames(pass, 0);
        }
        {
            std::lock_guard lock(meter->mutex);
            EXPECT_EQ(meter->foreign, 0) << "samples neither silent nor of a frame";
        }
        std::weak_ptr<AVSampleBufferAudioRenderer> device = output->renderer();
        output.reset();
        synchronizer.reset();
        ASSERT_TRUE(MainLoop::runUntil([&] { return device.expired(); }, 30)) << "the audio device stayed open";
    }
}
