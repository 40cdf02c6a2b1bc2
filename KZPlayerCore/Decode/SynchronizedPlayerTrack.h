#pragma once
// A decode track: turns the packets of one selected stream into decoded frames and holds them
// in its render queue until an output takes them. This track decodes each packet at once, on
// the thread that hands it over (the item's read thread, for subtitles); the asynchronous
// track decodes on a thread of its own.
//
// state, isEOF, seekTime, wantsNewKeyFrame and isLoopMode are read and written from the read
// thread, the decode thread and the output threads; each is read and written as a whole and a
// new value is seen by the decode loop on its next pass. A seek's target changes together with
// the count of seeks, under seekMutex_. Bit-rate figures and the decoders are touched only by
// the thread that decodes.

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Decode/DecodeProtocol.h"
#include "KZPlayerCore/Decode/FFDecoder.h"
#include "KZPlayerCore/Decode/PlayerTrack.h"
#include "KZPlayerCore/Decode/RingBuffer.h"
#include "KZPlayerCore/Output/ColorRange.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/SubtitleDecoder.h"
#include "Platform/Dispatch/Clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
}

enum class DecodingState { idle = 0, decoding = 1, flush = 2, closed = 3, failed = 4, finished = 5 };

[[noreturn]] inline void trackFatal(const char* message, int value) {
    std::fprintf(stderr, "Fatal error: %s%d\n", message, value);
    std::abort();
}

template <class Frame>
class SynchronizedPlayerTrack : public PlayerItemTrackProtocol,
                                public std::enable_shared_from_this<SynchronizedPlayerTrack<Frame>> {
public:
    SynchronizedPlayerTrack(AVMediaType mediaType, uint8_t frameCapacity, std::shared_ptr<KZOptions> options,
                            float fps)
        : mediaType_(mediaType), options_(std::move(options)),
          renderQueue_(makeRenderQueue(mediaType, frameCapacity)) {
        renderQueue_->setFps(fps);
    }
    ~SynchronizedPlayerTrack() override = default;

    // Buffer figures.
    float fps() const override { return renderQueue_->fps(); }
    int64_t packetCount() const override { return 0; }
    int64_t frameCount() const override { return renderQueue_->count(); }
    int64_t frameMaxCount() const override { return renderQueue_->maxCount(); }
    bool isEOF() const override { return isEOF_.load(); }
    void setIsEOF(bool value) override { isEOF_.store(value); }
    AVMediaType mediaType() const override { return mediaType_; }
    bool isLoopMode() const override { return isLoopMode_.load(); }
    void setIsLoopMode(bool value) override { isLoopMode_.store(value); }

    double seekTime() const { return seekTime_.load(); }
    DecodingState state() const { return state_.load(); }
    // Setting `finished` also clears the seek target.
    void setState(DecodingState value) {
        state_.store(value);
        if (value == DecodingState::finished) {
            seekTime_.store(0);
            finishes_.fetch_add(1);
        }
    }
    RingBuffer<Frame>& renderQueue() { return *renderQueue_; }
    std::weak_ptr<PlayerTrackDelegate> delegate() const {
        std::lock_guard lock(delegateMutex_);
        return delegate_;
    }
    void setDelegate(std::weak_ptr<PlayerTrackDelegate> delegate) {
        std::lock_guard lock(delegateMutex_);
        delegate_ = std::move(delegate);
    }
    ColorRange colorRange() const { return colorRange_.load(); }
    void setColorRange(ColorRange range) { colorRange_.store(range); }
    int32_t lastPacketBytes() const { return lastPacketBytes_; }
    double lastPacketSeconds() const { return lastPacketSeconds_; }
    bool wantsNewKeyFrame() const { return wantsNewKeyFrame_.load(); }
    double bitrate() const { return bitrate_.load(); }
    // Packets handed to the decoders since the track was made.
    int64_t packetsDecoded() const { return packetsDecoded_.load(); }
    // The failure that stopped the track, kept for the owner.
    std::optional<NSError> error() const {
        std::lock_guard lock(errorMutex_);
        return error_;
    }
    const std::shared_ptr<KZOptions>& options() const { return options_; }
    // Where seek targets count from. The item sets its own start, so that every stream of a
    // media whose streams start apart lands at the same time; a track made alone counts from
    // its stream's start.
    void setTimeOrigin(CMTime origin) {
        std::lock_guard lock(originMutex_);
        timeOrigin_ = origin;
    }

    void decode() override {
        wantsNewKeyFrame_ = true;
        isEOF_ = false;
        setState(DecodingState::decoding);
    }

    // The state goes to flush before the target is set: a frame that saw the state before
    // then also read the count of seeks before this one, and leaves the new target alone.
    void seek(double time) override {
        isEOF_ = false;
        setState(DecodingState::flush);
        setSeekTarget(time);
        wantsNewKeyFrame_ = true;
        renderQueue_->flush();
        setIsLoopMode(false);
    }

    std::optional<std::pair<uint64_t, double>> packetCacheIndex(double, bool) override {
        std::fputs("Fatal error: Not implemented\n", stderr);
        std::abort();
    }
    void seek(uint64_t) override {}

    void putPacket(std::shared_ptr<KZPacket> packet) override {
        switch (state()) {
        case DecodingState::decoding:
            doDecode(packet);
            break;
        case DecodingState::flush:
            for (auto& [index, decoder] : decoders_)
                decoder->flushCodec();
            setState(DecodingState::decoding);
            doDecode(packet);
            break;
        default:
            break;
        }
    }

    void shutdown() override {
        if (state() == DecodingState::idle) return;
        setState(DecodingState::closed);
        renderQueue_->shutdown();
    }

    // Pops a frame for an output; tells the delegate, once per finish, that the track is
    // finished and empty: outputs poll many times a second after the end. `flushCountAtPop`
    // receives the render queue's flush count as the frame was taken.
    std::shared_ptr<Frame> getOutputRender(bool wait = false,
                                           const std::function<bool(const Frame&, int64_t)>& where = {},
                                           uint64_t* flushCountAtPop = nullptr) {
        // A finished track brings no more frames: waiting on its empty ring would hold the
        // output (and the end report its next pull makes) for good.
        auto frame = renderQueue_->pop(wait && state() != DecodingState::finished, where, flushCountAtPop);
        if (frame) return frame;
        // The finish is claimed by its number, taken before looking: the other track's report
        // may restart this one (a loop) between the look and the claim, and a claim by flag
        // would then swallow the report of the pass that follows. A finish that comes after
        // the number was taken is claimed by the next pull.
        uint64_t finish = finishes_.load();
        if (finish == 0 || state() != DecodingState::finished || frameCount() != 0) return frame;
        uint64_t reported = reportedFinish_.load();
        while (reported < finish && !reportedFinish_.compare_exchange_weak(reported, finish)) {
        }
        if (reported < finish)
            if (auto owner = delegate().lock()) owner->trackDidFinish(*this);
        return frame;
    }

    // Decodes one packet on the calling thread.
    void doDecode(const std::shared_ptr<KZPacket>& packet) {
        if (!packet || !packet->corePacket()) return;
        const auto& stream = packet->stream();
        bool key = (packet->corePacket()->flags & AV_PKT_FLAG_KEY) != 0;
        bool subtitle = stream && stream->mediaType() == AVMEDIA_TYPE_SUBTITLE;
        if (key && !subtitle) {
            double s = packet->seconds();
            if (lastPacketSeconds_ < 0 || s - lastPacketSeconds_ < 0) {
                bitrate_ = 0;
                lastPacketBytes_ = 0;
                lastPacketSeconds_ = s;
            } else if (s - lastPacketSeconds_ > 1.0) {
                bitrate_ = lastPacketBytes_ / (s - lastPacketSeconds_);
                lastPacketBytes_ = 0;
                lastPacketSeconds_ = s;
            }
        }
        // Saturates: a subtitle track never resets the count.
        int64_t bytes = static_cast<int64_t>(lastPacketBytes_) + packet->size();
        lastPacketBytes_ =
            static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));

        if (wantsNewKeyFrame_) {
            if (stream && stream->mediaType() == AVMEDIA_TYPE_VIDEO) {
                if (!key) return;
                wantsNewKeyFrame_ = false;
            } else {
                wantsNewKeyFrame_ = false;
            }
        }
        int32_t index = packet->corePacket()->stream_index;
        auto it = decoders_.find(index);
        if (it == decoders_.end()) {
            if (!stream) return;
            it = decoders_.emplace(index, makeDecoder(stream)).first;
            if (mediaType_ != AVMEDIA_TYPE_SUBTITLE) {
                std::weak_ptr<SynchronizedPlayerTrack> owner = this->weak_from_this();
                CMTime start = stream->startTime();
                it->second->setFrameWanted([owner, start](int64_t end, AVRational tb) {
                    auto self = owner.lock();
                    return !self || !self->endsBeforeSeekTarget(end, tb, self->timeOrigin(start));
                });
            }
        }
        // Kept for the drain at the end of the stream, which only decode loops run. A subtitle
        // track's packet would hold its stream, which holds the track: a cycle never freed.
        if (mediaType_ != AVMEDIA_TYPE_SUBTITLE) lastPackets_[index] = packet;
        packetsDecoded_.fetch_add(1);
        std::weak_ptr<SynchronizedPlayerTrack> weak = this->weak_from_this();
        it->second->decodeFrame(packet, [weak, packet](Result<std::shared_ptr<DecodedFrame>> result) {
            if (auto self = weak.lock()) self->handleDecoded(std::move(result), packet);
        });
        if (mediaType_ == AVMEDIA_TYPE_AUDIO || mediaType_ == AVMEDIA_TYPE_VIDEO) {
            bool audio = mediaType_ == AVMEDIA_TYPE_AUDIO;
            options_->timeMetrics.modify([audio](KZOptions::TimeMetrics& m) {
                double& slot = audio ? m.firstDecodeAudioTime : m.firstDecodeVideoTime;
                if (slot == 0) slot = Clock::currentTime();
            });
        }
    }

    virtual std::shared_ptr<DecodeProtocol> makeDecoder(const std::shared_ptr<KZMediaStream>& stream) {
        switch (mediaType_) {
        case AVMEDIA_TYPE_SUBTITLE:
            return std::make_shared<SubtitleDecoder>(stream, options_, colorRange());
        case AVMEDIA_TYPE_AUDIO:
        case AVMEDIA_TYPE_VIDEO:
            return std::make_shared<FFDecoder>(stream, options_);
        default:
            trackFatal("Unsupported media type: ", static_cast<int>(mediaType_));
        }
    }

protected:
    static std::unique_ptr<RingBuffer<Frame>> makeRenderQueue(AVMediaType type, uint8_t capacity) {
        switch (type) {
        case AVMEDIA_TYPE_AUDIO:
            return std::make_unique<RingBuffer<Frame>>(capacity, false, false);
        case AVMEDIA_TYPE_VIDEO:
            return std::make_unique<RingBuffer<Frame>>(capacity, true, false);
        case AVMEDIA_TYPE_SUBTITLE:
            return std::make_unique<RingBuffer<Frame>>(capacity, false, true);
        default:
            trackFatal("Unsupported media type: ", static_cast<int>(type));
        }
    }

    void handleDecoded(Result<std::shared_ptr<DecodedFrame>> result,
                       const std::shared_ptr<KZPacket>& packet) {
        if (!result) {
            {
                std::lock_guard lock(errorMutex_);
                error_ = result.error();
            }
            setState(DecodingState::failed);
            KZLogger::error("Decoding failed: " + result.error().localizedDescription());
            if (auto owner = delegate().lock()) owner->trackDidFail(*this, result.error());
            return;
        }
        // Read before the state: a seek sets the state, then its target, then flushes the ring,
        // so a frame of the old position either sees the state, or finds the ring flushed since
        // (and is dropped) and the count of seeks changed (and keeps the new target).
        uint64_t seeks = seeks_.load();
        uint64_t flushes = renderQueue_->flushCount();
        DecodingState current = state();
        if (current == DecodingState::flush || current == DecodingState::closed) return;
        willCheckSeekTarget();
        std::shared_ptr<DecodedFrame> frame = *result;
        if (seekTime_ > 0) {
            CMTime start = timeOrigin(packet->stream() ? packet->stream()->startTime() : CMTime::zero());
            if (endsBeforeSeekTarget(frame->timestamp() + frame->duration(), frame->timebase(), start)) return;
            clearSeekTarget(seeks);
        }
        auto typed = std::dynamic_pointer_cast<Frame>(frame);
        if (!typed) return;
        renderQueue_->pushUnlessFlushedSince(std::move(typed), flushes);
        if (packet->stream()) renderQueue_->setFps(packet->stream()->nominalFrameRate());
        if (mediaType_ != AVMEDIA_TYPE_SUBTITLE)
            if (auto owner = delegate().lock()) owner->trackDidDecodeFrame(*this);
    }

    void setSeekTarget(double time) {
        std::lock_guard lock(seekMutex_);
        seeks_.fetch_add(1);
        seekTime_.store(time);
    }
    // The target is reached: cleared unless a seek has come since `seeks` was read.
    void clearSeekTarget(uint64_t seeks) {
        std::lock_guard lock(seekMutex_);
        if (seeks_.load() == seeks) seekTime_.store(0);
    }

    // Called on the decoding thread between a frame's look at the state and at the seek
    // target; a seek may come in between. Tests hold the thread here.
    virtual void willCheckSeekTarget() {}

    CMTime timeOrigin(CMTime streamStart) const {
        std::lock_guard lock(originMutex_);
        return timeOrigin_.value_or(streamStart);
    }

    // Whether a frame ending at `end` lies before the seek's target (none: false).
    bool endsBeforeSeekTarget(int64_t end, AVRational tb, CMTime start) const {
        double target = seekTime_.load();
        if (!(target > 0)) return false;
        // Frame times are absolute while the target counts from the origin (MPEG-TS starts well
        // after 0): compare both from the origin, subtracting in ticks so a frame that ends
        // exactly at the target is not lost to rounding.
        double seconds = 0;
        if (tb.den != 0 && start.timescale == tb.den)
            seconds = static_cast<double>(end * tb.num - start.value) / tb.den;
        else if (tb.den != 0)
            seconds = static_cast<double>(end) * tb.num / tb.den - start.seconds();
        return end < 1 || seconds < target;
    }

    void flushDecoders() {
        for (auto& [index, decoder] : decoders_)
            decoder->flushCodec();
    }
    void shutdownDecoders() {
        for (auto& [index, decoder] : decoders_)
            decoder->shutdown();
        decoders_.clear();
        lastPackets_.clear();
    }
    // The end of the stream: every decoder hands out what it still holds.
    void drainDecoders() {
        for (auto& [index, decoder] : decoders_) {
            auto last = lastPackets_[index];
            std::weak_ptr<SynchronizedPlayerTrack> weak = this->weak_from_this();
            decoder->drain(last, [weak, last](Result<std::shared_ptr<DecodedFrame>> result) {
                if (auto self = weak.lock()) self->handleDecoded(std::move(result), last);
            });
        }
    }

    const AVMediaType mediaType_;
    const std::shared_ptr<KZOptions> options_;
    std::atomic<bool> isEOF_{false};
    std::atomic<bool> isLoopMode_{false};
    std::mutex seekMutex_;
    std::atomic<double> seekTime_{0};
    std::atomic<uint64_t> seeks_{0}; // seeks made; changed with seekTime_ under seekMutex_
    std::unique_ptr<RingBuffer<Frame>> renderQueue_;
    std::map<int32_t, std::shared_ptr<DecodeProtocol>> decoders_;
    std::map<int32_t, std::shared_ptr<KZPacket>> lastPackets_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<PlayerTrackDelegate> delegate_;
    std::atomic<ColorRange> colorRange_{ColorRange::sdr};
    std::atomic<DecodingState> state_{DecodingState::idle};
    std::atomic<uint64_t> finishes_{0};       // times the track has become finished
    std::atomic<uint64_t> reportedFinish_{0}; // the last of them told to the delegate
    int32_t lastPacketBytes_ = 0;
    double lastPacketSeconds_ = -1.0;
    std::atomic<bool> wantsNewKeyFrame_{false};
    std::atomic<double> bitrate_{0};
    std::atomic<int64_t> packetsDecoded_{0};
    mutable std::mutex errorMutex_;
    std::optional<NSError> error_;
    mutable std::mutex originMutex_;
    std::optional<CMTime> timeOrigin_;
};
