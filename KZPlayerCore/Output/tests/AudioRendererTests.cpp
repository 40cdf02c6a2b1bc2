/*
 * Plays frames from a FakeRenderSource through an AudioRenderer on a real audio device and checks
 * what it pulls, how it groups frames into buffers and where it sets the synchronizer's clock. A
 * test queues frames, calls play() and turns the main loop until the source has got the reports it
 * needs; a report's position and time tell which frame a buffer began with. The clock runs in real
 * time, so times read from it are compared loosely and reported times closely. The device and the
 * audio session are shared between tests, so each Playback first waits for the device.
 */
#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/tests/FakeRenderSource.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

namespace {

// SDL's dummy driver opens one device at a time, and the output of the test before may still
// be closing its own (a feed that was running when it was released holds it a moment longer).
bool waitForDevice() {
    // Each try makes a renderer and lets go of it within the same expression, so the probe is not
    // kept while the fixture opens its own. A null error ends the wait.
    return MainLoop::runUntil([] { return !AVSampleBufferAudioRenderer::make()->error(); }, 30);
}

struct Playback {
    // Members are initialised in the order they are declared, so this has to stay first: the wait
    // must be over before output asks for the device.
    bool hadDevice = waitForDevice();
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer = AVSampleBufferRenderSynchronizer::make();
    std::shared_ptr<AudioRenderer> output = AudioRenderer::make(synchronizer);
    std::shared_ptr<FakeRenderSource> source = std::make_shared<FakeRenderSource>();
    Playback() {
        output->setRenderSource(source);
        EXPECT_TRUE(hadDevice && !output->renderer()->error()) << "no audio device";
    }
    // The body runs before any member is released, so playback stops while clock and source still
    // exist, even when an ASSERT leaves the test early.
    ~Playback() { output->pause(); }

    // Timestamps count samples, so 5 * 48000 means 5 s at the default rate. Positions start at 0
    // again on each call: after a second push they no longer tell the frames apart.
    void pushFrames(int count, int64_t firstTimestamp, uint32_t samples = 1024, int rate = 48000) {
        for (int i = 0; i < count; ++i)
            source->pushAudio(makeAudioFrame(firstTimestamp + int64_t(i) * samples, samples, rate, i));
    }
};

} // namespace

// The first buffer holds 23 * 1024 samples at 48000 (0.49 s), 21 * 1024 at 44100 (0.49 s), or one
// frame of 4000 at 8000 (0.5 s).
TEST(AudioRendererTests, BatchesAboutHalfASecondPerBuffer) {
    struct Case {
        int rate;
        uint32_t samples;
        size_t framesPerBuffer;
    };
    // 46 frames a second give 22 extra pulls; 43 give 20; below 4 a second each frame goes alone.
    for (const Case& c : {Case{48000, 1024, 23}, Case{44100, 1024, 21}, Case{8000, 4000, 1}}) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + ", " + std::to_string(c.samples) + " samples");
        Playback p;
        p.pushFrames(60, 0, c.samples, c.rate);
        p.output->play();
        ASSERT_TRUE(MainLoop::runUntil([&] { return p.source->audioReports().size() >= 2; }, 5));
        p.output->pause();
        auto reports = p.source->audioReports();
        EXPECT_EQ(reports[0].position, 0);
        // Positions count from 0, so the position that opens the second buffer equals the number
        // of frames in the first.
        EXPECT_EQ(reports[1].position, static_cast<int64_t>(c.framesPerBuffer))
            << "each report carries the first frame of its buffer";
        EXPECT_NEAR(reports[1].time.seconds() - reports[0].time.seconds(),
                    double(c.framesPerBuffer) * c.samples / c.rate, 1e-9);
    }
}

// To time the clock play() has to look at a frame of the source. That frame must still go into the
// first buffer, or the sound would begin one frame late.
TEST(AudioRendererTests, PlayStartsTheClockAtTheNextFrameAndPlaysThatFrame) {
    Playback p;
    p.pushFrames(40, 5 * 48000); // 5 s in
    p.output->play();
    EXPECT_NEAR(p.synchronizer->currentTime().seconds(), 5.0, 0.3);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !p.source->audioReports().empty(); }, 5));
    auto first = p.source->audioReports().front();
    EXPECT_EQ(first.position, 0) << "the frame that timed the clock is played, not lost";
    EXPECT_DOUBLE_EQ(first.time.seconds(), 5.0);
}

// The clock is stopped through the synchronizer and not through pause(), so the output is not told
// and only the rate can hold the feed back.
TEST(AudioRendererTests, NothingIsPulledWhilePaused) {
    Playback p;
    p.pushFrames(200, 0);
    p.output->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !p.source->audioReports().empty(); }, 5));
    // The clock stops while the renderer keeps asking for data (it has room after the flush):
    // the feed itself must see the rate and pull nothing.
    p.synchronizer->setRate(0);
    // Lets a feed already under way finish, so that the pull count taken next is a steady
    // baseline.
    MainLoop::runFor(0.05);
    int pulls = p.source->audioPulls();
    p.output->renderer()->flush();
    MainLoop::runFor(0.15);
    EXPECT_EQ(p.source->audioPulls(), pulls);
    EXPECT_EQ(p.synchronizer->rate(), 0);
}

// 1.5 and 0.75 are exact in binary, so they can be compared for equality after passing through a
// float.
TEST(AudioRendererTests, RateChangesWaitForPlayWhilePaused) {
    Playback p;
    p.pushFrames(200, 0);
    p.output->setPlaybackRate(1.5f);
    EXPECT_EQ(p.synchronizer->rate(), 0) << "stored only while paused";
    p.output->play();
    EXPECT_EQ(p.synchronizer->rate(), 1.5);
    p.output->setPlaybackRate(0.75f);
    EXPECT_EQ(p.synchronizer->rate(), 0.75) << "applied at once while playing";
}

TEST(AudioRendererTests, PauseAndPlayDoNotJumpWhileTheRendererHoldsData) {
    Playback p;
    p.pushFrames(200, 0);
    p.output->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.synchronizer->currentTime().seconds() > 0.3; }, 5));
    p.output->pause();
    double pausedAt = p.synchronizer->currentTime().seconds();
    // The case depends on this: with data still queued, play() must go on from the paused time.
    // The source's next frame lies well ahead of what has been heard, so timing the clock by it
    // would skip sound.
    ASSERT_TRUE(p.output->renderer()->hasSufficientMediaDataForReliablePlaybackStart());
    p.output->play();
    EXPECT_NEAR(p.synchronizer->currentTime().seconds(), pausedAt, 0.2)
        << "the next frame would be a second ahead";
}

TEST(AudioRendererTests, FlushThenPlayStartsAtTheSourcesNextFrame) {
    {
        // The block releases this Playback before the second one is made below, as both cannot
        // have the device at once.
        Playback p;
        p.pushFrames(200, 0);
        p.output->play();
        ASSERT_TRUE(MainLoop::runUntil([&] { return !p.source->audioReports().empty(); }, 5));
        p.output->pause();
        // A seek: the item drops what it held and decodes from 20 s.
        p.source->clear();
        // The source is emptied first, so nothing of the old position is left to pull. With the
        // renderer empty too, play() has to take its time from the source: 960000 / 48000 = 20 s.
        p.output->flush();
        EXPECT_EQ(p.output->renderer()->queuedDuration(), 0);
        p.pushFrames(50, 20 * 48000);
        p.output->play();
        EXPECT_NEAR(p.synchronizer->currentTime().seconds(), 20.0, 0.3);
    }

    // With nothing to play the clock stays where it is.
    Playback empty;
    // Places the stopped clock at 3 s, a time that no frame could have given it.
    empty.synchronizer->setRate(0, CMTime::make(3, 1));
    empty.output->play();
    EXPECT_NEAR(empty.synchronizer->currentTime().seconds(), 3.0, 0.3);
}

TEST(AudioRendererTests, ResetSynchronizerTimesTheClockFromTheSourceAndKeepsTheFrame) {
    Playback p;
    p.output->setRenderSource({});
    p.output->resetSynchronizer(nullptr);
    EXPECT_EQ(p.synchronizer->rate(), 0) << "nothing without a source";

    p.output->setRenderSource(p.source);
    p.pushFrames(30, 48000 * 2);
    p.output->resetSynchronizer(nullptr);
    EXPECT_EQ(p.synchronizer->rate(), 1);
    EXPECT_NEAR(p.synchronizer->currentTime().seconds(), 2.0, 0.3);
    // resetSynchronizer() has set the clock running, so it is stopped again to let play() start
    // from rest. The frame looked at for the time must survive both calls and come out first.
    p.synchronizer->setRate(0);
    p.output->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !p.source->audioReports().empty(); }, 5));
    EXPECT_EQ(p.source->audioReports().front().position, 0);
}

// The preference belongs to the shared session, so it is set to 2 at the start instead of relying
// on what an earlier test left. The low 16 bits of the layout tag give the channel count, here 6.
TEST(AudioRendererTests, PrepareAndFeedFollowTheStreamsChannelCount) {
    auto session = AVAudioSession::sharedInstance();
    session->setPreferredOutputNumberOfChannels(2);
    Playback p;
    AVAudioFormat surround(AVAudioCommonFormat::pcmFormatFloat32, 48000, false,
                           std::make_shared<const AVAudioChannelLayout>((121u << 16) | 6));
    p.output->prepare(surround);
    EXPECT_EQ(session->preferredOutputNumberOfChannels(), 6);

    // Stereo buffers bring the preference back to two channels.
    p.pushFrames(30, 0);
    p.output->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !p.source->audioReports().empty(); }, 5));
    EXPECT_EQ(session->preferredOutputNumberOfChannels(), 2);
}

TEST(AudioRendererTests, AFormatChangeStartsANewBuffer) {
    Playback p;
    p.pushFrames(5, 0);
    auto mono = std::make_shared<const AVAudioFormat>(AVAudioCommonFormat::pcmFormatInt16, 48000, true,
                                                      sharedMonoChannelLayout());
    // 1024 mono samples of 16 bits take 2048 bytes. The timestamp follows straight on from the
    // five stereo frames, and six frames are far fewer than the 23 that fill a buffer, so only the
    // format can split them.
    auto frame = std::make_shared<AudioFrame>(2048, mono);
    frame->setTimebase({1, 48000});
    frame->setTimestamp(5 * 1024);
    frame->samplePerFrame = 1024;
    frame->setPosition(5);
    p.source->pushAudio(frame);
    p.output->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.source->audioReports().size() >= 2; }, 5));
    auto reports = p.source->audioReports();
    EXPECT_EQ(reports[0].position, 0);
    EXPECT_EQ(reports[1].position, 5) << "the mono frame is not glued onto stereo samples";
}

TEST(AudioRendererTests, AFrameWithoutSamplesGoesAloneAndIsStillReported) {
    Playback p;
    auto empty = makeAudioFrame(0, 0, 48000, 0);
    p.source->pushAudio(empty);
    // The empty frame lasts no time, so frame 1 also starts at timestamp 0 and only the position
    // tells the two apart.
    for (int i = 1; i <= 30; ++i) p.source->pushAudio(makeAudioFrame(int64_t(i - 1) * 1024, 1024, 48000, i));
    p.output->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return p.source->audioReports().size() >= 2; }, 5));
    auto reports = p.source->audioReports();
    EXPECT_EQ(reports[0].position, 0) << "the empty frame is not batched";
    EXPECT_EQ(reports[1].position, 1) << "the next buffer starts with the next frame";
}
