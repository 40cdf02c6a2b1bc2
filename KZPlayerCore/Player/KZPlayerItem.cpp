// The demuxer item: opening and stream choice, then reading, buffering and seeking.

#include "KZPlayerCore/Player/KZPlayerItem.h"

#include "KZPlayerCore/Core/AVDictionaryConversion.h"
#include "KZPlayerCore/Core/AVError.h"
#include "KZPlayerCore/Core/CurrentLanguage.h"
#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Core/PlayerHeapRelease.h"
#include "KZPlayerCore/Core/SystemProxy.h"
#include "KZPlayerCore/Core/URLHelpers.h"
#include "KZPlayerCore/Decode/AsynchronizedPlayerTrack.h"
#include "KZPlayerCore/Decode/AudioFrame.h"
#include "KZPlayerCore/Decode/CMVideoFormatContext.h"
#include "KZPlayerCore/Decode/PictureBufferPool.h"
#include "KZPlayerCore/IO/AbstractAVIO.h"
#include "KZPlayerCore/IO/CredentialHandoff.h"
#include "KZPlayerCore/IO/PreLoadProtocol.h"
#include "KZPlayerCore/Output/FormatDescriptionProperties.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Player/HeaderStreamInfo.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/SubtitleFrame.h"
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"
#include "Platform/CoreMedia/PageBlockCache.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Dispatch/Thread.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/MediaRelay.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

constexpr size_t kReadStackSize = 0x200000;

// Packets a track keeps queued while a start reads no further than it needs: more than any
// decoder holds back (16 frame threads and 16 reordered frames).
constexpr int64_t kStartPacketsAhead = 64;
constexpr double kFarFuture = 1e9;
constexpr double kBufferingInterval = 0.05;
// A stream's timestamps going forward by more than this between two packets is a jump (a
// recording resumed after a signal loss, a playlist's discontinuity), not a pause in it.
constexpr double kDiscontinuityJump = 3;
constexpr double kForwardJump = 10;
// A jump that lands this far past the item's duration leaves the timeline the duration
// measures (an HLS playlist's times run on while its timestamps jump).
constexpr double kPastTheEnd = 1;
// How near a gap's ends a question about it may be (frames and packets of one moment differ).
constexpr double kGapTolerance = 1;
// Core Media's infinity flags, for the unbounded time range of media without a duration.
constexpr uint32_t kPositiveInfinity = 4;
constexpr uint32_t kNegativeInfinity = 8;

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The shortest text that reads back to the same double, always with a fraction.
std::string shortest(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    std::string s(text, end);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void runOnMain(std::function<void()> block) { DispatchQueue::main()->async(std::move(block)); }

// Matroska's and MP4's headers give the end of their timeline, which begins at 0, rather than
// the media's length: a clip cut from a longer recording, its first frame at 3 s, plays 3 s
// less than that figure.
bool headerLengthRunsFromZero(const AVFormatContext* context) {
    const char* name = context->iformat ? context->iformat->name : nullptr;
    return name &&
           (std::strcmp(name, "matroska,webm") == 0 || std::strcmp(name, "mov,mp4,m4a,3gp,3g2,mj2") == 0);
}

}  // namespace

std::string BufferingState::description() const {
    return "BufferingState(loadedTime: " + shortest(loadedTime) + ",maxLoadedTime: " + shortest(maxLoadedTime) +
           ", progress: " + shortest(progress) + ", packetCount: " + std::to_string(packetCount) +
           ", frameCount: " + std::to_string(frameCount) + ", isEndOfFile: " + boolText(isEndOfFile) +
           ", isPlayable: " + boolText(isPlayable) + ", isFirstFrame: " + boolText(isFirstFrame) +
           ", isSeek: " + boolText(isSeek) + ")";
}

std::string description(KZPlayerItemState state) {
    static const char* names[] = {"idle", "opening", "opened", "read", "seeking",
                                  "paused", "finished", "closed", "failed"};
    return names[static_cast<int>(state)];
}

// MARK: - Creation

std::shared_ptr<KZPlayerItem> KZPlayerItem::make(URL url, std::shared_ptr<KZOptions> options) {
    auto item = std::make_shared<KZPlayerItem>(PrivateKey(), std::move(url), std::move(options));
    item->bufferingTimer();
    return item;
}

KZPlayerItem::KZPlayerItem(PrivateKey, URL url, std::shared_ptr<KZOptions> options)
    : url_(std::move(url)), options_(std::move(options)),
      operationQueue_(OperationQueue::make("com.kzplayer.operationQueue")),
      synchronizer_(AVSampleBufferRenderSynchronizer::make()) {
    PlayerHeapRelease::itemOpened();
    operationQueue_->setMaxConcurrentOperationCount(1);
    operationQueue_->setQualityOfService(QualityOfService::userInitiated);
    operationQueue_->setThreadStackSize(kReadStackSize);
    av_log_set_level(AV_LOG_WARNING);
}

KZPlayerItem::~KZPlayerItem() {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(timerMutex_);
        timer = std::move(adaptiveBufferingTimer_);
    }
    if (timer) timer->invalidate();
    // Operations hold the item weakly or strongly; when the last reference goes the queue is
    // idle or only holds operations that find the item gone. What is still open is released.
    for (auto& track : selectedStreamTracks_)
        track->shutdown();
    releaseContext();
    heapReleaseClosing();
    PlayerHeapRelease::itemClosed();
}

void KZPlayerItem::heapReleaseClosing() {
    auto was = heapUse_.exchange(HeapUse::closing);
    if (was != HeapUse::closing) PlayerHeapRelease::itemClosing(was == HeapUse::started);
}

std::shared_ptr<Timer> KZPlayerItem::bufferingTimer() {
    std::lock_guard lock(timerMutex_);
    if (!adaptiveBufferingTimer_ || !adaptiveBufferingTimer_->isValid()) {
        std::weak_ptr<KZPlayerItem> weak = weak_from_this();
        adaptiveBufferingTimer_ =
            Timer::scheduledTimer(kBufferingInterval, true, [weak](const std::shared_ptr<Timer>&) {
                if (auto self = weak.lock()) self->checkBufferingState();
            });
        adaptiveBufferingTimer_->setFireDate(Clock::currentTime() + kFarFuture);
    }
    return adaptiveBufferingTimer_;
}

void KZPlayerItem::stopBufferingTimer() {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(timerMutex_);
        timer = adaptiveBufferingTimer_;
    }
    if (timer) timer->setFireDate(Clock::currentTime() + kFarFuture);
}

// The timer's tick would leave a start or a seek that is already playable waiting up to a
// whole interval (and the outputs with it).
void KZPlayerItem::checkBufferingSoonIfPlayable() {
    if (!isFirstPlayback_ && !isSeek_) return;
    if (bufferingCheckDue_.load() || !bufferingState().isPlayable) return;
    checkBufferingSoon();
}

bool KZPlayerItem::checkBufferingSoon() {
    if (!isFirstPlayback_ && !isSeek_) return false;
    // The timer runs from the start of reading on; reading may already have reached the end.
    auto current = state();
    if (current != KZPlayerItemState::read && current != KZPlayerItemState::paused &&
        current != KZPlayerItemState::finished)
        return false;
    if (bufferingCheckDue_.exchange(true)) return true;
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(timerMutex_);
        timer = adaptiveBufferingTimer_;
    }
    if (timer) timer->setFireDate(Clock::currentTime());
    return true;
}

void KZPlayerItem::trackDidDecodeFrame(PlayerItemTrackProtocol& track) {
    // Left to the check that finds the start playable, the first picture waited for the frames
    // after it and for the rest of the forward buffer to be read.
    if (track.mediaType() == AVMEDIA_TYPE_VIDEO && isFirstPlayback_.load() && !firstPictureChecked_.load()) {
        if (checkBufferingSoon()) firstPictureChecked_ = true;
        return;
    }
    checkBufferingSoonIfPlayable();
}

void KZPlayerItem::trackDidTakePacket(PlayerItemTrackProtocol&) { tookFromTracks(); }

void KZPlayerItem::tookFromTracks() {
    takenFromTracks_.fetch_add(1);
    if (!readerWaitsOnTracks_.load()) return;
    // Through the reader's lock: the reader holds it from its look at the count to its wait.
    { std::lock_guard lock(conditionMutex_); }
    condition_.notify_all();
}

void KZPlayerItem::setState(KZPlayerItemState state) {
    state_.store(state);
    switch (state) {
    case KZPlayerItemState::opened:
        if (auto d = delegate().lock()) d->itemDidOpen();
        break;
    case KZPlayerItemState::read:
        bufferingTimer()->setFireDate(Clock::currentTime());
        break;
    case KZPlayerItemState::closed: {
        std::shared_ptr<Timer> timer;
        {
            std::lock_guard lock(timerMutex_);
            timer = std::move(adaptiveBufferingTimer_);
        }
        if (timer) timer->invalidate();
        break;
    }
    case KZPlayerItemState::failed: {
        if (!delegate().expired()) {
            std::weak_ptr<KZPlayerItem> weak = weak_from_this();
            runOnMain([weak] {
                auto self = weak.lock();
                if (!self) return;
                auto d = self->delegate().lock();
                if (!d) return;
                d->itemDidFail(self->error().value_or(kzError(KZErrorCode::unknown)));
            });
        }
        stopBufferingTimer();
        break;
    }
    default:
        break;
    }
}

void KZPlayerItem::queueOperation(const std::string& suffix, std::function<void(KZPlayerItem&)> job) {
    std::weak_ptr<KZPlayerItem> weak = weak_from_this();
    std::string name = operationQueue_->name() + suffix;
    auto operation = BlockOperation::make([weak, name, job = std::move(job)] {
        auto self = weak.lock();
        if (!self) return;
        Thread::setCurrentName(name);
        job(*self);
    });
    operation->setQueuePriority(OperationQueuePriority::veryHigh);
    operation->setQualityOfService(QualityOfService::userInteractive);
    {
        std::lock_guard lock(operationsMutex_);
        if (closeOperation_ && !closeOperation_->isFinished()) operation->addDependency(closeOperation_);
        (suffix == ".open" ? openOperation_ : readOperation_) = operation;
    }
    operationQueue_->addOperation(operation);
}

// MARK: - Values

CGSize KZPlayerItem::naturalSize() const {
    std::lock_guard lock(valuesMutex_);
    return naturalSize_;
}
std::vector<Chapter> KZPlayerItem::chapters() const {
    std::lock_guard lock(valuesMutex_);
    return chapters_;
}
CMTime KZPlayerItem::startTime() const {
    std::lock_guard lock(valuesMutex_);
    return startTime_;
}
CMTimeRange KZPlayerItem::timeRange() const {
    std::lock_guard lock(valuesMutex_);
    return timeRange_;
}
KZClock KZPlayerItem::audioClock() const {
    std::lock_guard lock(valuesMutex_);
    return audioClock_;
}
KZClock KZPlayerItem::videoClock() const {
    std::lock_guard lock(valuesMutex_);
    return videoClock_;
}
std::optional<NSError> KZPlayerItem::error() const {
    std::lock_guard lock(valuesMutex_);
    return error_;
}
std::weak_ptr<KZPlayerDelegate> KZPlayerItem::delegate() const {
    std::lock_guard lock(valuesMutex_);
    return delegate_;
}
void KZPlayerItem::setDelegate(std::weak_ptr<KZPlayerDelegate> delegate) {
    std::lock_guard lock(valuesMutex_);
    delegate_ = std::move(delegate);
}
std::shared_ptr<AVSampleBufferRenderSynchronizer> KZPlayerItem::synchronizer() const {
    std::lock_guard lock(valuesMutex_);
    return synchronizer_;
}
void KZPlayerItem::setSynchronizer(std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer) {
    std::lock_guard lock(valuesMutex_);
    synchronizer_ = std::move(synchronizer);
}
std::vector<std::shared_ptr<KZMediaStream>> KZPlayerItem::streams() const {
    std::lock_guard lock(valuesMutex_);
    return streams_;
}
std::vector<std::shared_ptr<PlayerItemTrackProtocol>> KZPlayerItem::selectedStreamTracks() const {
    std::lock_guard lock(valuesMutex_);
    return selectedStreamTracks_;
}
std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>> KZPlayerItem::videoTrack() const {
    std::lock_guard lock(valuesMutex_);
    return videoStreams_;
}
std::shared_ptr<AsynchronizedPlayerTrack<AudioFrame>> KZPlayerItem::audioTrack() const {
    std::lock_guard lock(valuesMutex_);
    return audioStreams_;
}

double KZPlayerItem::currentPlaybackTime() const {
    if (state() == KZPlayerItemState::seeking) return seekTime_.load();
    auto sync = synchronizer();
    return sync->currentTime().seconds() - startTime().seconds();
}

void KZPlayerItem::setCurrentPlaybackTime(double seconds) {
    auto sync = synchronizer();
    double target = seconds + startTime().seconds();
    sync->setRate(sync->rate(), CMTime::make(static_cast<int64_t>(target * 1000000), 1000000));
}

const std::shared_ptr<DynamicInfo>& KZPlayerItem::dynamicInfo() {
    std::call_once(dynamicInfoOnce_, [this] {
        std::weak_ptr<KZPlayerItem> weak = weak_from_this();
        // The format context is read under contextMutex_: the close operation frees it under the
        // same lock, so a read from the main thread never meets a freed context.
        dynamicInfo_ = std::make_shared<DynamicInfo>(
            [weak]() -> std::map<std::string, std::string> {
                auto self = weak.lock();
                if (!self) return {};
                std::lock_guard lock(self->contextMutex_);
                return self->fmtCtx_ ? avDictionaryToDictionary(self->fmtCtx_->metadata)
                                     : std::map<std::string, std::string>{};
            },
            [weak]() -> int64_t {
                auto self = weak.lock();
                if (!self) return 0;
                std::lock_guard lock(self->contextMutex_);
                return self->fmtCtx_ && self->fmtCtx_->pb ? self->fmtCtx_->pb->bytes_read : 0;
            },
            [weak]() -> int {
                auto self = weak.lock();
                auto track = self ? self->audioTrack() : nullptr;
                return track ? static_cast<int>(track->bitrate() * 8) : 0;
            },
            [weak]() -> int {
                auto self = weak.lock();
                auto track = self ? self->videoTrack() : nullptr;
                return track ? static_cast<int>(track->bitrate() * 8) : 0;
            });
    });
    return dynamicInfo_;
}

// MARK: - Opening

void KZPlayerItem::prepareToPlay() {
    std::lock_guard reopen(reopenMutex_);
    setState(KZPlayerItemState::opening);
    queueOperation(".open", [](KZPlayerItem& item) { item.openThread(); });
}

int KZPlayerItem::interruptCallback(void* opaque) {
    if (!opaque) return 0;
    auto* item = static_cast<KZPlayerItem*>(opaque);
    switch (item->state()) {
    case KZPlayerItemState::finished:
    case KZPlayerItemState::closed:
    case KZPlayerItemState::failed:
        return 1;
    default:
        // After the first stall every call is interrupted: FFmpeg's reconnects would each wait
        // out another stall limit before the error reached the player.
        if (item->stalled_.load()) return 1;
        return item->stalledTooLong() ? 1 : 0;
    }
}

namespace {
int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

KZPlayerItem::BlockingCall::BlockingCall(KZPlayerItem& item, AVFormatContext* context) : item_(item) {
    item.blockingContext_ = context;
    item.deliveredBytes_ = context && context->pb ? context->pb->bytes_read : 0;
    item.blockingThread_.store(std::this_thread::get_id());
    item.lastDelivery_.store(steadyNow());
    item.inBlockingCall_.store(true);
}

KZPlayerItem::BlockingCall::~BlockingCall() {
    item_.inBlockingCall_.store(false);
    item_.blockingContext_ = nullptr;
}

bool KZPlayerItem::stalledTooLong() {
    // Outside a blocking call nothing is asked of the input (reading paused, a read-ahead
    // thread filling its cache): no stall is counted then.
    if (!inBlockingCall_.load()) return false;
    if (std::this_thread::get_id() == blockingThread_.load()) {
        AVFormatContext* context = blockingContext_;
        int64_t bytes = context && context->pb ? context->pb->bytes_read : 0;
        if (bytes < deliveredBytes_ || bytes - deliveredBytes_ >= kLeastProgressBytes) {
            deliveredBytes_ = bytes;
            lastDelivery_.store(steadyNow());
            return false;
        }
    }
    double limit = options_->stallTimeLimit.get();
    if (!(limit > 0)) return false;
    // An IO object that reads ahead times the server's silence itself: the read waiting now
    // began only once what it held had played, long after the server stopped.
    const AbstractAVIO* io = watchedIO_.load();
    if (std::optional<double> silence = io ? io->networkSilence() : std::nullopt) {
        if (*silence < limit) return false;
    } else if (steadyNow() - lastDelivery_.load() < static_cast<int64_t>(limit * 1e9)) {
        return false;
    }
    // The first stall ends the open or the playback with its error (any thread may see it
    // first): from then on every interrupt check says so, and the calls that were waiting
    // end; reading and opening map their errors to the stall.
    if (!stalled_.exchange(true))
        KZLogger::error("The input delivered nothing for " + shortest(limit) + " s: giving up");
    return true;
}

int KZPlayerItem::ioOpen(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                         AVDictionary** options) {
    if (!context || !url || !context->opaque) return -1;
    auto* item = static_cast<KZPlayerItem*>(context->opaque);
    if (!item->ioOpenCb_) return -1;
    int result = item->ioOpenCb_(context, pb, url, flags, options);
    if (result >= 0) {
        std::lock_guard lock(item->contextMutex_);
        item->buffers_.emplace_back(*pb);
    }
    return result;
}

int KZPlayerItem::ioClose(AVFormatContext* context, AVIOContext* pb) {
    if (!context || !context->opaque) return -1;
    auto* item = static_cast<KZPlayerItem*>(context->opaque);
    {
        std::lock_guard lock(item->contextMutex_);
        auto& buffers = item->buffers_;
        auto it = std::find_if(buffers.begin(), buffers.end(),
                               [pb](const PacketBufferWrapper& w) { return w.packetBuffer == pb; });
        if (it != buffers.end()) {
            PacketBufferWrapper removed = *it;
            buffers.erase(it);
            if (!buffers.empty()) buffers.front().add += removed.bytesRead();
        }
    }
    return item->ioCloseCb_ ? item->ioCloseCb_(context, pb) : -1;
}

// Closes the format context and, with an IO object, the IO object and the FFmpeg IO contexts
// built over it. Every re-open and the close operation go through here, so an IO object never
// outlives the context that read through it (its read-ahead would keep running).
void KZPlayerItem::releaseContext() {
    // Dropped last: the input read through it until it closed.
    std::shared_ptr<MediaRelay> relay;
    std::shared_ptr<AbstractAVIO> io;
    std::vector<PacketBufferWrapper> buffers;
    {
        std::lock_guard lock(contextMutex_);
        if (fmtCtx_) fmtCtx_->interrupt_callback = AVIOInterruptCB{nullptr, nullptr};
    }
    // The streams outlive the context (the engine and the app keep them): they let go of their
    // FFmpeg streams first.
    for (auto& stream : streams())
        stream->releaseCoreStream();
    // avformat_close_input calls the io_close2 hook, which takes contextMutex_ itself.
    AVFormatContext* context = nullptr;
    {
        std::lock_guard lock(contextMutex_);
        context = fmtCtx_;
        fmtCtx_ = nullptr;
    }
    firstPackets_.clear();
    if (context) avformat_close_input(&context);
    {
        std::lock_guard lock(contextMutex_);
        watchedIO_ = nullptr;
        io = std::move(customIOBuffer_);
        buffers = std::move(buffers_);
        buffers_.clear();
        relay = std::move(relay_);
    }
    if (io) {
        io->close();
        for (auto& wrapper : buffers) {
            if (!wrapper.packetBuffer) continue;
            if (wrapper.packetBuffer->buffer) av_freep(&wrapper.packetBuffer->buffer);
            avio_context_free(&wrapper.packetBuffer);
        }
    }
}

void KZPlayerItem::fail(NSError error) {
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(conditionMutex_);
        {
            std::lock_guard values(valuesMutex_);
            error_ = std::move(error);
        }
        pendingSeek_ = false;
        handler = takeSeekHandler();
        // A failure seen while closing (an open or read interrupted by the shutdown) leaves
        // the item closed: its close operation cancels what is still queued.
        if (state() != KZPlayerItemState::closed) setState(KZPlayerItemState::failed);
        // A paused reader, or one waiting for a loop pass to end, ends too.
        condition_.notify_all();
    }
    completeSeek(std::move(handler), false);
}

namespace {
// A stream whose codec the analysis identified.
bool hasKnownStream(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE) return true;
    return false;
}
}  // namespace

void KZPlayerItem::openThread() {
    releaseContext();
    // Behind the relay, an origin that cannot be reached or that broke off shows to FFmpeg as
    // the relay's 502 or a cut answer: a failed read of the source, not a file that cannot open.
    const uint64_t originFailures = MediaRelay::originFailureCount(url_.absoluteString());
    auto openFailure = [&](KZErrorCode code, int result) {
        if (MediaRelay::originFailureCount(url_.absoluteString()) > originFailures)
            code = KZErrorCode::demuxingFailed;
        return kzError(code, result);
    };
    stalled_ = false;
    isAudioStalled_ = false;
    {
        std::lock_guard lock(valuesMutex_);
        readingError_.reset();
    }

    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        fail(kzError(KZErrorCode::formatCreationFailed));
        return;
    }
    context->interrupt_callback = AVIOInterruptCB{&KZPlayerItem::interruptCallback, this};

    OptionDictionary formatOptions = options_->avFmtCtxOptions.get();
    SystemProxy::apply(formatOptions);

    if (auto it = formatOptions.find("fileName"); it != formatOptions.end())
        if (auto* name = std::get_if<std::string>(&it->second.value))
            if (lowercased(*name).ends_with(".iso")) possibleISO_ = true;
    if (isPossibleISO(url_) || possibleISO_) {
        possibleISO_ = true;
        options_->enableDiskCache.set(false);
    }

    auto io = options_->process(url_, context->interrupt_callback);
    if (io) {
        KZLogger::info("Enabled custom IO");
        int size = io->bufferSize();
        auto* buffer = static_cast<unsigned char*>(av_malloc(size));
        AVIOContext* pb = buffer ? avio_alloc_context(buffer, size, 0, io.get(), &AbstractAVIO::readPacket,
                                                      &AbstractAVIO::writePacket, &AbstractAVIO::seek)
                                 : nullptr;
        if (!pb) {
            av_free(buffer);
            io->close();
            avformat_free_context(context);
            fail(kzError(KZErrorCode::customIOCreate));
            return;
        }
        // Demuxers read forward instead of seeking (an MP4 does not skip its media data to look
        // past it), and no seek back is tried.
        if (!io->isSeekable()) pb->seekable = 0;
        context->pb = pb;
        std::lock_guard lock(contextMutex_);
        customIOBuffer_ = io;
        watchedIO_ = io.get();
        buffers_.emplace_back(pb);
    }

    context->opaque = this;
    ioOpenCb_ = context->io_open;
    context->io_open = &KZPlayerItem::ioOpen;
    ioCloseCb_ = context->io_close2;
    context->io_close2 = &KZPlayerItem::ioClose;

    options_->timeMetrics.modify([](KZOptions::TimeMetrics& m) { m.openningInputTime = Clock::currentTime(); });

    // Our own IO made its handoff when it opened; FFmpeg's reader gets the relay's address here.
    FormatInput input =
        io ? FormatInput{url_, {}, nullptr, {}} : credentialHandoff(url_, std::move(formatOptions));
    if (!input.error.empty()) {
        avformat_free_context(context);
        fail(kzError(KZErrorCode::formatCreationFailed, AVERROR(EACCES)));
        return;
    }
    {
        std::lock_guard lock(contextMutex_);
        relay_ = input.relay;
    }
    int result;
    {
        BlockingCall call(*this, context);
        if (io) {
            result = avformat_open_input(&context, nullptr, nullptr, nullptr);
        } else {
            AVDictionary* dictionary = nullptr;
            addToAVDictionary(&dictionary, input.options);
            std::string location = input.url.isFileURL() ? input.url.path() : input.url.absoluteString();
            if (possibleISO_) location = "bluray:" + location;
            result = avformat_open_input(&context, location.c_str(), nullptr, &dictionary);
            av_dict_free(&dictionary);
        }
    }
    // On failure FFmpeg has freed the context (an IO context built over our object stays ours).
    if (result != 0) {
        // An empty input is a failure to open, reported once; it is not a media played to its end.
        fail(openFailure(KZErrorCode::formatCreationFailed, stalled_ ? AVERROR(ETIMEDOUT) : result));
        return;
    }
    {
        std::lock_guard lock(contextMutex_);
        fmtCtx_ = context;
    }
    const int64_t headerDuration = context->duration;

    options_->timeMetrics.modify([](KZOptions::TimeMetrics& m) { m.openedInputTime = Clock::currentTime(); });
    context->flags |= AVFMT_FLAG_GENPTS;
    if (options_->disableDemuxerBuffer.get()) context->flags |= AVFMT_FLAG_NOBUFFER;
    context->max_analyze_duration = options_->maxAnalyzeDuration.get();
    HeaderStreamInfo::Result info;
    {
        BlockingCall call(*this, context);
        info = HeaderStreamInfo::find(context);
    }
    result = info.status;
    firstPackets_ = std::move(info.firstPackets);
    if (!info.analyzed) KZLogger::debug("Stream parameters taken from the container's header");
    // A stall during the analysis ends the open unless FFmpeg found the streams from what had
    // arrived: then what was read plays, and reading meets the stall at once (every interrupt
    // check says so from now on).
    if (stalled_ && (result < 0 || !hasKnownStream(context))) result = AVERROR(ETIMEDOUT);
    if (result < 0) {
        {
            std::lock_guard lock(contextMutex_);
            fmtCtx_ = nullptr;
        }
        avformat_close_input(&context);
        fail(openFailure(KZErrorCode::formatFindStreamInfo, result));
        return;
    }
    if (context->pb) context->pb->eof_reached = 0;
    options_->timeMetrics.modify([](KZOptions::TimeMetrics& m) { m.foundStreamInfoTime = Clock::currentTime(); });

    CMTime start = CMTime::zero();
    if (context->start_time != AV_NOPTS_VALUE) {
        start = CMTime::make(context->start_time, 1000000);
        if (context->start_time != 0)
            KZLogger::debug("FmtCtx has NoneZero startTime: " + std::to_string(start.value) + " / " +
                            std::to_string(start.timescale));
    }
    int64_t length = context->duration;
    // Positions count from the first frame, and so does the length.
    if (headerLengthRunsFromZero(context) && length == headerDuration && length != AV_NOPTS_VALUE &&
        context->start_time != AV_NOPTS_VALUE && context->start_time > 0 && length > context->start_time)
        length -= context->start_time;
    double duration = length < 1 ? 0 : static_cast<double>(length) / 1000000;
    static const char* const kEstimates[] = {"the timestamps", "the streams", "the bit rate"};
    const auto method = static_cast<unsigned>(context->duration_estimation_method);
    KZLogger::debug("Duration " + shortest(duration) + " s from " +
                    (!info.analyzed                   ? "the header"
                     : method < std::size(kEstimates) ? kEstimates[method]
                                                      : "elsewhere"));
    CMTimeRange range;
    if (duration != 0) {
        range = {start, CMTime::make(static_cast<int64_t>(duration * 1000000), 1000000)};
    } else {
        range = {CMTime{0, 1, CMTime::kValid | kNegativeInfinity, 0},
                 CMTime{0, 1, CMTime::kValid | kPositiveInfinity, 0}};
    }
    {
        std::lock_guard lock(valuesMutex_);
        startTime_ = start;
        timeRange_ = range;
    }
    duration_ = duration;
    estimatedFileSize_ = duration * static_cast<double>(context->bit_rate) * 0.125;
    // Formats that say their timestamps may jump (MPEG-TS, HLS) are taken at their word sooner.
    jumpBound_ =
        context->iformat && (context->iformat->flags & AVFMT_TS_DISCONT) ? kDiscontinuityJump : kForwardJump;
    timelineShifts_.clear();
    readEnds_.clear();
    pendingGaps_.clear();
    jumpReference_.reset();
    {
        std::lock_guard lock(valuesMutex_);
        timelineGaps_.clear();
    }

    createCodec(context);
    if (context->nb_chapters > 0) readChapters(context);

    if (videoTrack() || audioTrack()) {
        fileSize_ = context->pb ? std::max<int64_t>(0, avio_size(context->pb)) : 0;
        // A shutdown during the open has closed the item and queued the close behind this
        // operation: the close must find it closed (and no read may follow) or reading would
        // start on the context the close frees.
        {
            std::lock_guard lock(conditionMutex_);
            if (state() != KZPlayerItemState::opening) return;
            state_.store(KZPlayerItemState::opened);
            readLoopRunning_ = true;
        }
        if (auto d = delegate().lock()) d->itemDidOpen();
        queueOperation(".read", [](KZPlayerItem& item) { item.readThread(); });
    } else {
        fail(kzError(KZErrorCode::noStream));
    }
}

void KZPlayerItem::readChapters(AVFormatContext* context) {
    std::vector<Chapter> chapters;
    for (unsigned i = 0; i < context->nb_chapters; ++i) {
        const AVChapter* chapter = context->chapters[i];
        if (!chapter || chapter->time_base.den == 0) continue;
        // In doubles: start × numerator may not fit in 64 bits.
        double scale = static_cast<double>(chapter->time_base.num) / chapter->time_base.den;
        auto metadata = avDictionaryToDictionary(chapter->metadata);
        auto title = metadata.find("title");
        chapters.push_back({static_cast<double>(chapter->start) * scale, static_cast<double>(chapter->end) * scale,
                            title == metadata.end() ? std::string() : title->second});
    }
    std::lock_guard lock(valuesMutex_);
    chapters_ = std::move(chapters);
}

// MARK: - Stream choice

namespace {

ColorRange dynamicRange(const KZMediaStream& stream) {
    if (stream.dovi()) return ColorRange::dolbyVision;
    if (stream.bitDepth() > 9) {
        auto desc = stream.cmFormatDesc();
        auto transfer = desc ? transferFunction(*desc) : std::nullopt;
        if (transfer == std::string(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ)) return ColorRange::hdr10;
        if (transfer == std::string(kCVImageBufferTransferFunction_ITU_R_2100_HLG)) return ColorRange::hlg;
    }
    return ColorRange::sdr;
}

std::string fourCC(uint32_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "%c%c%c%c", tag & 0xff, (tag >> 8) & 0xff, (tag >> 16) & 0xff,
                  (tag >> 24) & 0xff);
    return text;
}

}  // namespace

void KZPlayerItem::createCodec(AVFormatContext* context) {
    std::vector<std::shared_ptr<KZMediaStream>> streams;
    std::vector<std::shared_ptr<PlayerItemTrackProtocol>> subtitleTracks;
    CMTime start = startTime();
    auto fonts = attachedFonts(context);

    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* coreStream = context->streams[i];
        if (!coreStream) continue;
        coreStream->discard = AVDISCARD_ALL;
        auto stream = KZMediaStream::make(coreStream, options_);
        if (!stream) continue;
        if (stream->mediaType() == AVMEDIA_TYPE_SUBTITLE) {
            stream->setStartTime(start);
            stream->setAttachedFonts(fonts);
            auto track = std::make_shared<SynchronizedPlayerTrack<SubtitleFrame>>(AVMEDIA_TYPE_SUBTITLE, 255,
                                                                                    options_, 24);
            stream->setSubtitle(track);
            subtitleTracks.push_back(track);
        }
        stream->setSeekByBytes(false);
        if (coreStream->codecpar->codec_id != AV_CODEC_ID_NONE) {
            streams.push_back(stream);
            KZLogger::info("Stream:#" + std::to_string(i) + ": " + stream->description());
        } else {
            KZLogger::warning("Stream:#" + std::to_string(i) + ": [" + fourCC(coreStream->codecpar->codec_tag) +
                              "] not found, it is bypassed");
        }
    }

    auto language = currentLanguage();
    auto ofType = [&](AVMediaType type) {
        std::vector<std::shared_ptr<KZMediaStream>> list;
        for (auto& s : streams)
            if (s->mediaType() == type) list.push_back(s);
        return list;
    };

    // Subtitle choice.
    {
        std::vector<std::shared_ptr<SubtitleInfo>> infos;
        for (auto& s : ofType(AVMEDIA_TYPE_SUBTITLE))
            infos.push_back(s);
        if (auto chosen = options_->preferredSubtitleInfo(infos, language)) chosen->setIsEnabled(true);
    }

    // Video.
    std::vector<std::shared_ptr<KZMediaStream>> videoCandidates;
    for (auto& s : ofType(AVMEDIA_TYPE_VIDEO)) {
        if (s->isImageStream()) continue;
        if (s->codecpar()->format == -1 && s->coreStream()->nb_frames == 0) continue;
        videoCandidates.push_back(s);
    }
    int wantedVideo = -1;
    if (!videoCandidates.empty()) {
        // A position outside the list counts as no preference.
        auto position = options_->preferredVideoStreamId(videoCandidates, language);
        if (position && *position >= 0 && *position < static_cast<int>(videoCandidates.size()))
            wantedVideo = videoCandidates[*position]->streamIndex();
    }
    int bestVideo = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, wantedVideo, -1, nullptr, 0);
    std::shared_ptr<KZMediaStream> video;
    for (auto& s : videoCandidates)
        if (s->streamIndex() == bestVideo) video = s;

    std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>> videoTrack;
    CGSize size{0, 0};
    ColorRange range = ColorRange::sdr;
    float rate = 0;
    std::weak_ptr<PlayerTrackDelegate> self = weak_from_this();
    // The filter this item added at an earlier open comes out again: the list is the user's
    // filters plus at most one scale of this open.
    std::optional<std::string> scaleFilter;
    if (video) {
        video->setIsEnabled(true);
        auto desc = video->cmFormatDesc();
        CGSize described = desc ? ::naturalSize(*desc) : CGSize{0, 0};
        if (options_->scaleHighResVideo.get()) {
            double W = described.width, H = described.height;
            if ((W > 3840 || H > 3840) && H > 0) {
                double r = W / H;
                double w = r < 1 ? r * 3840 : 3840;
                double h = r < 1 ? 3840 : 3840 / r;
                KZLogger::debug("scaling video: " + std::to_string(static_cast<int64_t>(W)) + "x" +
                                std::to_string(static_cast<int64_t>(H)) + " to " +
                                std::to_string(static_cast<int64_t>(w)) + "x" +
                                std::to_string(static_cast<int64_t>(h)));
                // Software scaling (libswscale) stands for the hardware scaler; colours are kept
                // as they are, so only the size is given.
                scaleFilter = "scale=w=" + std::to_string(static_cast<int64_t>(w)) +
                              ":h=" + std::to_string(static_cast<int64_t>(h));
            }
        }
        size = described;
        videoTrack = std::make_shared<AsynchronizedPlayerTrack<VideoFrame>>(AVMEDIA_TYPE_VIDEO, 4, options_,
                                                                            video->nominalFrameRate());
        videoTrack->setDelegate(self);
        videoTrack->setTimeOrigin(start);
        range = dynamicRange(*video);
        rate = video->nominalFrameRate();
        KZLogger::info("Auto-selected video stream#0:" + std::to_string(video->streamIndex()) + ": " +
                       video->description() + ", color range: " + ::description(range));

        bool hdrMark = range != ColorRange::sdr || video->bitDepth() > 8;
        auto setting = options_->hdrPGSSubtitleDecoding.get();
        for (auto& s : ofType(AVMEDIA_TYPE_SUBTITLE)) {
            if (!s->isImageSubtitle() || !s->subtitle()) continue;
            bool hdr = setting == KZOptions::HDRSubtitle::on ||
                       (setting == KZOptions::HDRSubtitle::autoMode && hdrMark);
            s->subtitle()->setColorRange(hdr ? ColorRange::hdr10 : ColorRange::sdr);
        }
        options_->decoderOptions.modify([&](OptionDictionary& d) {
            if (setting == KZOptions::HDRSubtitle::on) d["pgs_color_space"] = "bt2020";
            else if (setting == KZOptions::HDRSubtitle::off) d["pgs_color_space"] = "bt709";
            else if (hdrMark) d["pgs_color_space"] = "bt2020";
        });
    }
    options_->videoFilters.modify([&](std::vector<std::string>& filters) {
        if (addedVideoFilter_) {
            auto it = std::find(filters.begin(), filters.end(), *addedVideoFilter_);
            if (it != filters.end()) filters.erase(it);
        }
        if (scaleFilter) filters.push_back(*scaleFilter);
    });
    addedVideoFilter_ = scaleFilter;

    // Audio.
    auto audioCandidates = ofType(AVMEDIA_TYPE_AUDIO);
    std::shared_ptr<AsynchronizedPlayerTrack<AudioFrame>> audioTrack;
    std::shared_ptr<KZMediaStream> audio;
    if (!audioCandidates.empty()) {
        int p = options_->preferredAudioStreamId(audioCandidates, language);
        int bestAudio;
        if (p >= 0 && p < static_cast<int>(audioCandidates.size())) {
            KZLogger::info("Selecting audio stream index: " + std::to_string(p));
            bestAudio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, audioCandidates[p]->streamIndex(),
                                            bestVideo, nullptr, 0);
        } else {
            bestAudio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, bestVideo, nullptr, 0);
        }
        if (bestAudio > 0) {
            for (auto& s : audioCandidates)
                if (s->streamIndex() == bestAudio) audio = s;
        } else {
            audio = audioCandidates.front();
        }
    }
    if (audio && audio->codecpar()->codec_id != AV_CODEC_ID_NONE) {
        audio->setIsEnabled(true);
        float fastest = 0;
        for (auto& s : audioCandidates)
            fastest = std::max(fastest, s->nominalFrameRate());
        int channels = 2;
        if (audio->channelLayout() && audio->channelLayout()->dstAVFFormat())
            channels = static_cast<int>(audio->channelLayout()->dstAVFFormat()->channelCount());
        uint8_t capacity = options_->audioFrameRenderQueueSize(fastest, channels);
        audioTrack = std::make_shared<AsynchronizedPlayerTrack<AudioFrame>>(AVMEDIA_TYPE_AUDIO, capacity, options_,
                                                                            audio->nominalFrameRate());
        audioTrack->setDelegate(self);
        audioTrack->setTimeOrigin(start);
        KZLogger::info("Auto-selected audio stream#0:" + std::to_string(audio->streamIndex()) + ": " +
                       audio->description());
    }

    std::vector<std::shared_ptr<PlayerItemTrackProtocol>> selected = subtitleTracks;
    std::vector<std::shared_ptr<CapacityProtocol>> capacities;
    if (videoTrack) {
        selected.push_back(videoTrack);
        capacities.push_back(videoTrack);
    }
    if (audioTrack) {
        selected.push_back(audioTrack);
        capacities.push_back(audioTrack);
    }
    std::lock_guard lock(valuesMutex_);
    // A frame the video output took from the last opening's track must not pass for one of
    // this track's, whose drops count from 0 again.
    videoFlushBase_ += (videoStreams_ ? videoStreams_->renderQueue().flushCount() : 0) + 1;
    streams_ = std::move(streams);
    selectedStreamTracks_ = std::move(selected);
    videoAudioTracks_ = std::move(capacities);
    videoStreams_ = std::move(videoTrack);
    audioStreams_ = std::move(audioTrack);
    naturalSize_ = size;
    colorRange_ = range;
    refreshRate_ = rate;
}

bool KZPlayerItem::select(const std::shared_ptr<StreamType>& stream, bool seekThere) {
    if (!stream) return false;
    if (stream->isEnabled()) {
        KZLogger::warning("Stream is already enabled");
        return false;
    }
    auto all = streams();
    for (auto& s : all)
        if (s->mediaType() == stream->mediaType()) s->setIsEnabled(s.get() == stream.get());
    auto media = std::dynamic_pointer_cast<KZMediaStream>(stream);
    if (!media) return false;
    if (media->mediaType() == AVMEDIA_TYPE_VIDEO) {
        std::shared_ptr<KZMediaStream> enabledAudio;
        for (auto& s : all)
            if (s->mediaType() == AVMEDIA_TYPE_AUDIO && s->isDemuxed()) {
                enabledAudio = s;
                break;
            }
        if (enabledAudio) {
            int best;
            {
                std::lock_guard lock(contextMutex_);
                best = fmtCtx_ ? av_find_best_stream(fmtCtx_, AVMEDIA_TYPE_AUDIO, -1, media->streamIndex(), nullptr, 0)
                               : enabledAudio->streamIndex();
            }
            if (best != enabledAudio->streamIndex()) {
                for (auto& s : all)
                    if (s->streamIndex() == best) {
                        enabledAudio->setIsEnabled(false);
                        s->setIsEnabled(true);
                    }
            }
        }
    }
    if (media->mediaType() == AVMEDIA_TYPE_SUBTITLE) {
        if (!media->isImageSubtitle()) return false;
        if (options_->flushImageSubtitle.get())
            for (auto& s : all)
                if (s->mediaType() == AVMEDIA_TYPE_SUBTITLE && s->subtitle()) s->subtitle()->renderQueue().flush();
    }
    if (!seekThere) return true;
    double now = currentPlaybackTime();
    for (auto& track : selectedStreamTracks())
        if (track->mediaType() == media->mediaType()) track->seek(now);
    seek(now, [](bool) {});
    return true;
}

// MARK: - Reading

void KZPlayerItem::readThread() {
    // Ends the loop unless a seek has just set it going again: that seek found the loop still
    // running and queued no other. A second loop would start the tracks again after this one
    // had read the input to its end, and their end of file would be lost.
    auto ends = [this] {
        std::lock_guard lock(conditionMutex_);
        auto current = state();
        if (current == KZPlayerItemState::seeking || current == KZPlayerItemState::paused ||
            current == KZPlayerItemState::read)
            return false;
        readLoopRunning_ = false;
        return true;
    };
    // Reading needs the context of an open that was not shut down since.
    if (!fmtCtx_) {
        std::lock_guard lock(conditionMutex_);
        readLoopRunning_ = false;
        return;
    }
    if (state() == KZPlayerItemState::opened) handleStartPlaybackPosition();
    for (auto& track : selectedStreamTracks())
        track->decode();
    // The packets the open read to learn the streams' start come first, as the first reads
    // would have given them (a seek to the start position has dropped them).
    auto first = std::move(firstPackets_);
    firstPackets_.clear();
    for (auto& packet : first)
        route(packet);
    while (true) {
        switch (state()) {
        case KZPlayerItemState::seeking:
            seeking();
            break;
        case KZPlayerItemState::paused:
            waitWhilePaused();
            break;
        case KZPlayerItemState::read:
            reading();
            break;
        default:
            if (ends()) return;
            break;
        }
    }
}

void KZPlayerItem::waitWhilePaused() {
    std::shared_ptr<AbstractAVIO> io;
    {
        std::lock_guard lock(contextMutex_);
        io = customIOBuffer_;
    }
    if (auto* preload = dynamic_cast<PreLoadProtocol*>(io.get())) {
        // The step reads the network on the object's own thread: reading what is cached goes
        // on meanwhile, and a stalled server holds up only a reader that needs its bytes. The
        // object's threads end before the item does (its context is released first).
        {
            std::lock_guard lock(conditionMutex_);
            readAheadEnded_ = false;
        }
        int loaded;
        {
            // An object without a thread of its own reads here: the stall watch breaks that
            // off, and reading then plays what is cached before it meets the stall itself.
            BlockingCall call(*this, nullptr);
            loaded = preload->loadMoreInBackground([this] {
                std::lock_guard lock(conditionMutex_);
                readAheadEnded_ = true;
                condition_.notify_all();
            });
        }
        if (loaded == PreLoadProtocol::kLoadMorePending) {
            std::unique_lock lock(conditionMutex_);
            condition_.wait(lock, [&] { return state() != KZPlayerItemState::paused || readAheadEnded_; });
            return;
        }
        if (loaded > 0) return;
    }
    std::unique_lock lock(conditionMutex_);
    if (state() == KZPlayerItemState::paused) condition_.wait(lock);
}

void KZPlayerItem::handleStartPlaybackPosition() {
    // The start position is a seek like any other: a seek to the key frame before it alone
    // played the pictures and sound from that key frame (up to ten seconds early), and started
    // the clock there.
    double t = options_->startAtTime.get();
    std::lock_guard lock(conditionMutex_);
    if (state() != KZPlayerItemState::opened) return;
    if (pendingSeek_) {
        // A seek that arrived before reading started wins over the start position.
        pendingSeek_ = false;
        setState(KZPlayerItemState::seeking);
    } else if (t > 0 && t < duration()) {
        KZLogger::info("Start at " + shortest(t) + " seconds");
        seekTime_ = t;
        // Read again from the landing: the packets the open read lie before it.
        firstPackets_.clear();
        setState(KZPlayerItemState::seeking);
    } else {
        setState(KZPlayerItemState::read);
    }
}

// The buffering check pauses reading above the maximum buffer, but only on its timer and once
// the tracks are playable: by then a local file has been read whole into memory. The reader
// itself waits while every track already holds more than the maximum (one track short of it
// keeps it reading, so a badly interleaved input cannot starve a track). Never below the
// forward buffer, which the tracks need to become playable.
void KZPlayerItem::waitWhileFarAhead() {
    double forward = options_->preferredForwardBufferDuration.get();
    double maximum = std::max(options_->maxBufferDuration.get(), forward);
    if (!(maximum > 0)) return;
    std::vector<std::shared_ptr<CapacityProtocol>> tracks;
    {
        std::lock_guard lock(valuesMutex_);
        tracks = videoAudioTracks_;
    }
    if (tracks.empty()) return;
    // While a start or a seek waits to become playable, reading goes only as far as that rule
    // asks (the forward duration), with enough packets queued for any decoder's delay, so the
    // decoders always have work. Reading on at full speed to the whole buffer meanwhile took
    // cores and page-fault time from the decoder's threads just as they started, and the first
    // frame came half again later.
    auto starting = [&] { return forward > 0 && (isFirstPlayback_.load() || isSeek_.load()); };
    auto farAhead = [&](bool start) {
        return std::all_of(tracks.begin(), tracks.end(), [&](const auto& t) {
            if (t->isEOF()) return false;
            double loaded = t->loadedTime();
            return loaded > maximum || (start && loaded > forward && t->packetCount() >= kStartPacketsAhead);
        });
    };
    // Track locks are not taken under conditionMutex_; the timeout covers a wake-up between.
    // The decoders cannot run dry meanwhile: the packets kept cover what they need to hand out
    // the frames the start waits for. Held back for a start, the reader also wakes whenever a
    // packet or a frame leaves a track: a frame-threaded decoder takes a packet per thread
    // before its first picture, which puts its track under the forward duration again, and
    // the start then sat out the timeout with nothing read (10-20 ms of a 25 ms start).
    while (state() == KZPlayerItemState::read) {
        const uint64_t taken = takenFromTracks_.load();
        const bool start = starting();
        if (!farAhead(start)) break;
        std::unique_lock lock(conditionMutex_);
        if (state() != KZPlayerItemState::read) break;
        readerWaitsOnTracks_ = start;
        if (!start || takenFromTracks_.load() == taken) condition_.wait_for(lock, std::chrono::milliseconds(20));
        readerWaitsOnTracks_ = false;
    }
}

void KZPlayerItem::reading() {
    waitWhileFarAhead();
    if (state() != KZPlayerItemState::read) return;
    auto packet = std::make_shared<KZPacket>();
    if (!packet->corePacket()) return;
    AVFormatContext* context = fmtCtx_;  // only the close operation changes it, after this one
    int r;
    {
        BlockingCall call(*this, context);
        r = av_read_frame(context, packet->corePacket());
    }
    if (state() == KZPlayerItemState::closed) return;
    if (r < 0 && stalled_) r = AVERROR(ETIMEDOUT);
    // The input keeps its last error across a seek that read on after it: only a failure that
    // stopped this read counts.
    if (r == 0 && context->pb && context->pb->error < 0) context->pb->error = 0;
    // A failed read of the input also marks it at its end, and the demuxer then reports the end:
    // the input's own error tells a server that went away from the end of the media.
    if (r < 0 && r != AVError::tryAgain().code && r != AVError::exit().code && context->pb &&
        context->pb->error < 0 && context->pb->error != AVError::eof().code &&
        context->pb->error != AVError::exit().code)
        r = context->pb->error;
    // An input that reached its end short of the size it announced was cut (a server that
    // closed the connection early and could not be asked again), whatever the demuxer says.
    if (r == AVError::eof().code && context->pb && context->pb->eof_reached) {
        const int64_t size = avio_size(context->pb);
        if (size > 0 && context->pb->pos < size) r = AVERROR(EIO);
    }
    auto tracks = selectedStreamTracks();
    const bool readFailed = r == AVERROR(ETIMEDOUT) || r == AVERROR(EIO) ||
                            (r < 0 && context->pb && r == context->pb->error && r != AVError::eof().code);
    if (readFailed) {
        // The input gave up or was cut: what was read before still plays, then the item fails
        // (trackDidFinish reports it in place of the end).
        KZLogger::error("Reading failed: " + AVError(r).message + "; playing what was read");
        NSError failure = kzError(KZErrorCode::demuxingFailed, r);
        // A network source's failure names its server: the one that went away, or refused.
        if (!url_.isFileURL() && url_.host()) {
            std::string server = *url_.host() + (url_.port() ? ":" + std::to_string(*url_.port()) : "");
            failure.userInfo[NSLocalizedFailureReasonErrorKey] =
                "The server " + server + " cannot be reached: " + AVError(r).message;
        }
        bool drains = false;
        {
            std::lock_guard lock(valuesMutex_);
            readingError_ = failure;
            drains = videoStreams_ || audioStreams_;
        }
        if (!drains) {
            fail(failure);
            return;
        }
        for (auto& t : tracks)
            t->setIsEOF(true);
        std::lock_guard lock(conditionMutex_);
        if (state() == KZPlayerItemState::read) setState(KZPlayerItemState::finished);
        return;
    }
    if (r != 0) {
        bool atEnd = r == AVError::eof().code || (context->pb && avio_feof(context->pb) >= 1);
        if (!atEnd) {
            if (r == AVError::tryAgain().code) return;
            fail(kzError(KZErrorCode::demuxingFailed, r));
            return;
        }
        // An input that ends before any picture or sound was read holds nothing to play: a
        // failure, not an end, which no output would ever drain to report.
        if (!readMediaPacket_.load() && r != AVError::exit().code) {
            KZLogger::error("reading came to EOF before any picture or sound");
            fail(kzError(KZErrorCode::noStream));
            return;
        }
        // Against the end report of the outputs' threads, which leaves loop mode and looks
        // whether reading has finished: either reading ends first and that report reads again,
        // or the report comes first and this end sees the tracks out of loop mode.
        std::unique_lock end(endMutex_);
        if (options_->isLoopPlay.get()) {
            auto anyLoop = [&] {
                return std::any_of(tracks.begin(), tracks.end(), [](auto& t) { return t->isLoopMode(); });
            };
            if (!anyLoop()) {
                for (auto& t : tracks)
                    t->setIsLoopMode(true);
                av_seek_frame(context, -1, startTime().value, AVSEEK_FLAG_BACKWARD);
                return;
            }
            // The next pass is read whole while this one still plays. Reading waits for this
            // pass to end and then starts the pass after: ending reading here would make that
            // pass start with a seek, which empties the tracks (buffering at the loop point).
            // A seek or a shutdown meanwhile ends the wait; at the end the input is read again
            // and gives its end again.
            end.unlock();
            std::unique_lock lock(conditionMutex_);
            condition_.wait(lock, [&] {
                return state() != KZPlayerItemState::read || !options_->isLoopPlay.get() || !anyLoop();
            });
            return;
        }
        if (r == AVError::exit().code) {
            KZLogger::info("Interupted by user...");
            return;
        }
        KZLogger::info("reading came to EOF...");
        for (auto& t : tracks)
            t->setIsEOF(true);
        // A seek that came meanwhile wins over the end.
        std::lock_guard lock(conditionMutex_);
        if (state() == KZPlayerItemState::read) setState(KZPlayerItemState::finished);
        return;
    }
    route(packet);
}

void KZPlayerItem::route(const std::shared_ptr<KZPacket>& packet) {
    AVPacket* core = packet->corePacket();
    if (core->size <= 0) return;
    std::shared_ptr<KZMediaStream> stream;
    for (auto& s : streams())
        if (s->streamIndex() == core->stream_index) stream = s;
    if (!stream || !stream->isDemuxed()) return;
    packet->setStream(stream);
    followTimeline(*core, *stream);
    packet->loadFromCorePacket();
    if (stream->mediaType() == AVMEDIA_TYPE_VIDEO || stream->mediaType() == AVMEDIA_TYPE_AUDIO) {
        double at = packet->seconds() - startTime().seconds();
        if (at > readUpTo_.load()) readUpTo_ = at;
        readMediaPacket_ = true;
    }
    switch (stream->mediaType()) {
    case AVMEDIA_TYPE_VIDEO:
        options_->timeMetrics.modify([](KZOptions::TimeMetrics& m) {
            if (m.firtVideoReadTime == 0) m.firtVideoReadTime = Clock::currentTime();
        });
        if (auto track = videoTrack()) track->putPacket(packet);
        checkBufferingSoonIfPlayable();
        break;
    case AVMEDIA_TYPE_AUDIO:
        options_->timeMetrics.modify([](KZOptions::TimeMetrics& m) {
            if (m.firtAudioReadTime == 0) m.firtAudioReadTime = Clock::currentTime();
        });
        if (auto track = audioTrack()) track->putPacket(packet);
        checkBufferingSoonIfPlayable();
        break;
    default:
        if (auto track = stream->subtitle()) track->putPacket(packet);
        break;
    }
}

// A forward jump of every stream's timestamps is played over. Where it lands within the
// item's duration (an MPEG-TS or MKV recording resumed after a signal loss), the timestamps
// are the item's own timeline and the gap is kept in it: the outputs move the clock across it
// at its first frame, and the playhead skips it as the pictures do. Where it lands past the
// duration (an HLS discontinuity: the playlist's times run on, its timestamps leap), the jump
// is taken out of the timestamps read from there on, so the play follows the playlist's times.
void KZPlayerItem::followTimeline(AVPacket& core, const KZMediaStream& stream) {
    AVRational tb = stream.timebase();
    int64_t timestamp = core.pts != AV_NOPTS_VALUE ? core.pts : core.dts;
    if (tb.num <= 0 || tb.den <= 0 || timestamp == AV_NOPTS_VALUE) return;
    const double start = startTime().seconds();
    const double raw = static_cast<double>(timestamp) * tb.num / tb.den - start;
    auto shiftAt = [&](double time) -> TimelineShift* {
        TimelineShift* found = nullptr;
        for (auto& entry : timelineShifts_)
            if (time >= entry.rawFrom) found = &entry;
        return found;
    };
    TimelineShift* shift = shiftAt(raw);
    double at = raw - (shift ? shift->seconds : 0);
    const bool audioVideo =
        stream.mediaType() == AVMEDIA_TYPE_VIDEO || stream.mediaType() == AVMEDIA_TYPE_AUDIO;
    if (audioVideo && std::isfinite(raw)) {
        auto end = readEnds_.find(stream.streamIndex());
        const bool sinceSeek = end == readEnds_.end();
        std::optional<double> last = sinceSeek ? jumpReference_ : std::optional<double>(end->second.end);
        if (shift && !sinceSeek && end->second.raw < shift->rawFrom && at < *last) {
            // The first packet of this stream past a jump another stream found first: the
            // streams of a segment do not end together, and none may go back (the sound would
            // start over). The others lag by as much, a pause too short to see.
            shift->seconds -= *last - at;
            at = *last;
        }
        if (last && at > *last + jumpBound_) {
            double length = duration();
            if (shift && shift->estimated && !sinceSeek) {
                // The shift taken at a seek's landing guessed where the playlist put these
                // timestamps; read on from before them, it is known.
                shift->seconds += at - *last;
                shift->estimated = false;
                at = *last;
            } else if (length > 0 && at > length + kPastTheEnd) {
                KZLogger::info("Timestamps jump from " + shortest(*last) + " s to " + shortest(at) +
                               " s, past the duration: played on from " + shortest(*last) + " s");
                double before = shift ? shift->seconds : 0;
                TimelineShift entry{(raw + *last + before) / 2, before + at - *last, sinceSeek};
                auto position = std::find_if(timelineShifts_.begin(), timelineShifts_.end(),
                                             [&](const auto& e) { return e.rawFrom > entry.rawFrom; });
                timelineShifts_.insert(position, entry);
                at = *last;
            } else {
                noteGap(stream.streamIndex(), *last + start, at + start);
            }
        }
        double length = core.duration > 0 ? static_cast<double>(core.duration) * tb.num / tb.den : 0;
        readEnds_[stream.streamIndex()] = {at + length, raw};
    }
    shift = shiftAt(raw);
    if (!shift || shift->seconds == 0) return;
    int64_t by = av_rescale_q(std::llround(shift->seconds * 1000000), AVRational{1, 1000000}, tb);
    if (core.pts != AV_NOPTS_VALUE) core.pts -= by;
    if (core.dts != AV_NOPTS_VALUE) core.dts -= by;
}

void KZPlayerItem::noteGap(int streamIndex, double from, double to) {
    pendingGaps_[streamIndex] = {from, to};
    size_t audioVideo = 0;
    for (auto& s : streams())
        if (s->isDemuxed() && (s->mediaType() == AVMEDIA_TYPE_VIDEO || s->mediaType() == AVMEDIA_TYPE_AUDIO))
            ++audioVideo;
    if (pendingGaps_.size() < audioVideo) return;
    // Every stream jumped: the span all of them skip is the media's gap.
    double gapFrom = -std::numeric_limits<double>::infinity(),
           gapTo = std::numeric_limits<double>::infinity();
    for (auto& [index, gap] : pendingGaps_) {
        gapFrom = std::max(gapFrom, gap.first);
        gapTo = std::min(gapTo, gap.second);
    }
    pendingGaps_.clear();
    if (!(gapTo > gapFrom)) return;
    std::lock_guard lock(valuesMutex_);
    for (auto& gap : timelineGaps_)
        if (gapFrom < gap.second && gapTo > gap.first) return; // read before
    KZLogger::info("Timestamps jump from " + shortest(gapFrom) + " s to " + shortest(gapTo) +
                   " s: played over");
    timelineGaps_.emplace_back(gapFrom, gapTo);
}

bool KZPlayerItem::skipsGap(double from, double to) const {
    std::lock_guard lock(valuesMutex_);
    return std::any_of(timelineGaps_.begin(), timelineGaps_.end(), [&](const auto& gap) {
        return from >= gap.first - kGapTolerance && from < gap.second &&
               std::fabs(to - gap.second) <= kGapTolerance;
    });
}

// MARK: - Buffering

bool KZPlayerItem::isPlayable(const CapacityProtocol& track, bool video, bool audio) const {
    if (track.isEOF()) return true;
    if (((video && options_->syncDecodeVideo.get()) || (audio && options_->syncDecodeAudio.get())) &&
        track.frameCount() > 1)
        return true;
    double forward = options_->preferredForwardBufferDuration.get();
    if (isFirstPlayback_ || isSeek_) {
        if (track.frameCount() < track.frameMaxCount() / 2) return false;
        if (options_->canOpenInstantly.get()) return track.loadedTime() >= forward * 0.5;
    }
    return track.loadedTime() >= forward;
}

BufferingState KZPlayerItem::bufferingState() const {
    std::vector<std::shared_ptr<CapacityProtocol>> tracks;
    std::shared_ptr<CapacityProtocol> video;
    {
        std::lock_guard lock(valuesMutex_);
        tracks = videoAudioTracks_;
        video = videoStreams_;
    }
    BufferingState b;
    double forward = options_->preferredForwardBufferDuration.get();
    for (size_t i = 0; i < tracks.size(); ++i) {
        const auto& t = *tracks[i];
        b.maxLoadedTime = std::max(b.maxLoadedTime, t.loadedTime());
        b.packetCount = i == 0 ? t.packetCount() : std::min(b.packetCount, t.packetCount());
        b.frameCount = i == 0 ? t.frameCount() : std::min(b.frameCount, t.frameCount());
        b.isEndOfFile = b.isEndOfFile && t.isEOF();
    }
    for (const auto& t : tracks) {
        bool isVideo = t == video;
        if (!isPlayable(*t, isVideo, !isVideo)) {
            b.isPlayable = false;
            break;
        }
    }
    b.loadedTime = b.maxLoadedTime;
    b.progress = forward == 0 ? 100 : b.loadedTime * 100 / forward;
    b.isFirstFrame = isFirstPlayback_;
    b.isSeek = isSeek_;
    return b;
}

void KZPlayerItem::resumeReading() {
    KZLogger::info("Resumed packet reading");
    std::lock_guard lock(conditionMutex_);
    if (state() == KZPlayerItemState::paused) setState(KZPlayerItemState::read);
    condition_.notify_one();
}

void KZPlayerItem::checkBufferingState() {
    bufferingCheckDue_ = false;
    BufferingState b = bufferingState();
    KZLogger::trackBufferingStatus("playable: " + boolText(b.isPlayable) +
                                   ",loadedTime: " + formatted("%.6f", b.loadedTime) +
                                   ",maxLoadedTime: " + formatted("%.6f", b.maxLoadedTime) +
                                   ", firstPlayback: " + boolText(isFirstPlayback_));
    double maximum = options_->maxBufferDuration.get();
    auto current = state();
    bool started = (isFirstPlayback_ || isSeek_) && b.isPlayable;
    bool firstStart = started && isFirstPlayback_;
    if (current == KZPlayerItemState::seeking) {
        if (b.isPlayable) isFirstPlayback_ = isSeek_ = false;
    } else if (!b.isPlayable) {
        if (current == KZPlayerItemState::paused) resumeReading();
    } else {
        isFirstPlayback_ = isSeek_ = false;
        if (b.loadedTime > maximum && current == KZPlayerItemState::read) {
            KZLogger::info("Paused packet reading");
            std::lock_guard lock(conditionMutex_);
            if (state() == KZPlayerItemState::read) setState(KZPlayerItemState::paused);
        } else if (current == KZPlayerItemState::paused && b.loadedTime < maximum * 0.5) {
            resumeReading();
        }
    }
    // A reader held back for the start goes on now.
    if (started) {
        std::lock_guard lock(conditionMutex_);
        condition_.notify_all();
    }
    if (firstStart) {
        // Pictures earlier items left in the caches and this one has not taken again go too:
        // kept, the caches held the most any item ever had at once, more with every file.
        DispatchQueue::global(DispatchQoS::background)->async([] {
            PictureBufferPool::purge();
            CVPixelBuffer::planeMemory().purge();
        });
        auto opened = HeapUse::opened;
        if (heapUse_.compare_exchange_strong(opened, HeapUse::started)) PlayerHeapRelease::started();
    }

    std::shared_ptr<AbstractAVIO> io;
    {
        std::lock_guard lock(contextMutex_);
        io = customIOBuffer_;
    }
    auto* preload = dynamic_cast<PreLoadProtocol*>(io.get());
    double size = static_cast<double>(fileSize()), length = duration();
    if (preload && size > 0 && length > 0) {
        if (static_cast<double>(preload->urlPos()) < size)
            b.loadedTime = length * (static_cast<double>(preload->loadedSize()) / size);
        else
            b.loadedTime = length - currentPlaybackTime();
    } else {
        b.loadedTime = 0;
    }
    // From a seek's flush until one interval after it, a check that finds the seek not yet
    // playable has measured the tracks the seek has just emptied: only the playable report goes
    // out, or the engine would hold its outputs for a drained buffer.
    if (!b.isPlayable && b.isSeek && Clock::currentTime() < seekQuietUntil_.load()) return;
    if (auto d = delegate().lock()) d->itemDidUpdateBuffering(b);
}

// MARK: - Seeking

std::function<void(bool)> KZPlayerItem::takeSeekHandler() {
    std::lock_guard lock(valuesMutex_);
    return std::exchange(seekingCompletionHandler_, nullptr);
}

void KZPlayerItem::completeSeek(std::function<void(bool)> handler, bool finished) {
    if (!handler) return;
    runOnMain([handler = std::move(handler), finished] { handler(finished); });
}

void KZPlayerItem::seek(double time, std::function<void(bool)> completion) {
    KZLogger::info("Seek to " + shortest(time) + " seconds");
    std::function<void(bool)> superseded;
    bool refused = false, restartReading = false;
    {
        std::lock_guard lock(conditionMutex_);
        auto replaceHandler = [&] {
            std::lock_guard values(valuesMutex_);
            superseded = std::exchange(seekingCompletionHandler_, std::move(completion));
        };
        switch (state()) {
        case KZPlayerItemState::read:
        case KZPlayerItemState::paused:
            replaceHandler();
            seekTime_ = time;
            setState(KZPlayerItemState::seeking);
            condition_.notify_all();
            break;
        case KZPlayerItemState::seeking:
            seekTime_ = time;
            replaceHandler();
            break;
        case KZPlayerItemState::finished:
            seekTime_ = time;
            setState(KZPlayerItemState::seeking);
            replaceHandler();
            // The loop that read to the end may not have ended yet: it then carries this out.
            restartReading = !readLoopRunning_;
            readLoopRunning_ = true;
            break;
        case KZPlayerItemState::idle:
        case KZPlayerItemState::opening:
        case KZPlayerItemState::opened:
            // Kept until reading starts (the engine sends a deferred resume seek right after
            // the media opened).
            seekTime_ = time;
            pendingSeek_ = true;
            replaceHandler();
            break;
        case KZPlayerItemState::closed:
        case KZPlayerItemState::failed:
            refused = true;
            break;
        }
    }
    completeSeek(std::move(superseded), false);
    if (refused) completeSeek(std::move(completion), false);
    if (restartReading) queueOperation(".read", [](KZPlayerItem& item) { item.readThread(); });
}

bool KZPlayerItem::seekInPacketCache(double time) {
    if (!options_->seekFromPacketCache.get()) return false;
    auto video = videoTrack();
    auto audio = audioTrack();
    // In loop mode the packets of the next pass wait in a queue of their own, which an index
    // into the packet queue cannot reach: a time seek then.
    if ((video && video->isLoopMode()) || (audio && audio->isLoopMode())) return false;
    std::optional<uint64_t> videoIndex, audioIndex;
    double a = time;
    if (video) {
        auto found = video->packetCacheIndex(a, true);
        if (!found) return false;
        videoIndex = found->first;
        a = found->second;
    }
    if (audio) {
        auto found = audio->packetCacheIndex(a, false);
        if (!found) return false;
        audioIndex = found->first;
    }
    if (videoIndex) video->seek(*videoIndex);
    if (audioIndex) audio->seek(*audioIndex);
    return true;
}

void KZPlayerItem::seeking() {
    {
        // Reading starts over: a failure it meets again is reported again.
        std::lock_guard lock(valuesMutex_);
        readingError_.reset();
    }
    double a = seekTime_.load();
    bool ok;
    std::vector<std::shared_ptr<KZPacket>> landed;
    bool timeSeek = false;
    if (seekInPacketCache(a)) {
        // Video and audio stand at their cached packets; a time seek would empty them, so only
        // the subtitle tracks (which keep no cache) take the target.
        for (auto& track : selectedStreamTracks())
            if (track->mediaType() == AVMEDIA_TYPE_SUBTITLE) track->seek(a);
        ok = true;
    } else if (cannotGoBackTo(a)) {
        // Tried, the demuxer would be left amid bytes the input no longer has; refused, the
        // play goes on where it was.
        KZLogger::warning("Seek to " + shortest(a) + " seconds refused: the input cannot go back to what it has played");
        ok = false;
    } else {
        timeSeek = true;
        double began = Clock::currentTime();
        double c = synchronizer()->currentTime().seconds();
        if (!std::isfinite(c)) c = 0;
        double s = startTime().seconds();
        int result = -1;
        int64_t target = 0;
        AVFormatContext* context = fmtCtx_;
        if (auto window = timeSeekWindow(a, s, c)) {
            target = window->target;
            int flags = options_->seekFlag.get().rawValue;
            BlockingCall call(*this, context);
            result = seekFile(context, *window, flags, avformat_seek_file);
            // Only a seek that kept the backward flag landed on a key frame before the target.
            bool keyFrameBackward = result >= 0 && (flags & AVSEEK_FLAG_BACKWARD) &&
                                    !(flags & (AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY));
            KZLogger::debug("Time Seek to [" + std::to_string(target) + "] in " +
                            formatted("%.6f", Clock::currentTime() - began) + " s, pos: " +
                            std::to_string(context->pb ? avio_seek(context->pb, 0, SEEK_CUR) : 0));
            if (keyFrameBackward) {
                // A landing a group early decodes a group of pictures only to drop them, and one
                // past the target steps back further still: a second seek, to the exact target,
                // lands on the nearest key frame.
                if (auto nearer = nearerKeyFrameTarget(context, a + s, *window)) {
                    KZLogger::debug("Seek to the key frame nearest " + shortest(a) + " s");
                    // Failed, it may have left the input anywhere: back to the first landing.
                    if (avformat_seek_file(context, -1, window->minimum, *nearer, window->maximum, flags) < 0)
                        result = avformat_seek_file(context, -1, window->minimum, window->target,
                                                    window->maximum, flags);
                }
                if (result >= 0) landed = landAtOrBefore(a, s, *window, flags);
            }
        }
        ok = result >= 0;
    }
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(conditionMutex_);
        // A newer request is carried out by the next pass; a closed item ends the loop.
        if (state() != KZPlayerItemState::seeking || seekTime_.load() != a) return;
        // A failed seek leaves the tracks as they are: emptied, they would wait for a landing
        // that never came.
        if (timeSeek && ok) {
            readUpTo_ = 0;
            // Reading goes on from the landing: a jump is reckoned from the target until each
            // stream has been read again.
            readEnds_.clear();
            pendingGaps_.clear();
            jumpReference_ = a;
            isSeek_ = true;
            seekQuietUntil_ = Clock::currentTime() + kBufferingInterval;
            for (auto& track : selectedStreamTracks())
                track->seek(a);
        }
        handler = takeSeekHandler();
        // Back to reading, but without the buffering check a return to reading makes at once: it
        // would measure the tracks the seek has just emptied, before the reader refills them, and
        // the engine took that for a drained buffer and held its outputs until half of every
        // queue was full again, the target's picture waiting behind. The check comes one
        // interval on, or as soon as the seek is playable.
        state_.store(KZPlayerItemState::read);
        bufferingTimer()->setFireDate(Clock::currentTime() + kBufferingInterval);
        // A check brought forward before the seek measured the tracks it has emptied, and its
        // fire date is gone: the seek's own packets and frames may bring one forward again.
        bufferingCheckDue_ = false;
    }
    // What was read to check the landing goes to the tracks after their seek, as if read now.
    for (auto& packet : landed)
        route(packet);
    completeSeek(std::move(handler), ok);
    if (endWhileSeeking_.exchange(false) && !ok) {
        // The tracks were left as they were, at their end.
        std::shared_ptr<PlayerItemTrackProtocol> track = videoTrack();
        if (!track) track = audioTrack();
        if (track) trackDidFinish(*track);
    }
}

// Inputs without an index (MPEG-TS) seek by a timestamp search, which lands on any packet at
// or before the target, key frame or not; decoding then starts at the next key frame, which
// may lie after the target. Such a landing is stepped back (1 s, 2 s, 4 s... before the
// target) until the first video key frame read is at or before the target, or a time before
// the start of the media was asked for. The packets read from the final landing are returned.
std::vector<std::shared_ptr<KZPacket>> KZPlayerItem::landAtOrBefore(double target, double startTime,
                                                                   const TimeSeekWindow& window, int flags) {
    std::vector<std::shared_ptr<KZPacket>> read;
    AVFormatContext* context = fmtCtx_;
    constexpr double limit = 9.2e18;
    // The search goes by decoding times, and a first key frame with B-frames after it is
    // decoded before the start time (an MPEG-TS: decoded at 1.40 s, shown at 1.48 s, the start
    // 1.457 s): the start itself lands past it, a second before it on the first packet.
    constexpr double kDecodingLead = 1000000;
    double begin = std::trunc(startTime * 1000000) - kDecodingLead;
    double aim = std::min(std::trunc((target + startTime) * 1000000), static_cast<double>(window.target));
    double asked = static_cast<double>(window.target);
    double back = 1000000;
    while (readLanding(target, read) == Landing::after) {
        if (asked <= begin || !(std::fabs(aim) < limit) || !(std::fabs(begin) < limit)) break;
        asked = std::max(aim - back, begin);
        back *= 2;
        read.clear();
        auto t = static_cast<int64_t>(asked);
        KZLogger::debug("Seek landed after " + shortest(target) + " s, seek back to [" + std::to_string(t) + "]");
        if (avformat_seek_file(context, -1, std::numeric_limits<int64_t>::min(), t, t, flags) < 0) {
            // Somewhere unknown now: back to the first landing, late but where the seek succeeded.
            avformat_seek_file(context, -1, window.minimum, window.target, window.maximum, flags);
            break;
        }
    }
    return read;
}

KZPlayerItem::Landing KZPlayerItem::readLanding(double target, std::vector<std::shared_ptr<KZPacket>>& read) {
    std::shared_ptr<KZMediaStream> video;
    if (videoTrack())
        for (auto& s : streams())
            if (s->mediaType() == AVMEDIA_TYPE_VIDEO && s->isDemuxed()) video = s;
    if (!video || video->timebase().den == 0) return Landing::unknown;
    AVRational tb = video->timebase();
    // The target counts from the item's start, which a video starting later lies after.
    double start = startTime().seconds();
    auto fromStart = [&](int64_t timestamp) { return static_cast<double>(timestamp) * tb.num / tb.den - start; };
    constexpr double tolerance = 1e-6;
    AVFormatContext* context = fmtCtx_;
    // A video that ends before the target gives no answer: the search stops somewhere.
    constexpr size_t kMostPackets = 4096;
    while (read.size() < kMostPackets) {
        if (state() != KZPlayerItemState::seeking || seekTime_.load() != target) return Landing::unknown;
        auto packet = std::make_shared<KZPacket>();
        if (!packet->corePacket()) return Landing::unknown;
        int r = av_read_frame(context, packet->corePacket());
        if (r == AVError::tryAgain().code) continue;
        // The end or an error: reading meets it again and handles it.
        if (r != 0) return Landing::unknown;
        read.push_back(packet);
        const AVPacket* core = packet->corePacket();
        if (core->stream_index != video->streamIndex()) continue;
        if (core->flags & AV_PKT_FLAG_KEY) {
            int64_t time = core->pts != AV_NOPTS_VALUE ? core->pts : core->dts;
            if (time == AV_NOPTS_VALUE) return Landing::unknown;
            return fromStart(time) <= target + tolerance ? Landing::atOrBefore : Landing::after;
        }
        // In decoding order: no key frame after this packet starts before it.
        if (core->dts != AV_NOPTS_VALUE && fromStart(core->dts) > target + tolerance) return Landing::after;
    }
    return Landing::unknown;
}

std::optional<KZPlayerItem::TimeSeekWindow> KZPlayerItem::timeSeekWindow(double target, double startTime,
                                                                          double currentTime) {
    double d = target + startTime - currentTime;
    constexpr double limit = 9.2e12;  // whole seconds whose microseconds fit in 64 bits
    if (!std::isfinite(d) || !std::isfinite(currentTime) || std::fabs(d) >= limit || std::fabs(currentTime) >= limit)
        return std::nullopt;
    TimeSeekWindow window;
    if (target <= 0) {
        // The start itself: whole seconds of the distance from the clock land past the first
        // picture of a media whose timestamps begin at a fraction (an MPEG-TS at 1.48 s), or
        // before it, which an HLS demuxer refuses.
        window.target = static_cast<int64_t>(std::trunc(startTime * 1000000));
        window.minimum = std::numeric_limits<int64_t>::min();
        window.maximum = std::numeric_limits<int64_t>::max();
        return window;
    }
    int64_t D = static_cast<int64_t>(std::trunc(d)) * 1000000;
    int64_t C = static_cast<int64_t>(std::trunc(currentTime)) * 1000000;
    if (__builtin_add_overflow(D, C, &window.target)) return std::nullopt;
    window.minimum = std::numeric_limits<int64_t>::min();
    window.maximum = D < 0 ? C - 2 : std::numeric_limits<int64_t>::max();
    return window;
}

std::optional<int64_t> KZPlayerItem::nearerKeyFrameTarget(AVFormatContext* context, double exactSeconds,
                                                          const TimeSeekWindow& window) {
    if (!context || !(std::fabs(exactSeconds) < 9.2e12)) return std::nullopt;
    const auto exact = static_cast<int64_t>(std::trunc(exactSeconds * 1000000));
    if (exact == window.target || exact < window.minimum || exact > window.maximum) return std::nullopt;
    // The stream a seek on all streams goes by, its timestamps reckoned as that seek does.
    int index = av_find_default_stream_index(context);
    if (index < 0 || static_cast<unsigned>(index) >= context->nb_streams) return std::nullopt;
    AVStream* stream = context->streams[index];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || stream->time_base.num <= 0 ||
        avformat_index_get_entries_count(stream) == 0)
        return std::nullopt;
    auto inStream = [&](int64_t microseconds) {
        return av_rescale(microseconds, stream->time_base.den, int64_t{AV_TIME_BASE} * stream->time_base.num);
    };
    const AVIndexEntry* nearest =
        avformat_index_get_entry_from_timestamp(stream, inStream(exact), AVSEEK_FLAG_BACKWARD);
    if (!nearest) return std::nullopt;
    const int64_t nearestTime = nearest->timestamp;
    const AVIndexEntry* whole =
        avformat_index_get_entry_from_timestamp(stream, inStream(window.target), AVSEEK_FLAG_BACKWARD);
    if (whole && whole->timestamp == nearestTime) return std::nullopt;
    return exact;
}

int KZPlayerItem::seekFile(AVFormatContext* context, const TimeSeekWindow& window, int& flags,
                           SeekFileFunction seek) {
    int result = seek(context, -1, window.minimum, window.target, window.maximum, flags);
    if (result < 0 && (flags & AVSEEK_FLAG_BACKWARD)) {
        KZLogger::warning("Seek to " + shortest(window.target / 1e6) + " failed, retry without backward flag");
        flags &= ~AVSEEK_FLAG_BACKWARD;
        result = seek(context, -1, window.minimum, window.target, window.maximum, flags);
    }
    return result;
}

// MARK: - Render source

std::shared_ptr<VideoFrame> KZPlayerItem::getVideoOutputRender(bool force) {
    auto track = videoTrack();
    auto frame = track ? track->getOutputRender(force) : nullptr;
    if (frame) tookFromTracks();
    return frame;
}

uint64_t KZPlayerItem::videoFlushCount() const {
    std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>> track;
    uint64_t base;
    {
        std::lock_guard lock(valuesMutex_);
        track = videoStreams_;
        base = videoFlushBase_;
    }
    return base + (track ? track->renderQueue().flushCount() : 0);
}

std::shared_ptr<VideoFrame> KZPlayerItem::getVideoOutputRender(bool force, uint64_t& flushCount) {
    std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>> track;
    uint64_t base;
    {
        std::lock_guard lock(valuesMutex_);
        track = videoStreams_;
        base = videoFlushBase_;
    }
    flushCount = 0;
    auto frame = track ? track->getOutputRender(force, {}, &flushCount) : nullptr;
    flushCount += base;
    if (frame) tookFromTracks();
    return frame;
}

std::shared_ptr<AudioFrame> KZPlayerItem::getAudioOutputRender() {
    auto track = audioTrack();
    auto frame = track ? track->getOutputRender(false) : nullptr;
    if (frame) tookFromTracks();
    return frame;
}

void KZPlayerItem::setAudio(CMTime time, int64_t position) {
    std::lock_guard lock(valuesMutex_);
    audioClock_.setTime(time);
    audioClock_.setBytePosition(position);
}

void KZPlayerItem::setVideo(CMTime time, int64_t position) {
    std::lock_guard lock(valuesMutex_);
    videoClock_.setTime(time);
    videoClock_.setBytePosition(position);
}

// MARK: - End and shutdown

namespace {

// A track is done once its decode loop has finished (the frames its decoder held back at the
// end have come out too) and the output has taken every frame. Empty queues alone are not
// enough: a decoder holds several frames back, and taking the end for reached then loses them.
// Packets of the next loop pass do not count.
template <class Frame> bool handedOutAll(const std::shared_ptr<AsynchronizedPlayerTrack<Frame>>& track) {
    return !track || (track->state() == DecodingState::finished && track->frameCount() == 0);
}

}  // namespace

void KZPlayerItem::trackDidFinish(PlayerItemTrackProtocol& track) {
    // The outputs pull on their own threads: both tracks may find the end at once.
    std::lock_guard end(endMutex_);
    auto video = videoTrack();
    auto audio = audioTrack();
    // A late report from a track that a loop has already restarted says nothing of it.
    if (track.mediaType() == AVMEDIA_TYPE_AUDIO && audio && handedOutAll(audio)) isAudioStalled_ = true;
    if (!video && !audio) return;
    if (!handedOutAll(video) || !handedOutAll(audio)) return;
    if (state() == KZPlayerItemState::closed) return;
    if (state() == KZPlayerItemState::seeking) {
        // A seek asked as the last frames went out reads again: the end stands only if it fails.
        endWhileSeeking_ = true;
        if (state() == KZPlayerItemState::seeking) return;
    }
    endWhileSeeking_ = false;
    std::optional<NSError> readingError;
    {
        std::lock_guard lock(valuesMutex_);
        readingError = std::exchange(readingError_, std::nullopt);
    }
    if (readingError) {
        stopBufferingTimer();
        fail(*readingError);
        return;
    }
    if (!options_->isLoopPlay.get()) {
        // Closed before the end is reported: a seek sent on hearing of the end must find the
        // item closed (and reopen it), not half-way into its shutdown.
        if (!close(true)) return;
        if (auto d = delegate().lock()) d->itemDidReachEnd();
        return;
    }
    if (auto d = delegate().lock()) d->itemDidReachEnd();
    isAudioStalled_ = !audio;
    // Looping, the buffering check goes on: a paused reader of the next pass is resumed by it.
    // A reader that read the next pass whole waits for this one to end (see reading()).
    // Reading has ended only when looping was off as the input ended: a pass whole in the loop
    // queues then plays next and ends as read. Reading starts again from the start only when
    // no such pass waits (seeking back at once would first let the start of the waiting pass
    // out and then show it again).
    bool readingEnded = state() == KZPlayerItemState::finished;
    bool nextPassWaits = (video && video->isLoopMode()) || (audio && audio->isLoopMode());
    if (video) video->setIsLoopMode(false);
    if (audio) audio->setIsLoopMode(false);
    // Subtitle tracks leave the pass too: one still in loop mode at the next end of input would
    // end reading there, and the pass after it would start with a seek (emptied tracks, buffering).
    for (auto& track : selectedStreamTracks())
        if (track->mediaType() == AVMEDIA_TYPE_SUBTITLE) track->setIsLoopMode(false);
    {
        // A reader waiting at the end of the next pass goes on.
        std::lock_guard lock(conditionMutex_);
        condition_.notify_all();
    }
    if (!readingEnded) return;
    if (nextPassWaits) {
        if (video) video->setIsEOF(true);
        if (audio) audio->setIsEOF(true);
    } else {
        seek(0, [](bool) {});
    }
}

void KZPlayerItem::trackDidFail(PlayerItemTrackProtocol& track, const NSError& error) {
    if (track.mediaType() != AVMEDIA_TYPE_AUDIO && track.mediaType() != AVMEDIA_TYPE_VIDEO) return;
    std::shared_ptr<PlayerItemTrackProtocol> dropped;
    bool nothingLeft = false;
    {
        std::lock_guard lock(valuesMutex_);
        auto same = [&](const auto& candidate) {
            return candidate && static_cast<PlayerItemTrackProtocol*>(candidate.get()) == &track;
        };
        // A late report from the tracks of an earlier opening says nothing of this one.
        if (same(audioStreams_)) {
            dropped = std::move(audioStreams_);
            audioStreams_.reset();
        } else if (same(videoStreams_)) {
            dropped = std::move(videoStreams_);
            videoStreams_.reset();
        } else {
            return;
        }
        std::erase_if(selectedStreamTracks_, [&](const auto& t) { return t.get() == dropped.get(); });
        std::erase_if(videoAudioTracks_, [&](const auto& t) {
            return static_cast<CapacityProtocol*>(dropped.get()) == t.get();
        });
        nothingLeft = !audioStreams_ && !videoStreams_;
    }
    bool audio = track.mediaType() == AVMEDIA_TYPE_AUDIO;
    // Packets of the stream are dropped from now on (route finds no track for them); the track
    // stays alive while its decode loop ends.
    dropped->shutdown();
    if (state() == KZPlayerItemState::closed) return;
    if (nothingLeft) {
        KZLogger::error(
            std::string("The ") + (audio ? "audio" : "video") +
            " stream cannot be decoded and nothing else is left to play: " + error.localizedDescription());
        fail(error);
        return;
    }
    KZLogger::error(std::string("The ") + (audio ? "audio" : "video") +
                    " stream cannot be decoded, playing on without it: " + error.localizedDescription());
    if (audio) isAudioStalled_ = true;
    // The track left may have handed out its last frame already, its end report then waiting
    // on the dropped one.
    auto video = videoTrack();
    auto remaining = audio ? std::static_pointer_cast<PlayerItemTrackProtocol>(video)
                           : std::static_pointer_cast<PlayerItemTrackProtocol>(audioTrack());
    bool done = audio ? handedOutAll(video) : handedOutAll(audioTrack());
    if (remaining && done) trackDidFinish(*remaining);
    // A start waiting for the dropped track to become playable goes on.
    checkBufferingSoonIfPlayable();
}

void KZPlayerItem::shutdown() { close(false); }

bool KZPlayerItem::close(bool atTheEnd) {
    std::function<void(bool)> handler;
    // Up to the close being queued and the tracks taken: a reopen seen closed before then had
    // its open run ahead of the close, which then freed the new open's context and tracks.
    std::unique_lock reopen(reopenMutex_);
    {
        std::lock_guard lock(conditionMutex_);
        if (state() == KZPlayerItemState::closed) return false;
        if (atTheEnd) {
            // Looked at again under the lock a seek takes: one asked since the end was seen
            // either still reads (the end stands only if it fails) or has landed, its tracks
            // decoding again. Closed then, the landed seek's play went back to the start.
            if (state() == KZPlayerItemState::seeking) {
                endWhileSeeking_ = true;
                return false;
            }
            if (!handedOutAll(videoTrack()) || !handedOutAll(audioTrack())) return false;
        }
        setState(KZPlayerItemState::closed);
        pendingSeek_ = false;
        handler = takeSeekHandler();
    }
    // Before the tracks: their decoders' closing is this item's own.
    heapReleaseClosing();
    auto self = shared_from_this();
    auto close = BlockOperation::make([self] { self->closeThread(); });
    close->setQueuePriority(OperationQueuePriority::veryHigh);
    close->setQualityOfService(QualityOfService::userInteractive);
    {
        std::lock_guard lock(operationsMutex_);
        auto last = readOperation_ ? readOperation_ : openOperation_;
        if (last) {
            last->cancel();
            close->addDependency(last);
        }
        closeOperation_ = close;
    }
    operationQueue_->addOperation(close);
    {
        std::lock_guard lock(conditionMutex_);
        condition_.notify_all();
    }
    // The tracks of this opening, taken now: a reopen before the task runs has new tracks,
    // which must not be shut down.
    std::vector<std::weak_ptr<PlayerItemTrackProtocol>> tracks;
    for (auto& track : selectedStreamTracks())
        tracks.push_back(track);
    reopen.unlock();
    DispatchQueue::global()->async([tracks = std::move(tracks)] {
        for (auto& weak : tracks)
            if (auto track = weak.lock()) track->shutdown();
    });
    completeSeek(std::move(handler), false);
    return true;
}

void KZPlayerItem::closeThread() {
    Thread::setCurrentName(operationQueue_->name() + ".close");
    for (auto& track : selectedStreamTracks())
        track->shutdown();
    releaseContext();
    duration_ = 0;
    // The scale filter of this open leaves with it: the same options may open the next media.
    if (addedVideoFilter_) {
        options_->videoFilters.modify([&](std::vector<std::string>& filters) {
            auto it = std::find(filters.begin(), filters.end(), *addedVideoFilter_);
            if (it != filters.end()) filters.erase(it);
        });
        addedVideoFilter_.reset();
    }
    {
        std::lock_guard lock(operationsMutex_);
        closeOperation_.reset();
        readOperation_.reset();
        openOperation_.reset();
    }
    // A prepareToPlay after the shutdown queued a new open behind this operation: keep it. A
    // reopen between the look at the state and the cancel had its open cancelled, and the item
    // waited in opening for good, its seek never completed.
    std::lock_guard reopen(reopenMutex_);
    if (state() == KZPlayerItemState::closed) operationQueue_->cancelAllOperations();
}

void KZPlayerItem::waitUntilIdle() { operationQueue_->waitUntilAllOperationsAreFinished(); }

bool KZPlayerItem::cannotGoBackTo(double time) const {
    {
        std::lock_guard lock(contextMutex_);
        if (!customIOBuffer_ || customIOBuffer_->isSeekable()) return false;
    }
    // Only back from the play: a target ahead of it, read already or not, is reached by reading
    // on (the IO object still holds what was read, or reads the body again from its start).
    double playhead = synchronizer()->currentTime().seconds() - startTime().seconds();
    return std::isfinite(playhead) && time < playhead;
}

bool KZPlayerItem::seekable() const {
    std::lock_guard lock(contextMutex_);
    return !fmtCtx_ || !(fmtCtx_->ctx_flags & AVFMTCTX_UNSEEKABLE);
}
