// Reading to the end, pausing a full buffer, and seeking in every state of the item.

#include "KZPlayerCore/Core/PlayerHeapRelease.h"
#include "KZPlayerCore/Player/HeaderStreamInfo.h"
#include "KZPlayerCore/Player/Item/tests/GatedFileIO.h"
#include "KZPlayerCore/Player/Item/tests/ItemHarness.h"
#include "KZPlayerCore/Player/Item/tests/SeekCalls.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"
#include "Platform/CoreMedia/PageBlockCache.h"
#include "Platform/Dispatch/Clock.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

URL fileURL(const std::string& path) { return URL::fileURLWithPath(path); }


std::string longClip() {
    FixtureSpec fixture;
    fixture.name = "item-long";
    fixture.duration = 10;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

}  // namespace

TEST(PlayerItemReading, PlaysToTheEndOnceAndShutsDown) {
    OpenedItem opened(fileURL(MediaFixtures::h264AacMp4()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    EXPECT_FALSE(opened.item->isAudioStalled());
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded());
    EXPECT_TRUE(opened.waitState(KZPlayerItemState::closed));
    puller.stop();
    MainLoop::runFor(0.1);
    EXPECT_EQ(opened.delegate->ended, 1);
    EXPECT_EQ(puller.videoFrames, 50);
    EXPECT_GT(puller.audioFrames, 0);
    EXPECT_EQ(opened.delegate->failureCount(), 0u);
    // The audio ran out with the media.
    EXPECT_TRUE(opened.item->isAudioStalled());
    // A new open starts with its audio to come.
    opened.item->prepareToPlay();
    ASSERT_TRUE(MainLoop::runUntil([&] { return opened.delegate->opened >= 2; }, 30));
    EXPECT_FALSE(opened.item->isAudioStalled());
}

// Over a slow server (read by FFmpeg itself), so that buffering checks run while reading.
TEST(PlayerItemReading, FullBufferPausesReadingAndDrainingResumesIt) {
    HttpFake fake;
    auto slow = HttpFake::Response::file(longClip());
    slow.bytesPerSecond = 250'000;
    fake.route("/long.mkv", slow);
    auto options = std::make_shared<KZOptions>();
    options->enableDiskCache.set(false);
    options->maxBufferDuration.set(1.0);
    options->preferredForwardBufferDuration.set(0.2);
    OpenedItem opened(*URL::string(fake.url("/long.mkv")), options);
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    // Paused with playable tracks (while they are not, reading goes on whatever is buffered;
    // how soon they are depends on how fast this machine decodes).
    auto playableAndPaused = [&] {
        std::lock_guard lock(opened.delegate->mutex);
        return opened.item->state() == KZPlayerItemState::paused && !opened.delegate->buffering.empty() &&
               opened.delegate->buffering.back().isPlayable;
    };
    ASSERT_TRUE(MainLoop::runUntil(playableAndPaused, 60));
    {
        std::lock_guard lock(opened.delegate->mutex);
        double most = 0;
        for (const auto& b : opened.delegate->buffering)
            most = std::max(most, b.maxLoadedTime);
        EXPECT_GT(most, 1.0);  // it paused above the maximum
    }
    // While nobody takes frames, nothing more is read than what the read under way when
    // reading paused still needed; unpaused, the server would send 250 kB in that second.
    auto info = opened.item->dynamicInfo();
    int64_t bytes = info->bytesRead();
    EXPECT_GT(bytes, 0);
    MainLoop::runFor(1.0);
    EXPECT_EQ(opened.item->state(), KZPlayerItemState::paused);
    EXPECT_LT(info->bytesRead() - bytes, 50'000);
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded(60));
    EXPECT_GT(puller.videoFrames, 200);
}

// A local file is read far faster than the buffering check runs: the reader stops once every
// track holds more than the maximum instead of reading the whole file into memory. The
// forward buffer, above the maximum in the second case, is still reached and playback starts.
TEST(PlayerItemReading, LocalReadingStopsNearTheMaximumBuffer) {
    struct Case {
        double maximum, forward;
    };
    for (const Case c : {Case{1.0, 0.2}, Case{0.5, 2.0}}) {
        auto options = std::make_shared<KZOptions>();
        options->maxBufferDuration.set(c.maximum);
        options->preferredForwardBufferDuration.set(c.forward);
        OpenedItem opened(fileURL(longClip()), options);
        ASSERT_TRUE(opened.waitOpenedOrFailed());
        auto playable = [&] {
            std::lock_guard lock(opened.delegate->mutex);
            return !opened.delegate->buffering.empty() && opened.delegate->buffering.back().isPlayable;
        };
        ASSERT_TRUE(MainLoop::runUntil(playable, 60)) << c.maximum;
        MainLoop::runFor(0.3);
        auto b = opened.item->bufferingState();
        EXPECT_NE(opened.item->state(), KZPlayerItemState::finished) << c.maximum;
        EXPECT_LT(b.maxLoadedTime, std::max(c.maximum, c.forward) + 2.0) << c.maximum;
        FramePuller puller(opened.item);
        ASSERT_TRUE(opened.waitEnded(60)) << c.maximum;
        EXPECT_EQ(puller.videoFrames, 250) << c.maximum;
    }
}

// When the output keeps up, the render queues run empty while the video decoder still holds
// frames back; the end must wait for those (the item used to report it, and shut down, before
// the last frames came out).
TEST(PlayerItemReading, EveryFrameComesOutAcrossPauses) {
    HttpFake fake;
    auto slow = HttpFake::Response::file(longClip());
    slow.bytesPerSecond = 250'000;
    fake.route("/long.mkv", slow);
    auto options = std::make_shared<KZOptions>();
    options->enableDiskCache.set(false);
    options->maxBufferDuration.set(1.0);
    options->preferredForwardBufferDuration.set(0.2);
    OpenedItem opened(*URL::string(fake.url("/long.mkv")), options);
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    ASSERT_TRUE(opened.waitState(KZPlayerItemState::paused));
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded(60));
    EXPECT_EQ(puller.videoFrames, 250);
}

// Frames held while nobody takes them are all handed out later.
TEST(PlayerItemReading, LateOutputStillGetsEveryFrame) {
    OpenedItem opened(fileURL(MediaFixtures::h264AacMp4()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    ASSERT_TRUE(opened.waitState(KZPlayerItemState::finished));
    MainLoop::runFor(0.2);
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded());
    EXPECT_EQ(puller.videoFrames, 50);
}

// Counts video frames and notes, at each end report, how many had come out by then.
class LoopRecorder : public RecordingDelegate {
public:
    void itemDidReachEnd() override {
        {
            std::lock_guard lock(mutex);
            auto* counter = frames.load();
            framesAtEnds.push_back(counter ? counter->load() : -1);
        }
        RecordingDelegate::itemDidReachEnd();
    }
    std::atomic<std::atomic<int>*> frames{nullptr};
    std::vector<int> framesAtEnds;
};

// With loop playback every pass reads the media again from the start, its frames follow the
// last frame of the pass before, and each pass's end is reported once all of it came out.
struct LoopCase {
    const char* name;
    std::function<std::string()> clip;
    int framesPerPass;
};

class PlayerItemLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(PlayerItemLoop, ReadingRestartsAndFramesKeepComing) {
    const auto& c = GetParam();
    auto options = std::make_shared<KZOptions>();
    options->isLoopPlay.set(true);
    auto recorder = std::make_shared<LoopRecorder>();
    OpenedItem opened(fileURL(c.clip()), options, recorder);
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    FramePuller puller(opened.item);
    recorder->frames = &puller.videoFrames;
    ASSERT_TRUE(MainLoop::runUntil([&] { return opened.delegate->ended >= 3; }, 60));
    // Still playing: the fourth pass comes out.
    ASSERT_TRUE(MainLoop::runUntil([&] { return puller.videoFrames > 3 * c.framesPerPass; }, 60));
    EXPECT_NE(opened.item->state(), KZPlayerItemState::closed);
    EXPECT_NE(opened.item->state(), KZPlayerItemState::failed);
    puller.stop();
    std::lock_guard lock(recorder->mutex);
    ASSERT_GE(recorder->framesAtEnds.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(recorder->framesAtEnds[i], static_cast<int>(i + 1) * c.framesPerPass) << "pass " << i + 1;
    EXPECT_TRUE(recorder->failures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerItemLoop,
    ::testing::Values(
        // Read long before it is played: the next pass waits in the tracks' loop queues.
        LoopCase{"ShortFile", [] { return MediaFixtures::h264AacMp4(); }, 50},
        // With a subtitle track, which leaves each pass with the video and audio tracks.
        LoopCase{"WithSubtitles",
                 [] {
                     FixtureSpec fixture;
                     fixture.name = "item-loop-subs";
                     fixture.duration = 2;
                     fixture.audio = {AudioTrackSpec()};
                     fixture.subtitles = {SubtitleTrackSpec("srt", "eng")};
                     return MediaFixtures::path(fixture);
                 },
                 50}),
    [](const auto& info) { return std::string(info.param.name); });

// Notes also, at each end report, whether any buffering report so far came from a time seek.
class LoopSeekRecorder : public LoopRecorder {
public:
    void itemDidReachEnd() override {
        {
            std::lock_guard lock(mutex);
            bool seeked = std::any_of(buffering.begin(), buffering.end(), [](auto& b) { return b.isSeek; });
            seekReportedAtEnds.push_back(seeked);
        }
        LoopRecorder::itemDidReachEnd();
    }
    std::vector<bool> seekReportedAtEnds;
};

struct LoopPointCase {
    const char* name;
    std::vector<SubtitleTrackSpec> subtitles;
    // Read from a server that sends a pass in about two seconds, so reading keeps just ahead
    // of playback; else from the file, read whole passes ahead.
    bool slowServer;
};

class PlayerItemLoopPoint : public ::testing::TestWithParam<LoopPointCase> {};

// A loop goes on into the next pass without a seek: a seek would empty the tracks and the
// layer would show buffering at the loop point.
TEST_P(PlayerItemLoopPoint, NextPassFollowsWithoutASeek) {
    const auto& c = GetParam();
    FixtureSpec fixture;
    fixture.name = "item-loop-point";
    fixture.container = "mkv";
    fixture.duration = 2;
    fixture.audio = {AudioTrackSpec()};
    fixture.subtitles = c.subtitles;
    std::string clip = MediaFixtures::path(fixture);
    HttpFake fake;
    auto slow = HttpFake::Response::file(clip);
    slow.bytesPerSecond = std::max<size_t>(slow.body.size() / 2, 1);
    fake.route("/loop.mkv", slow);
    auto options = std::make_shared<KZOptions>();
    options->enableDiskCache.set(false);
    options->isLoopPlay.set(true);
    auto recorder = std::make_shared<LoopSeekRecorder>();
    URL url = c.slowServer ? *URL::string(fake.url("/loop.mkv")) : URL::fileURLWithPath(clip);
    OpenedItem opened(url, options, recorder);
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    FramePuller puller(opened.item);
    recorder->frames = &puller.videoFrames;
    constexpr int passes = 4;
    ASSERT_TRUE(MainLoop::runUntil([&] { return opened.delegate->ended >= passes; }, 90));
    puller.stop();
    std::lock_guard lock(recorder->mutex);
    EXPECT_TRUE(recorder->failures.empty());
    ASSERT_GE(recorder->seekReportedAtEnds.size(), static_cast<size_t>(passes));
    for (int i = 0; i < passes; ++i) {
        EXPECT_FALSE(recorder->seekReportedAtEnds[i]) << "a seek before the end of pass " << i + 1;
        EXPECT_EQ(recorder->framesAtEnds[i], (i + 1) * 50) << "pass " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerItemLoopPoint,
    ::testing::Values(LoopPointCase{"ReadAsItPlays", {}, true},
                      LoopPointCase{"ReadAsItPlaysWithSubtitles", {SubtitleTrackSpec("srt", "eng")}, true},
                      LoopPointCase{"ReadPassesAhead", {}, false},
                      LoopPointCase{"ReadPassesAheadWithSubtitles", {SubtitleTrackSpec("srt", "eng")}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The buffering check's timer runs once as reading starts, then on its interval. With the clock
// standing still the interval never passes: the start must still be found playable, by the
// check that the arriving packets and frames bring forward.
TEST(PlayerItemReading, AStartIsFoundPlayableWithoutWaitingForTheTimersInterval) {
    ScopedManualClock clock{1000};
    OpenedItem opened(fileURL(longClip()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto playableReported = [&] {
        std::lock_guard lock(opened.delegate->mutex);
        return std::any_of(opened.delegate->buffering.begin(), opened.delegate->buffering.end(),
                           [](const BufferingState& b) { return b.isPlayable && b.isFirstFrame; });
    };
    EXPECT_TRUE(MainLoop::runUntil(playableReported, 30)) << opened.describe();
    EXPECT_FALSE(opened.item->bufferingState().isFirstFrame);
}

// A seek empties the tracks; a buffering report taken as it returns to reading, before the
// reader refills them, reads as a drained buffer (the engine then holds its outputs until half
// of every queue is full again). With the clock standing still only the check that a playable
// seek brings forward reports: every report after the seek is the playable one.
TEST(PlayerItemSeek, NoBufferingReportOfTheTracksTheSeekHasJustEmptied) {
    ScopedManualClock clock{1000};
    OpenedItem opened(fileURL(longClip()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto reports = [&] {
        std::lock_guard lock(opened.delegate->mutex);
        return opened.delegate->buffering;
    };
    auto playable = [&](size_t from, bool seek) {
        auto all = reports();
        return std::any_of(
            all.begin() + static_cast<long>(std::min(from, all.size())), all.end(),
            [&](const BufferingState& b) { return b.isPlayable && (seek ? b.isSeek : b.isFirstFrame); });
    };
    ASSERT_TRUE(MainLoop::runUntil([&] { return playable(0, false); }, 30)) << opened.describe();
    for (double target : {6.3, 2.5, 4.1}) {
        SCOPED_TRACE(target);
        const size_t before = reports().size();
        std::optional<bool> completed;
        opened.item->seek(target, [&](bool finished) { completed = finished; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return completed.has_value(); }, 30));
        EXPECT_TRUE(*completed);
        ASSERT_TRUE(MainLoop::runUntil([&] { return playable(before, true); }, 30)) << opened.describe();
        auto all = reports();
        for (size_t i = before; i < all.size(); ++i)
            EXPECT_TRUE(all[i].isPlayable)
                << "report " << i - before << " after the seek: " << all[i].frameCount << " frames, "
                << all[i].packetCount << " packets";
    }
}

// Until a start or a seek is playable, reading goes only as far as the playable rule asks
// (the forward duration), with enough packets for the decoder's delay; then on to the whole
// buffer. Nobody takes frames here, so the tracks keep all they read.
struct PacedStartCase {
    const char* name;
    int fps;
    bool seek;
    // Most seconds read ahead at the report that finds the start playable; 0: unbounded (a
    // low frame rate needs more seconds than the forward duration for the decoder's delay).
    double mostAheadWhenPlayable;
};
class PlayerItemPacedStart : public ::testing::TestWithParam<PacedStartCase> {};

TEST_P(PlayerItemPacedStart, ReadsWhatTheStartNeedsThenTheWholeBuffer) {
    const auto& c = GetParam();
    FixtureSpec fixture;
    fixture.name = "item-paced";
    fixture.fps = c.fps;
    fixture.duration = 60;
    fixture.audio = {AudioTrackSpec()};
    auto options = std::make_shared<KZOptions>();
    options->preferredForwardBufferDuration.set(2.0);
    options->maxBufferDuration.set(20.0);
    OpenedItem opened(fileURL(MediaFixtures::path(fixture)), options);
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto firstPlayable = [&](bool seek) -> std::optional<BufferingState> {
        std::lock_guard lock(opened.delegate->mutex);
        for (const auto& b : opened.delegate->buffering)
            if (b.isPlayable && (seek ? b.isSeek : b.isFirstFrame)) return b;
        return std::nullopt;
    };
    ASSERT_TRUE(MainLoop::runUntil([&] { return firstPlayable(false).has_value(); }, 60)) << opened.describe();
    bool seek = c.seek;
    if (seek) {
        SeekCalls result;
        opened.item->seek(30.0, result.handler());
        ASSERT_TRUE(result.waitCalled());
        ASSERT_TRUE(MainLoop::runUntil([&] { return firstPlayable(true).has_value(); }, 60)) << opened.describe();
    }
    auto playable = *firstPlayable(seek);
    if (c.mostAheadWhenPlayable > 0) {
        EXPECT_LE(playable.maxLoadedTime, c.mostAheadWhenPlayable) << playable.description();
    }
    // Then reading goes on to the maximum (and pauses there).
    EXPECT_TRUE(MainLoop::runUntil([&] { return opened.item->bufferingState().loadedTime > 20.0; }, 60))
        << opened.item->bufferingState().description();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerItemPacedStart,
                         ::testing::Values(PacedStartCase{"Start", 25, false, 5.0},
                                           PacedStartCase{"Seek", 25, true, 5.0},
                                           PacedStartCase{"StartAtTwoFramesASecond", 2, false, 0},
                                           PacedStartCase{"SeekAtTwoFramesASecond", 2, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerItemReading, BufferingStateText) {
    BufferingState b;
    b.loadedTime = 3;
    b.maxLoadedTime = 0.05;
    b.progress = 100;
    b.packetCount = 4;
    b.frameCount = 2;
    b.isEndOfFile = false;
    b.isPlayable = true;
    EXPECT_EQ(b.description(), "BufferingState(loadedTime: 3.0,maxLoadedTime: 0.05, progress: 100.0, packetCount: 4, "
                               "frameCount: 2, isEndOfFile: false, isPlayable: true, isFirstFrame: false, "
                               "isSeek: false)");
}

// A seek that comes before the media is read (the engine's deferred resume seek) is carried
// out once reading starts, and its completion runs.
TEST(PlayerItemSeeking, SeekBeforeReadingIsCarriedOut) {
    OpenedItem opened(fileURL(longClip()));
    SeekCalls result;
    opened.item->seek(6.0, result.handler());
    ASSERT_TRUE(result.waitCalled());
    EXPECT_EQ(*result.calls, std::vector<bool>{true});
    EXPECT_NE(opened.item->state(), KZPlayerItemState::seeking);
    // The first frame handed out is at the target (the tracks drop what lies before it).
    std::shared_ptr<VideoFrame> frame;
    MainLoop::runUntil([&] { return (frame = opened.item->getVideoOutputRender(false)) != nullptr; }, 30);
    ASSERT_TRUE(frame);
    AVRational tb = frame->timebase();
    EXPECT_GE(static_cast<double>(frame->timestamp() + frame->duration()) * tb.num / tb.den, 6.0 - 1e-3);
}

// Holds the reader's IO as soon as the media opened, before the read thread starts.
class HoldingOnOpen : public RecordingDelegate {
public:
    explicit HoldingOnOpen(std::shared_ptr<GatedFileIO> io) : io_(std::move(io)) {}
    void itemDidOpen() override {
        io_->hold();
        RecordingDelegate::itemDidOpen();
    }

private:
    std::shared_ptr<GatedFileIO> io_;
};

// Both seeks arrive while the read thread is held inside a read, so neither can be carried out
// before the second comes: the first is answered false at once, the item ends at the second.
TEST(PlayerItemSeeking, LaterSeekSupersedesTheEarlierOne) {
    auto options = std::make_shared<GatedFileOptions>(longClip());
    auto io = options->io;
    OpenedItem opened(fileURL(longClip()), options, std::make_shared<HoldingOnOpen>(io));
    struct Release {
        std::shared_ptr<GatedFileIO> io;
        ~Release() { io->release(); }
    } releaseAtEnd{io};
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    ASSERT_TRUE(MainLoop::runUntil([&] { return io->isReaderHeld(); }, 30));
    ASSERT_EQ(opened.item->state(), KZPlayerItemState::read);

    SeekCalls first, second;
    opened.item->seek(3.0, first.handler());
    opened.item->seek(7.0, second.handler());
    ASSERT_TRUE(first.waitCalled());
    EXPECT_EQ(*first.calls, std::vector<bool>{false});
    EXPECT_TRUE(second.calls->empty());
    EXPECT_DOUBLE_EQ(opened.item->currentPlaybackTime(), 7.0);

    io->release();
    ASSERT_TRUE(second.waitCalled());
    EXPECT_EQ(*second.calls, std::vector<bool>{true});
    EXPECT_EQ(*first.calls, std::vector<bool>{false});
    FramePuller puller(opened.item);
    ASSERT_TRUE(MainLoop::runUntil([&] { return puller.videoFrames > 0; }, 30));
    // The first frame handed out is the one that reaches 7 s, not one near 3 s.
    EXPECT_NEAR(puller.firstVideoTime, 7.0, 0.05);
}

TEST(PlayerItemSeeking, SeekAfterTheEndOfReadingReadsAgain) {
    OpenedItem opened(fileURL(MediaFixtures::h264AacMp4()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    // Nobody takes frames: reading reaches the end while the tracks still hold frames.
    ASSERT_TRUE(opened.waitState(KZPlayerItemState::finished));
    SeekCalls result;
    opened.item->seek(0.5, result.handler());
    ASSERT_TRUE(result.waitCalled());
    EXPECT_EQ(*result.calls, std::vector<bool>{true});
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded()) << "pictures taken " << puller.videoFrames << ", samples taken " << puller.audioFrames;
    EXPECT_NEAR(puller.videoFrames, 37, 3);  // from 0.5 s to 2 s
}

// A closed item cannot seek: the completion says so at once. Opening it again (a replay after
// the end) takes seeks again.
TEST(PlayerItemSeeking, ClosedItemFailsSeeksAndReopensForReplay) {
    OpenedItem opened(fileURL(MediaFixtures::h264AacMp4()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    opened.item->shutdown();
    opened.item->shutdown();  // the second call does nothing
    SeekCalls refused;
    opened.item->seek(1.0, refused.handler());
    ASSERT_TRUE(refused.waitCalled());
    EXPECT_EQ(*refused.calls, std::vector<bool>{false});

    opened.item->waitUntilIdle();
    opened.delegate->opened = 0;
    opened.item->prepareToPlay();
    SeekCalls replay;
    opened.item->seek(1.0, replay.handler());
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    ASSERT_TRUE(replay.waitCalled());
    EXPECT_EQ(*replay.calls, std::vector<bool>{true});
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded());
    EXPECT_NEAR(puller.videoFrames, 25, 3);
}

// An item opened again while its close is still under way (a seek as the last pictures play
// finds it closed and reopens it at once) opens and carries out the seek. The close runs on
// another thread, as at the end of the media: even rounds reopen as soon as the item reads
// closed, while shutdown() is still queueing its close; odd rounds once the close has
// released the media, a little later each time, so the rounds cover its last steps.
TEST(PlayerItemSeeking, ReopenWhileClosingOpensAndSeeks) {
    OpenedItem opened(fileURL(MediaFixtures::h264AacMp4()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto item = opened.item;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_GT(item->duration(), 0.0);
        std::thread closer([item] { item->shutdown(); });
        while (item->state() != KZPlayerItemState::closed)
            std::this_thread::yield();
        if (round % 2) {
            // The close sets the duration to 0 just before its last steps.
            while (item->duration() != 0.0)
                std::this_thread::yield();
            for (volatile int spin = 0; spin < (round % 20) * 50; ++spin) {
            }
        }
        opened.delegate->opened = 0;
        item->prepareToPlay();
        SeekCalls seek;
        item->seek(1.0, seek.handler());
        closer.join();
        ASSERT_TRUE(seek.waitCalled()) << opened.describe();
        EXPECT_EQ(*seek.calls, std::vector<bool>{true});
        ASSERT_TRUE(opened.waitOpenedOrFailed());
    }
}

// A seek waiting to be carried out when the item shuts down is completed with false.
TEST(PlayerItemSeeking, ShutdownCompletesAPendingSeek) {
    auto item = KZPlayerItem::make(fileURL(MediaFixtures::h264AacMp4()), std::make_shared<KZOptions>());
    SeekCalls result;
    item->seek(1.0, result.handler());
    item->shutdown();
    ASSERT_TRUE(result.waitCalled());
    EXPECT_EQ(*result.calls, std::vector<bool>{false});
}

// A seek sent the moment reading reaches the end may find the read loop still running (it
// carries the seek out itself). No second read loop may follow it: one starting after the
// input was read again would restart the tracks, and their end of file would be lost.
TEST(PlayerItemSeeking, SeekAsReadingEndsLeavesTheEndOfFileMarked) {
    OpenedItem opened(fileURL(MediaFixtures::h264AacMp4()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto item = opened.item;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Reading again from 1.5 s; the next seek comes from another thread, right as the state
        // turns to the end.
        std::atomic<bool> reading{false};
        std::thread seeker([&] {
            while (!reading.load())
                std::this_thread::yield();
            while (item->state() != KZPlayerItemState::finished && item->state() != KZPlayerItemState::closed)
                std::this_thread::yield();
            item->seek(1.5, [](bool) {});
        });
        item->seek(1.5, [](bool) {});
        reading = true;
        seeker.join();
        ASSERT_TRUE(opened.waitState(KZPlayerItemState::finished)) << opened.describe();
        item->waitUntilIdle();
        ASSERT_EQ(item->state(), KZPlayerItemState::finished);
        ASSERT_TRUE(item->videoTrack()->isEOF() && item->audioTrack()->isEOF()) << opened.describe();
    }
}

// A start lets go of what earlier items left: the heap's freed memory and the pictures kept
// in the caches (here a converted picture's planes an earlier item gave back).
TEST(PlayerItemReading, AStartReleasesWhatEarlierItemsLeft) {
    std::atomic<int> releases{0};
    PlayerHeapRelease::setReleaseActionForTesting([&] { releases.fetch_add(1); });
    auto& planes = CVPixelBuffer::planeMemory();
    planes.retain();
    constexpr size_t kLeft = 3 << 20;
    planes.give(kLeft, planes.take(kLeft));
    ASSERT_GE(planes.keptBytes(), kLeft);
    {
        OpenedItem opened(fileURL(longClip()));
        ASSERT_TRUE(opened.waitOpenedOrFailed());
        auto started = [&] {
            std::lock_guard lock(opened.delegate->mutex);
            return std::any_of(opened.delegate->buffering.begin(), opened.delegate->buffering.end(),
                               [](const BufferingState& b) { return b.isPlayable && b.isFirstFrame; });
        };
        EXPECT_TRUE(MainLoop::runUntil(started, 30)) << opened.describe();
        EXPECT_TRUE(MainLoop::runUntil([&] { return releases.load() >= 1 && planes.keptBytes() == 0; }, 30))
            << releases.load() << " releases, " << planes.keptBytes() << " bytes kept";
    }
    planes.release();
    PlayerHeapRelease::setReleaseActionForTesting(nullptr);
}

// An item closed while the next one plays gives its memory back once its decoders have closed;
// the item closed last keeps its own for the next start.
TEST(PlayerItemReading, AnEarlierItemClosedWhileTheNextPlaysReleasesItsMemory) {
    std::atomic<int> releases{0};
    PlayerHeapRelease::setReleaseActionForTesting([&] { releases.fetch_add(1); });
    auto startedOnce = [](OpenedItem& opened) {
        return MainLoop::runUntil(
            [&] {
                std::lock_guard lock(opened.delegate->mutex);
                return std::any_of(opened.delegate->buffering.begin(), opened.delegate->buffering.end(),
                                   [](const BufferingState& b) { return b.isPlayable && b.isFirstFrame; });
            },
            30);
    };
    auto queuedReleases = [&] {
        PlayerHeapRelease::waitForQueuedReleasesForTesting();
        return releases.load();
    };
    auto earlier = std::make_unique<OpenedItem>(fileURL(longClip()));
    ASSERT_TRUE(startedOnce(*earlier)) << earlier->describe();
    ASSERT_TRUE(MainLoop::runUntil([&] { return releases.load() >= 1; }, 30));
    int beforeNext = queuedReleases();
    auto next = std::make_unique<OpenedItem>(fileURL(longClip()));
    ASSERT_TRUE(startedOnce(*next)) << next->describe();
    ASSERT_TRUE(MainLoop::runUntil([&] { return releases.load() > beforeNext; }, 30));
    int beforeClose = queuedReleases();
    earlier.reset(); // shut down, its decoders closed
    int afterEarlier = queuedReleases();
    EXPECT_GT(afterEarlier, beforeClose) << "the earlier item's memory stayed while the next one played";
    next.reset();
    EXPECT_EQ(queuedReleases(), afterEarlier) << "the last item's own close gave its memory back at once";
    PlayerHeapRelease::setReleaseActionForTesting(nullptr);
}

// Where the container's header gives the streams' parameters, the packets the open reads to
// learn a Matroska start are played first: every frame comes out, from the stream's start.
class PlayerItemHeaderStart : public testing::TestWithParam<std::string> {};

TEST_P(PlayerItemHeaderStart, EveryFrameComesOutFromTheStart) {
    FixtureSpec fixture;
    fixture.name = "item-header-start";
    fixture.container = GetParam();
    fixture.audio = {AudioTrackSpec()};
    fixture.extraOutputArgs = {"-preset", "veryfast", "-output_ts_offset", "10"};
    std::string path = MediaFixtures::path(fixture);
    {
        AVFormatContext* context = nullptr;
        ASSERT_GE(avformat_open_input(&context, path.c_str(), nullptr, nullptr), 0);
        EXPECT_TRUE(HeaderStreamInfo::headerSuffices(context));
        avformat_close_input(&context);
    }
    OpenedItem opened(fileURL(path));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    EXPECT_NEAR(opened.item->startTime().seconds(), 10, 0.1);
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded());
    puller.stop();
    EXPECT_EQ(puller.videoFrames, 50);
    EXPECT_NEAR(puller.firstVideoTime, opened.videoStart(), 1e-6);
    EXPECT_NEAR(puller.firstVideoTime, 10, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Containers, PlayerItemHeaderStart, testing::Values("mkv", "mp4"));
