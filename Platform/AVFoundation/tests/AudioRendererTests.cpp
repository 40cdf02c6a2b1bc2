/*
 * Plays synthetic float PCM through the audio renderer and checks its timing, pitch, queue length
 * and data requests. Most tests add a renderer to a synchronizer, enqueue buffers whose samples
 * encode their media time or a known tone, and start the timeline with setRate. What was played is
 * then read from a playback observer, from the queued duration or from the file SDL's disk driver
 * writes. Waits use a long limit on a condition, so a slow machine delays a test rather than
 * failing it. The audio session is one shared object, so settings changed on it outlive the test
 * that made them.
 */
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Interleaved stereo float PCM at 48 kHz, both channels from `sample(frameIndex)`.
CMSampleBufferRef stereoBuffer(double pts, int frames, const std::function<float(int64_t)>& sample,
                               int64_t firstIndex = 0) {
    // Two channels of 4-byte floats make 8 bytes per frame, and uncompressed PCM has one frame per
    // packet, so the packet size is 8 too. The sample size given to CMSampleBufferCreateReady must
    // agree with it.
    AudioStreamBasicDescription d;
    d.mSampleRate = kRate;
    d.mFormatID = CMAudioSubtype::linearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    d.mChannelsPerFrame = 2;
    d.mBitsPerChannel = 32;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = 8;
    d.mBytesPerPacket = 8;
    std::vector<float> data(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        data[2 * i] = data[2 * i + 1] = sample(firstIndex + i);
    auto block = CMBlockBuffer::createWithMemoryBlock(data.size() * sizeof(float));
    block->replaceDataBytes(data.data(), 0, data.size() * sizeof(float));
    // The presentation time counts frames, so 0.25 s becomes 12000/48000 with no error. Rounding
    // rather than truncating keeps a product that falls just under a whole number from landing one
    // frame early.
    CMSampleTimingInfo timing{CMTime::invalid(),
                              CMTime::make(static_cast<int64_t>(std::llround(pts * kRate)), kRate),
                              CMTime::invalid()};
    return CMSampleBufferCreateReady(block, CMAudioFormatDescriptionCreate(d), frames, {timing}, {8});
}

// A ramp whose value tells the media time of each sample: 0.1 per second.
float ramp(int64_t index) {
    // The cast comes before the division: dividing the integers would give 0 for the whole first
    // second. Frame 24000 gives 0.05, and dividing that by 0.1 gives back its time, 0.5 s.
    return static_cast<float>(index) / kRate * 0.1f;
}

// Collects what the device plays, one Run per observer call. The observer appends on the device
// thread while the test reads, so `runs` is touched only under the mutex.
struct Recorder {
    std::mutex mutex;
    struct Run {
        double host, media;
        std::vector<float> left;
    };
    std::vector<Run> runs;
    // Held so that the destructor can still detach the observer. The destructor's body runs before
    // the members are destroyed, so the mutex and `runs` still exist while it does so.
    std::shared_ptr<AVSampleBufferAudioRenderer> renderer;
    // The device keeps calling the observer until it is taken away: a recorder that goes
    // first must take it away, or the device thread writes into a destroyed recorder.
    ~Recorder() {
        if (renderer) renderer->setPlaybackObserver({});
    }
    // The observer captures `this`, so the recorder must stay at one address for as long as it is
    // attached.
    void attach(const std::shared_ptr<AVSampleBufferAudioRenderer>& target) {
        renderer = target;
        renderer->setPlaybackObserver([this](const PlayedAudio& played) {
            Run run{played.hostTime, played.mediaTime, {}};
            // The copy is made before the lock is taken, so the lock covers only a move. Stepping
            // by the channel count picks the first channel of each interleaved frame, whatever
            // layout the device opened with.
            run.left.reserve(played.frames);
            for (int i = 0; i < played.frames; ++i)
                run.left.push_back(played.samples[i * played.channels]);
            std::lock_guard lock(mutex);
            runs.push_back(std::move(run));
        });
    }
    // Returns a copy, so a test can walk the runs without the lock while the device goes on adding
    // more.
    std::vector<Run> snapshot() {
        std::lock_guard lock(mutex);
        return runs;
    }
};

} // namespace

TEST(AudioRendererTests, OpensTheDeviceAndItsClockRunsInRealTime) {
    auto renderer = AVSampleBufferAudioRenderer::make();
    ASSERT_NE(renderer->status(), AVQueuedSampleBufferRenderingStatus::failed)
        << renderer->error().value_or(NSError()).localizedDescription();
    ASSERT_TRUE(renderer->deviceClock());
    auto synchronizer = AVSampleBufferRenderSynchronizer::make();
    synchronizer->addRenderer(renderer);
    synchronizer->setRate(1, CMTime::make(7, 1));

    // The device clock is read just before the host clock both here and at the end, so the two
    // spans cover nearly the same stretch. Only an upper bound holds for the device: it may fall
    // behind real time but must not run ahead.
    double deviceStart = renderer->deviceClock()->seconds();
    double hostStart = steadyNow();
    // The device consumes in real time; a busy machine can only slow it down.
    ASSERT_TRUE(MainLoop::runUntil([&] { return renderer->deviceClock()->seconds() - deviceStart > 0.3; }, 60));
    double deviceElapsed = renderer->deviceClock()->seconds() - deviceStart;
    double hostElapsed = steadyNow() - hostStart;
    EXPECT_LE(deviceElapsed, hostElapsed + 0.03);
    EXPECT_NEAR(synchronizer->currentTime().seconds(), 7 + renderer->deviceClock()->seconds() - deviceStart,
                0.03)
        << "the synchronizer's time follows the device";
}

TEST(AudioRendererTests, PlaysEachSampleAtItsTimeAndDropsWhatIsLate) {
    auto renderer = AVSampleBufferAudioRenderer::make();
    ASSERT_NE(renderer->status(), AVQueuedSampleBufferRenderingStatus::failed);
    Recorder recorder;
    recorder.attach(renderer);
    auto synchronizer = AVSampleBufferRenderSynchronizer::make();
    synchronizer->addRenderer(renderer);
    renderer->enqueue(stereoBuffer(0, kRate, ramp));
    ASSERT_NEAR(renderer->queuedDuration(), 1.0, 1e-6);

    // The timeline starts 0.3 s into the buffer: what lies before is late and never heard.
    synchronizer->setRate(1, CMTime::make(300, 1000));
    ASSERT_TRUE(MainLoop::runUntil([&] { return synchronizer->currentTime().seconds() > 0.8; }, 60));
    synchronizer->setRate(0);

    // Counts the runs really compared, as a loop that skipped them all would pass without testing
    // anything.
    int checked = 0;
    for (const auto& run : recorder.snapshot()) {
        // Runs before 0.3 hold the silence ahead of the start, and those past 0.9 lie beyond the
        // stretch under test. In between, a first sample of 0.05 must come with a media time of
        // 0.5; the tolerance of 2 ms is 96 frames.
        if (run.media < 0.3 || run.media > 0.9) continue;
        // The sample heard at the start of each run is the one for the timeline's time then.
        EXPECT_NEAR(run.left.front() / 0.1, run.media, 0.002) << "run at media time " << run.media;
        ++checked;
    }
    EXPECT_GT(checked, 10);
    // The buffer ends at 1.0 s, so a timeline stopped at 0.82 should leave about 0.18 s queued.
    // The late 0.3 s counts as used up, like what was heard.
    EXPECT_NEAR(renderer->queuedDuration(), 1.0 - synchronizer->currentTime().seconds(), 0.03);
}

TEST(AudioRendererTests, PausedTimelinePlaysSilenceAndKeepsTheQueue) {
    auto renderer = AVSampleBufferAudioRenderer::make();
    Recorder recorder;
    recorder.attach(renderer);
    auto synchronizer = AVSampleBufferRenderSynchronizer::make();
    synchronizer->addRenderer(renderer);
    // A constant 0.5 makes any sample that slips out while paused differ from the exact zero
    // checked below.
    renderer->enqueue(stereoBuffer(0, kRate / 2, [](int64_t) { return 0.5f; }));
    MainLoop::runFor(0.2);
    EXPECT_NEAR(renderer->queuedDuration(), 0.5, 1e-6);
    auto runs = recorder.snapshot();
    // The device must have called the observer at least once, or the silence check would have
    // nothing to look at.
    ASSERT_FALSE(runs.empty());
    for (const auto& run : runs)
        for (float v : run.left)
            ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(renderer->hasSufficientMediaDataForReliablePlaybackStart());
    renderer->flush();
    EXPECT_EQ(renderer->queuedDuration(), 0);
    EXPECT_FALSE(renderer->hasSufficientMediaDataForReliablePlaybackStart());
}

TEST(AudioRendererTests, RateTwoKeepsThePitch) {
    auto renderer = AVSampleBufferAudioRenderer::make();
    Recorder recorder;
    recorder.attach(renderer);
    auto synchronizer = AVSampleBufferRenderSynchronizer::make();
    synchronizer->addRenderer(renderer);
    // At 1 kHz a cycle takes 48 frames. The index runs on from one buffer to the next through
    // `firstIndex`, so the joins add no zero crossings of their own.
    auto sine = [](int64_t i) { return static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / kRate)); };
    for (int second = 0; second < 3; ++second)
        renderer->enqueue(stereoBuffer(second, kRate, sine, second * kRate));

    // Count zero crossings in what was heard after the filter settled. A busy machine runs the
    // device late, so the test waits for enough heard audio rather than for a time.
    auto heardAfterSettling = [&] {
        std::vector<float> heard;
        for (const auto& run : recorder.snapshot())
            if (run.media > 0.2 && run.media < 2.5) heard.insert(heard.end(), run.left.begin(), run.left.end());
        return heard;
    };
    synchronizer->setRate(2, CMTime::zero());
    // 12000 frames are a quarter second as heard, about 250 cycles. At rate 2 they use up about
    // half a second of media, well inside the window of 0.2 to 2.5.
    ASSERT_TRUE(MainLoop::runUntil([&] { return heardAfterSettling().size() > static_cast<size_t>(kRate / 4); }, 60));
    synchronizer->setRate(0);

    std::vector<float> heard = heardAfterSettling();
    int crossings = 0;
    for (size_t i = 1; i < heard.size(); ++i)
        if ((heard[i - 1] < 0) != (heard[i] < 0)) ++crossings;
    // Each cycle crosses zero twice: 500 crossings in 12000 frames are 500 / 2 / 0.25 = 1000 Hz.
    // Playing the samples faster without pitch correction would give about 2000 Hz.
    double frequency = crossings / 2.0 / (static_cast<double>(heard.size()) / kRate);
    EXPECT_NEAR(frequency, 1000, 60) << "a 1 kHz tone stays 1 kHz at double speed";
    double consumed = 3.0 - renderer->queuedDuration();
    EXPECT_NEAR(consumed, synchronizer->currentTime().seconds(), 0.15)
        << "media is used up at twice real time";
}

TEST(AudioRendererTests, RequestsDataUntilFullAndAgainWhenRoomIsMade) {
    auto renderer = AVSampleBufferAudioRenderer::make();
    auto synchronizer = AVSampleBufferRenderSynchronizer::make();
    synchronizer->addRenderer(renderer);
    auto queue = DispatchQueue::make("test.audio.feed");
    // Atomic because the feeding block runs on its queue while the test thread reads the count.
    // The block holds references to these locals, which are destroyed before the renderer, so
    // requests must be stopped and drained before the test ends.
    std::atomic<int> calls{0};
    std::atomic<int64_t> nextIndex{0};
    renderer->requestMediaDataWhenReady(queue, [&] {
        ++calls;
        while (renderer->isReadyForMoreMediaData()) {
            // fetch_add returns the value before the addition, so the buffers start at frames 0,
            // 12000, 24000 and so on. Their times are 0, 0.25 and 0.5 s, with neither gap nor
            // overlap.
            int64_t first = nextIndex.fetch_add(kRate / 4);
            renderer->enqueue(stereoBuffer(static_cast<double>(first) / kRate, kRate / 4, ramp, first));
        }
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return !renderer->isReadyForMoreMediaData(); }, 60));
    // Lets a block that is just finishing return before the count is taken, so that a later change
    // means a new request.
    MainLoop::runFor(0.1);
    int whileFull = calls;
    MainLoop::runFor(0.15);
    EXPECT_EQ(calls, whileFull) << "no requests while full and paused";
    EXPECT_GE(renderer->queuedDuration(), 1.0);

    synchronizer->setRate(1, CMTime::zero());
    ASSERT_TRUE(MainLoop::runUntil([&] { return calls > whileFull; }, 60)) << "playing makes room";
    renderer->stopRequestingMediaData();
    // A request already running may still be filling; it must be done before the renderer goes.
    queue->sync([] {});
    synchronizer->setRate(0);
    MainLoop::runFor(0.05);
    int stopped = calls;
    // The flush empties the queue and so makes room, which would bring a new request if
    // stopRequestingMediaData had not taken effect.
    renderer->flush();
    MainLoop::runFor(0.1);
    EXPECT_EQ(calls, stopped);

    int droppedBefore = renderer->droppedBufferCount();
    // A null buffer is neither queued nor fatal: it raises the dropped count by one.
    renderer->enqueue(nullptr);
    EXPECT_EQ(renderer->droppedBufferCount(), droppedBefore + 1);
}

TEST(AudioRendererTests, DiskDriverReceivesThePlayedSamples) {
    // The process id keeps test processes running at the same time from writing to one file.
    auto file =
        std::filesystem::temp_directory_path() / ("lumora-disk-audio-" + std::to_string(getpid()) + ".raw");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    std::string previousDriver = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
    // SDL reads these variables when it sets up its audio output, so they are set before the
    // renderer is made.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        // The inner scope lets go of the renderer and synchronizer before the file is read and
        // removed.
        auto renderer = AVSampleBufferAudioRenderer::make();
        ASSERT_NE(renderer->status(), AVQueuedSampleBufferRenderingStatus::failed)
            << renderer->error().value_or(NSError()).localizedDescription();
        auto synchronizer = AVSampleBufferRenderSynchronizer::make();
        synchronizer->addRenderer(renderer);
        auto tone = [](int64_t i) {
            return static_cast<float>(0.25 * std::sin(2 * M_PI * 440.0 * i / kRate));
        };
        renderer->enqueue(stereoBuffer(0, kRate / 2, tone));
        synchronizer->setRate(1, CMTime::zero());
        ASSERT_TRUE(MainLoop::runUntil([&] { return renderer->queuedDuration() == 0; }, 60));
        // An empty queue means the device has taken the samples, not that they are on disk; the
        // pause gives the last ones time to be written.
        MainLoop::runFor(0.05);
    }
    setenv("SDL_AUDIODRIVER", previousDriver.c_str(), 1);

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(file);
    std::vector<float> left;
    // A frame is two 4-byte floats, of which only the left is kept. The bound skips an incomplete
    // frame at the end, and memcpy reads the float without assuming the bytes are aligned for one.
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        float v;
        std::memcpy(&v, bytes.data() + i, 4);
        left.push_back(v);
    }
    size_t first = 0;
    while (first < left.size() && left[first] == 0.0f)
        ++first;
    // Also guards the line below: with no samples at all, `left.size() - 1` would wrap around to a
    // huge index.
    ASSERT_LT(first, left.size()) << "the device received the tone";
    size_t last = left.size() - 1;
    while (last > first && left[last] == 0.0f)
        --last;
    // The timeline starts in the middle of a device run, so up to one run (21 ms) of the tone's
    // start is already late when the next run begins, and is dropped.
    double duration = double(last - first + 1) / kRate;
    // The lower bound leaves room for one late run of 21 ms. The upper bound is only 48 frames
    // over the tone's length, so silence inserted in the middle would push the duration past it.
    EXPECT_GE(duration, 0.5 - 0.025);
    EXPECT_LE(duration, 0.5 + 0.001);
    float peak = 0;
    int crossings = 0;
    for (size_t i = first; i <= last; ++i) {
        peak = std::max(peak, std::abs(left[i]));
        // A sample of exactly zero counts as positive, so passing through it is one crossing, not
        // two. Over 0.5 s a 440 Hz tone gives about 440 crossings, and 440 / 2 / 0.5 = 440.
        if (i > first && (left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    }
    EXPECT_NEAR(peak, 0.25, 0.01);
    EXPECT_NEAR(crossings / 2.0 / duration, 440, 3) << "a 440 Hz tone, played through without gaps";
}

TEST(AudioRendererTests, AudioSessionKeepsPreferencesAndRecordsCalls) {
    auto session = AVAudioSession::sharedInstance();
    session->clearCalls();
    // The setters return an optional error, so no value means success. Counts of 0 and 9 are
    // refused and leave the accepted 6 in place, yet the call record below lists the refused calls
    // too.
    EXPECT_FALSE(session->setPreferredOutputNumberOfChannels(6).has_value());
    EXPECT_TRUE(session->setPreferredOutputNumberOfChannels(0).has_value());
    EXPECT_TRUE(session->setPreferredOutputNumberOfChannels(9).has_value());
    EXPECT_EQ(session->preferredOutputNumberOfChannels(), 6);
    EXPECT_FALSE(session->setCategory(AVAudioSession::CategoryPlayback, AVAudioSession::ModeMoviePlayback));
    EXPECT_EQ(session->category(), AVAudioSession::CategoryPlayback);
    EXPECT_EQ(session->calls(),
              (std::vector<std::string>{
                  "setPreferredOutputNumberOfChannels(6)", "setPreferredOutputNumberOfChannels(0)",
                  "setPreferredOutputNumberOfChannels(9)",
                  "setCategory(AVAudioSessionCategoryPlayback, AVAudioSessionModeMoviePlayback)"}));
    {
        auto renderer = AVSampleBufferAudioRenderer::make();
        EXPECT_EQ(renderer->outputChannelCount(), 6) << "the device opens with the preferred channel count";
    }
    // Without this, renderers made later in the process would also open with six channels.
    session->setPreferredOutputNumberOfChannels(2);
}
