#pragma once
// The demuxer of one media URL. It opens the media with libavformat (directly, or through the
// IO object KZOptions::process gives), chooses the streams, creates one decode track per chosen
// stream, reads packets into them and serves decoded frames to the outputs.
//
// Threads: open, read and close run on the item's operation queue
// ("com.kzplayer.operationQueue", one at a time, 2 MiB stacks). Commands (prepareToPlay, seek,
// select, shutdown) come from the main thread; the buffering check is a main-loop timer. The
// outputs pull frames on their own queues. The state, the seek target and the seek handler are
// each read and written atomically; `condition_` hands over between the main thread and a
// paused reader, and from the output thread that ends a loop pass to a reader waiting for it
// (the next pass read whole). The format context is guarded by `contextMutex_` wherever it is read from
// outside the item's queue.
//
// The engine keeps the item; its delegate (the engine) is held weakly.

#include "KZPlayerCore/Core/DynamicInfo.h"
#include "KZPlayerCore/Core/KZClock.h"
#include "KZPlayerCore/Decode/PlayerTrack.h"
#include "KZPlayerCore/IO/PacketBufferWrapper.h"
#include "KZPlayerCore/Output/ColorRange.h"
#include "KZPlayerCore/Player/AudioVideoRenderSourceDelegate.h"
#include "KZPlayerCore/Player/BufferingState.h"
#include "KZPlayerCore/Player/KZPlayerDelegate.h"
#include "KZPlayerCore/Player/PlaybackControl.h"
#include "Platform/CoreMedia/CMTime.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVDictionary;
class AbstractAVIO;
class AVSampleBufferRenderSynchronizer;
class BlockOperation;
class KZMediaStream;
class MediaRelay;
class KZOptions;
class OperationQueue;
class StreamType;
class Timer;
class VideoFrame;
class AudioFrame;
template <class Frame> class AsynchronizedPlayerTrack;

enum class KZPlayerItemState { idle = 0, opening, opened, read, seeking, paused, finished, closed, failed };
std::string description(KZPlayerItemState state);

class KZPlayerItem : public PlaybackControl,
                     public AudioVideoRenderSourceDelegate,
                     public PlayerTrackDelegate,
                     public std::enable_shared_from_this<KZPlayerItem> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // Call on the thread whose run loop drives the buffering check (the main thread).
    static std::shared_ptr<KZPlayerItem> make(URL url, std::shared_ptr<KZOptions> options);
    KZPlayerItem(PrivateKey, URL url, std::shared_ptr<KZOptions> options);
    ~KZPlayerItem() override;

    // PlaybackControl.
    double duration() const override { return duration_.load(); }
    int64_t fileSize() const override { return fileSize_.load(); }
    CGSize naturalSize() const override;
    std::vector<Chapter> chapters() const override;
    // While seeking, the pending target; otherwise the synchronizer's time from the start.
    double currentPlaybackTime() const override;
    void setCurrentPlaybackTime(double seconds);
    // Opens (again, after a shutdown) on the item's queue.
    void prepareToPlay() override;
    // Stops reading and closes the media; only the first call has an effect.
    void shutdown() override;
    // The completion runs once on the main queue: true when the item stands at the target,
    // false when the seek failed, was superseded by a later one or came to a closed item.
    // A seek before the media is read is carried out once reading starts.
    void seek(double time, std::function<void(bool)> completion) override;

    // What a time seek asks FFmpeg for, in microseconds of the container's clock: the target
    // keeps whole seconds, reckoned from the synchronizer's time (currentTime, seconds, start
    // time included); a seek back by a second or more must land before the current whole
    // second. None when a value is not finite or the microseconds do not fit in 64 bits.
    struct TimeSeekWindow {
        int64_t minimum = 0, target = 0, maximum = 0;
    };
    static std::optional<TimeSeekWindow> timeSeekWindow(double target, double startTime, double currentTime);
    // Asks for the window with the given flags; when that fails with the backward flag, asks again
    // without it, since a demuxer with no key frame before the target may still have one after it.
    // flags is left as the call that answered had it. The seek function is avformat_seek_file
    // outside of tests.
    using SeekFileFunction = int (*)(AVFormatContext*, int, int64_t, int64_t, int64_t, int);
    static int seekFile(AVFormatContext* context, const TimeSeekWindow& window, int& flags, SeekFileFunction seek);
    // The whole-second target can land on another key frame than the last one at or before the
    // exact target: a group early (from 0.8 s to 24.13 s it asks for 23 s), or past the target
    // on a seek back (from 8.2 s to 3.3 s it asks for 4 s). The exact target, in the window's
    // microseconds, when the video stream's index shows the two on different key frames; none
    // when they share one, or the demuxer keeps no index (MPEG-TS).
    static std::optional<int64_t> nearerKeyFrameTarget(AVFormatContext* context, double exactSeconds,
                                                       const TimeSeekWindow& window);

    // Enables a stream the user chose; true when the selection changed. With `seekThere` a
    // seek to the current time follows, so that the new stream plays from there; without, the
    // caller makes that seek.
    bool select(const std::shared_ptr<StreamType>& stream, bool seekThere = true);

    // AudioVideoRenderSourceDelegate.
    std::shared_ptr<VideoFrame> getVideoOutputRender(bool force) override;
    uint64_t videoFlushCount() const override;
    std::shared_ptr<VideoFrame> getVideoOutputRender(bool force, uint64_t& flushCount) override;
    std::shared_ptr<AudioFrame> getAudioOutputRender() override;
    void setAudio(CMTime time, int64_t position) override;
    void setVideo(CMTime time, int64_t position) override;
    // Every stream's timestamps jump from about `from` to about `to` (a gap read so far).
    bool skipsGap(double from, double to) const override;

    // PlayerTrackDelegate.
    void trackDidFinish(PlayerItemTrackProtocol& track) override;
    // A stream whose decoder cannot be set up or has failed for good is dropped: the other one
    // plays on (video without audio runs on its own clock, as a file without audio does). The
    // item fails with the error only when no audio or video is left.
    void trackDidFail(PlayerItemTrackProtocol& track, const NSError& error) override;
    // The first picture of the first playback brings the buffering check forward, which shows
    // it (the engine reads it while the start is not yet playable); later frames do so once the
    // tracks are playable.
    void trackDidDecodeFrame(PlayerItemTrackProtocol& track) override;
    // Wakes a reader held back for a start or a seek (see tookFromTracks).
    void trackDidTakePacket(PlayerItemTrackProtocol& track) override;

    const URL& url() const { return url_; }
    const std::shared_ptr<KZOptions>& options() const { return options_; }
    KZPlayerItemState state() const { return state_.load(); }
    // The audio track has handed out its last frame (false again at the next open; at a loop
    // it is whether the item has no audio).
    bool isAudioStalled() const { return isAudioStalled_.load(); }
    std::optional<NSError> error() const;
    std::weak_ptr<KZPlayerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<KZPlayerDelegate> delegate);
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer() const;
    void setSynchronizer(std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer);
    const std::shared_ptr<DynamicInfo>& dynamicInfo();

    double estimatedFileSize() const { return estimatedFileSize_.load(); }
    bool possibleISO() const { return possibleISO_.load(); }
    ColorRange colorRange() const { return colorRange_.load(); }
    float refreshRate() const { return refreshRate_.load(); }
    CMTime startTime() const;
    CMTimeRange timeRange() const;
    // False only when the opened input's format context says it cannot seek (AVFMTCTX_UNSEEKABLE).
    bool seekable() const;
    KZClock audioClock() const;
    KZClock videoClock() const;

    // Set by the opening; read after itemDidOpen.
    std::vector<std::shared_ptr<KZMediaStream>> streams() const;
    std::vector<std::shared_ptr<PlayerItemTrackProtocol>> selectedStreamTracks() const;
    std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>> videoTrack() const;
    std::shared_ptr<AsynchronizedPlayerTrack<AudioFrame>> audioTrack() const;

    // The buffering state of the tracks now (what the next check would build).
    BufferingState bufferingState() const;
    // One buffering check, as the timer runs it.
    void checkBufferingState();
    // Blocks until every queued open, read and close operation has ended (tests, teardown).
    void waitUntilIdle();

private:
    void setState(KZPlayerItemState state);
    void queueOperation(const std::string& suffix, std::function<void(KZPlayerItem&)> job);
    std::shared_ptr<Timer> bufferingTimer();
    void stopBufferingTimer();
    // Closes the item; at the end only while the end still stands. False when nothing closed.
    bool close(bool atTheEnd);
    // Called as packets and frames arrive: brings the buffering check forward to now when a
    // start or a seek waits to become playable and the tracks now are.
    void checkBufferingSoonIfPlayable();
    // Brings the buffering check forward to now while a start or a seek is under way and
    // reading has begun; true when a check is due now (also one brought forward before).
    bool checkBufferingSoon();
    // A packet went to a decoder or a frame to an output (any thread): a track may have fallen
    // under what a start or a seek waits for, so a reader held back for one looks again.
    void tookFromTracks();

    void openThread();
    void fail(NSError error);
    void releaseContext();
    void createCodec(AVFormatContext* context);
    void readChapters(AVFormatContext* context);

    void readThread();
    void handleStartPlaybackPosition();
    // An input that cannot seek (its IO object says so) has played past `time` already.
    bool cannotGoBackTo(double time) const;
    void reading();
    // Hands a packet read from the input to the track of its stream (or drops it).
    void route(const std::shared_ptr<KZPacket>& packet);
    // Notes a forward jump of the packet's stream and takes out of its timestamps the jumps
    // that leave the item's timeline (read thread).
    void followTimeline(AVPacket& core, const KZMediaStream& stream);
    // A stream jumped from `from` to `to` (seconds of the container's clock).
    void noteGap(int streamIndex, double from, double to);
    void seeking();
    std::vector<std::shared_ptr<KZPacket>> landAtOrBefore(double target, double startTime,
                                                          const TimeSeekWindow& window, int flags);
    enum class Landing { atOrBefore, after, unknown };
    // Reads on from where a time seek landed until the video shows whether decoding can start
    // at or before `target` (seconds from the start); the packets read are kept in `read`.
    Landing readLanding(double target, std::vector<std::shared_ptr<KZPacket>>& read);
    bool seekInPacketCache(double time);
    void completeSeek(std::function<void(bool)> handler, bool finished);
    std::function<void(bool)> takeSeekHandler();
    void resumeReading();
    void waitWhilePaused();
    void waitWhileFarAhead();
    void closeThread();
    bool isPlayable(const CapacityProtocol& track, bool video, bool audio) const;

    static int interruptCallback(void* opaque);
    // True when the input has delivered nothing for the options' stall limit during one
    // blocking FFmpeg call (through an IO object that reads ahead: while the call waits on its
    // network, since that server last sent); stalled_ then stays set until the next open, every
    // interrupt check says so, and it tells the errors that follow.
    bool stalledTooLong();
    // Marks a blocking FFmpeg call of the item's queue (open, stream info, read, seek): the
    // stall limit counts from its start and from every byte the input delivers during it.
    class BlockingCall {
    public:
        BlockingCall(KZPlayerItem& item, AVFormatContext* context);
        ~BlockingCall();

    private:
        KZPlayerItem& item_;
    };
    static int ioOpen(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                      AVDictionary** options);
    static int ioClose(AVFormatContext* context, AVIOContext* pb);

    const URL url_;
    const std::shared_ptr<KZOptions> options_;

    // Condition of the paused reader and of a looping reader waiting for the playing pass to
    // end; also orders the start of reading against early seeks.
    std::mutex conditionMutex_;
    std::condition_variable condition_;

    mutable std::mutex contextMutex_;
    AVFormatContext* fmtCtx_ = nullptr;
    std::shared_ptr<AbstractAVIO> customIOBuffer_;
    // What FFmpeg reads a credentialed input through, until the input is closed.
    std::shared_ptr<MediaRelay> relay_;
    std::vector<PacketBufferWrapper> buffers_;
    int (*ioOpenCb_)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
    int (*ioCloseCb_)(AVFormatContext*, AVIOContext*) = nullptr;
    // The video filter this item added to the shared options at its last open.
    std::optional<std::string> addedVideoFilter_;

    std::shared_ptr<OperationQueue> operationQueue_;
    std::shared_ptr<BlockOperation> openOperation_, readOperation_, closeOperation_;
    std::mutex operationsMutex_;
    // Held while shutdown() closes and queues the close, while prepareToPlay() opens again, and
    // while the close decides whether to cancel what is queued: a reopen (a seek as the last
    // pictures play) never falls between those steps.
    std::mutex reopenMutex_;

    mutable std::mutex valuesMutex_;
    KZClock audioClock_, videoClock_;
    std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer_;
    CMTime startTime_ = CMTime::zero();
    CMTimeRange timeRange_;
    std::vector<Chapter> chapters_;
    CGSize naturalSize_{0, 0};
    std::vector<std::shared_ptr<KZMediaStream>> streams_;
    std::vector<std::shared_ptr<PlayerItemTrackProtocol>> selectedStreamTracks_;
    std::vector<std::shared_ptr<CapacityProtocol>> videoAudioTracks_;
    std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>> videoStreams_;
    std::shared_ptr<AsynchronizedPlayerTrack<AudioFrame>> audioStreams_;
    // Added to the video track's drop count: it grows past the last track's at every opening.
    uint64_t videoFlushBase_ = 0;
    std::optional<NSError> error_;
    // The input failed while reading: reported once the tracks have played what was read.
    std::optional<NSError> readingError_;
    // Read by the open before reading began; used and emptied on the operation queue.
    std::deque<std::shared_ptr<KZPacket>> firstPackets_;
    std::weak_ptr<KZPlayerDelegate> delegate_;
    std::function<void(bool)> seekingCompletionHandler_;

    std::atomic<KZPlayerItemState> state_{KZPlayerItemState::idle};
    std::atomic<double> duration_{0};
    std::atomic<double> estimatedFileSize_{0};
    std::atomic<bool> possibleISO_{false};
    std::atomic<ColorRange> colorRange_{ColorRange::sdr};
    std::atomic<float> refreshRate_{0};
    std::atomic<int64_t> fileSize_{0};
    std::atomic<bool> isFirstPlayback_{true};
    std::atomic<bool> isSeek_{false};
    // Until then a seek that is not yet playable reports nothing (its tracks were just emptied).
    std::atomic<double> seekQuietUntil_{0};
    // How far the heap release has heard of this item: opened, started, closing.
    enum class HeapUse { opened, started, closing };
    std::atomic<HeapUse> heapUse_{HeapUse::opened};
    void heapReleaseClosing();
    // The buffering check has been brought forward and has not run since.
    std::atomic<bool> bufferingCheckDue_{false};
    // The first playback's first picture has brought the check forward (decode thread).
    std::atomic<bool> firstPictureChecked_{false};
    // Packets and frames taken from the tracks, and whether the reader, held back for a start
    // or a seek, waits for the next (see waitWhileFarAhead).
    std::atomic<uint64_t> takenFromTracks_{0};
    std::atomic<bool> readerWaitsOnTracks_{false};
    std::atomic<bool> isAudioStalled_{false};
    // The tracks handed out their last frames while a seek was under way.
    std::atomic<bool> endWhileSeeking_{false};
    std::atomic<double> seekTime_{0};
    // The stall watchdog. The interrupt callback runs on the item's queue and on the threads
    // of a read-ahead IO object: the context and byte count are read on the item's queue only.
    std::atomic<bool> inBlockingCall_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<int64_t> lastDelivery_{0};  // steady-clock nanoseconds
    std::atomic<std::thread::id> blockingThread_{};
    AVFormatContext* blockingContext_ = nullptr;  // item's queue only
    // The custom IO object while the context reads through it (it outlives its threads).
    std::atomic<const AbstractAVIO*> watchedIO_{nullptr};
    int64_t deliveredBytes_ = 0;                  // item's queue only
    // A seek that came before reading started; carried out when it starts.
    bool pendingSeek_ = false; // under conditionMutex_
    // The latest media time read of the video and audio, from the item's start (read thread;
    // restarts with every seek).
    std::atomic<double> readUpTo_{0};
    // Forward jumps of the timestamps (read thread, seconds from the item's start). A shift is
    // taken out of the timestamps from `rawFrom` on; one guessed at a seek's landing is
    // `estimated` until reading reaches it from before.
    struct TimelineShift {
        double rawFrom = 0;
        double seconds = 0;
        bool estimated = false;
    };
    std::vector<TimelineShift> timelineShifts_;
    double jumpBound_ = 10;
    // The end of each stream's last packet read, and its time before any shift.
    struct ReadEnd {
        double end = 0;
        double raw = 0;
    };
    std::map<int, ReadEnd> readEnds_;
    std::map<int, std::pair<double, double>> pendingGaps_;
    std::optional<double> jumpReference_; // after a seek: its target
    // Gaps every stream skips, in seconds of the container's clock; under valuesMutex_.
    std::vector<std::pair<double, double>> timelineGaps_;
    // Whether any picture or sound packet was read since the input opened.
    std::atomic<bool> readMediaPacket_{false};
    bool readLoopRunning_ = false; // a read loop is queued or running; under conditionMutex_
    bool readAheadEnded_ = false; // the IO object's read-ahead step ended; under conditionMutex_

    // Orders the end reports of the two outputs' threads (recursive: the report may pull).
    std::recursive_mutex endMutex_;
    std::mutex timerMutex_;
    std::shared_ptr<Timer> adaptiveBufferingTimer_;
    std::shared_ptr<DynamicInfo> dynamicInfo_;
    std::once_flag dynamicInfoOnce_;
};
