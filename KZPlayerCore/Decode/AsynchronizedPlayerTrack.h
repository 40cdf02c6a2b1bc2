#pragma once
// A decode track that stores packets in a growing packet ring and decodes them on a thread of
// its own: one operation queue per track, "com.kzplayer." plus the media type's four letters,
// one operation at a time, on a 2 MiB stack. The read thread never blocks on it; the decode
// thread blocks when the render queue is full and resumes when the output has taken half.
//
// The owner calls shutdown() before letting the track go: the decode loop keeps the track
// alive while it runs.

#include "KZPlayerCore/Decode/SynchronizedPlayerTrack.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Dispatch/Thread.h"

#include <atomic>
#include <memory>
#include <mutex>

// AVFoundation's four-letter media type text.
inline std::string mediaTypeRawText(AVMediaType type) {
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return "vide";
    case AVMEDIA_TYPE_AUDIO:
        return "soun";
    case AVMEDIA_TYPE_SUBTITLE:
        return "sbtl";
    default:
        return "????";
    }
}

template <class Frame> class AsynchronizedPlayerTrack : public SynchronizedPlayerTrack<Frame> {
    using Base = SynchronizedPlayerTrack<Frame>;
    using PacketRing = RingBuffer<KZPacket>;

public:
    static constexpr size_t kDecodeStackSize = 0x200000;

    AsynchronizedPlayerTrack(AVMediaType mediaType, uint8_t frameCapacity, std::shared_ptr<KZOptions> options,
                             float fps)
        : Base(mediaType, frameCapacity, std::move(options), fps),
          operationQueue_(OperationQueue::make("com.kzplayer." + mediaTypeRawText(mediaType))),
          packetQueue_(std::make_shared<PacketRing>(256, false, true)) {
        operationQueue_->setMaxConcurrentOperationCount(1);
        operationQueue_->setQualityOfService(QualityOfService::userInteractive);
        operationQueue_->setThreadStackSize(kDecodeStackSize);
        this->renderQueue_->setFps(fps);
    }

    int64_t packetCount() const override {
        auto ring = inputQueue();
        return ring ? ring->count() : 0;
    }

    void setIsEOF(bool value) override {
        Base::setIsEOF(value);
        // A loop waiting on the empty packet ring learns of the end at once.
        if (value) packetQueue()->wakeReaders();
    }

    // The mode changes together with the queues, under their lock: a packet the read thread
    // hands over meanwhile goes to the queue that the mode it sees names.
    void setIsLoopMode(bool value) override {
        if (value) {
            {
                std::lock_guard lock(queuesMutex_);
                Base::setIsLoopMode(true);
                loopPacketQueue_ = std::make_shared<PacketRing>(256, false, true);
            }
            setIsEOF(true);
            return;
        }
        std::shared_ptr<PacketRing> old;
        {
            std::lock_guard lock(queuesMutex_);
            Base::setIsLoopMode(false);
            if (!loopPacketQueue_) return;
            old = std::move(packetQueue_);
            packetQueue_ = std::move(loopPacketQueue_);
            loopPacketQueue_.reset();
        }
        old->shutdown();
        // The pass before has ended, or is ending: decoding starts again on the next pass.
        decode();
    }

    // Starts the decode loop. A loop that is still running goes on; one that has seen the end
    // or a failure and is on its way out starts over instead of ending (it looks at the state
    // under the same lock before it ends). A shut-down track stays down.
    void decode() override {
        this->wantsNewKeyFrame_ = true;
        this->isEOF_ = false;
        std::lock_guard lock(queuesMutex_);
        restarts_.fetch_add(1);
        DecodingState current = this->state();
        if (current == DecodingState::closed) return;
        if (loopRunning_) {
            if (current == DecodingState::finished || current == DecodingState::failed)
                this->setState(DecodingState::decoding);
            return;
        }
        loopRunning_ = true;
        // Decoding from now on, not from when the thread starts: a shutdown in between must
        // find the track running, or the loop would start after it and wait for good.
        this->setState(DecodingState::decoding);
        std::weak_ptr<Base> weak = this->weak_from_this();
        auto operation = BlockOperation::make(nullptr);
        std::weak_ptr<BlockOperation> weakOperation = operation;
        std::string name = operationQueue_->name();
        operation->addExecutionBlock([weak, weakOperation, name] {
            auto self = std::static_pointer_cast<AsynchronizedPlayerTrack>(weak.lock());
            if (!self) return;
            Thread::setCurrentName(name);
            self->decodeLoop(weakOperation);
        });
        operation->setQueuePriority(OperationQueuePriority::veryHigh);
        operation->setQualityOfService(QualityOfService::userInteractive);
        decodeOperation_ = operation;
        operationQueue_->addOperation(operation);
    }

    void putPacket(std::shared_ptr<KZPacket> packet) override {
        // Once taken, the ring stays right: a loop queue that becomes the packet queue keeps
        // the packet for the pass it belongs to.
        if (auto ring = inputQueue()) ring->push(std::move(packet));
    }

    void seek(double time) override {
        if (this->state() == DecodingState::closed) return;
        decode();
        packetQueue()->flush();
        // Packets of the next loop pass lie before the target as much as the others do: they
        // go, rather than becoming the packet queue when the base seek leaves loop mode.
        {
            std::lock_guard lock(queuesMutex_);
            loopPacketQueue_.reset();
        }
        Base::seek(time);
    }

    // The running index of the packet to restart from, and its time; see the search rules.
    std::optional<std::pair<uint64_t, double>> packetCacheIndex(double time, bool needKeyFrame) override {
        return packetQueue()->withSlots([&](auto& slots) -> std::optional<std::pair<uint64_t, double>> {
            auto isKey = [](const KZPacket& p) {
                return p.corePacket() && (p.corePacket()->flags & AV_PKT_FLAG_KEY) != 0;
            };
            const auto& first = slots.at(slots.read());
            if (!first || slots.read() == slots.write()) return std::nullopt;
            if (time > first->seconds()) {
                for (uint64_t i = slots.read() + 1; i < slots.write(); ++i) {
                    const auto& p = slots.at(i);
                    if (!p) return std::nullopt;
                    if (p->seconds() < time) continue;
                    if (!needKeyFrame || isKey(*p)) return std::make_pair(i, p->seconds());
                    for (uint64_t j = i - 1; j > slots.read(); --j) {
                        const auto& back = slots.at(j);
                        if (back && isKey(*back)) return std::make_pair(j, back->seconds());
                    }
                    return std::nullopt;
                }
                return std::nullopt;
            }
            for (uint64_t i = slots.read(); i >= 1; --i) {
                const auto& p = slots.at(i);
                if (!p) return std::nullopt;
                if (p->seconds() <= time && (!needKeyFrame || isKey(*p)))
                    return std::make_pair(i, p->seconds());
            }
            return std::nullopt;
        });
    }

    void seek(uint64_t toCacheIndex) override {
        if (this->state() == DecodingState::closed) return;
        this->isEOF_ = false;
        this->setState(DecodingState::flush);
        this->setSeekTarget(0);
        this->renderQueue_->flush();
        setIsLoopMode(false);
        packetQueue()->withSlots([&](auto& slots) {
            slots.setRead(toCacheIndex);
            return 0;
        });
    }

    void shutdown() override {
        if (this->state() == DecodingState::idle) return;
        Base::shutdown();
        packetQueue()->shutdown();
    }

    std::shared_ptr<PacketRing> packetQueue() const {
        std::lock_guard lock(queuesMutex_);
        return packetQueue_;
    }
    std::shared_ptr<PacketRing> loopPacketQueue() const {
        std::lock_guard lock(queuesMutex_);
        return loopPacketQueue_;
    }
    const std::shared_ptr<OperationQueue>& operationQueue() const { return operationQueue_; }
    // Waits until the current decode loop has ended (tests and shutdown paths).
    void waitUntilDecodeEnds() { operationQueue_->waitUntilAllOperationsAreFinished(); }

private:
    // Where packets from the read thread go: the loop queue in loop mode, else the packet queue
    // (none between a seek dropping the loop queue and it leaving loop mode).
    std::shared_ptr<PacketRing> inputQueue() const {
        std::lock_guard lock(queuesMutex_);
        return this->isLoopMode_.load() ? loopPacketQueue_ : packetQueue_;
    }

    // Called by the loop when it is about to end: false when decode() or a seek has set it
    // going again meanwhile, so the loop carries on instead of ending.
    bool endLoop() {
        std::lock_guard lock(queuesMutex_);
        DecodingState current = this->state();
        if (current == DecodingState::decoding || current == DecodingState::flush) return false;
        loopRunning_ = false;
        return true;
    }

    void decodeLoop(const std::weak_ptr<BlockOperation>& weakOperation) {
        // isEOF is left alone here: the read thread may already have marked the end before this
        // thread started, and clearing it would leave the loop waiting for good.
        // A shutdown that came before this thread started stays: its rings give nothing, and
        // a loop that believed it was decoding would spin on them.
        DecodingState current = this->state();
        while (current != DecodingState::closed && !casState(current, DecodingState::decoding))
            current = this->state();
        if (current == DecodingState::closed) {
            this->shutdownDecoders();
            endLoop();
            return;
        }
        for (auto& [index, decoder] : this->decoders_)
            decoder->restart();
        auto cancelled = [&] {
            auto operation = weakOperation.lock();
            return !operation || operation->isCancelled();
        };
        while (true) {
            if (cancelled()) {
                std::lock_guard lock(queuesMutex_);
                loopRunning_ = false;
                return;
            }
            switch (this->state()) {
            case DecodingState::flush:
                this->flushDecoders();
                casState(DecodingState::flush, DecodingState::decoding);
                continue;
            case DecodingState::closed:
            case DecodingState::failed:
            case DecodingState::finished:
                // A restart meanwhile carries on with new decoders, as a new loop would.
                this->shutdownDecoders();
                if (endLoop()) return;
                continue;
            case DecodingState::idle:
                if (endLoop()) return;
                continue;
            case DecodingState::decoding:
                break;
            }
            auto ring = packetQueue();
            // Taken before the end is looked at: a restart after this makes that end stale.
            uint64_t restarts = restarts_.load();
            if (this->isEOF() && ring->count() == 0) {
                // Frames the decoders still hold belong to the end of the stream.
                this->drainDecoders();
                finishUnlessRestarted(restarts);
                continue;
            }
            uint64_t flushCount = 0;
            auto packet = ring->pop(true, {}, &flushCount);
            if (!packet) continue;
            if (auto owner = this->delegate().lock()) owner->trackDidTakePacket(*this);
            switch (this->state()) {
            case DecodingState::decoding:
                this->doDecode(packet);
                break;
            case DecodingState::flush:
                // A seek came while the loop waited. A packet pushed after it (typically the
                // key packet the seek landed on) is decoded after the flush; one taken before
                // the ring was flushed is stale.
                if (ring == packetQueue() && flushCount == ring->flushCount()) {
                    this->flushDecoders();
                    if (casState(DecodingState::flush, DecodingState::decoding)) this->doDecode(packet);
                }
                break;
            default:
                break;
            }
        }
    }

    // The end of the input seen before a restart (decode(), or a seek, which restarts) is not
    // the end of what comes after it: the loop then goes on decoding. Checked under the lock
    // decode() restarts under, or a restart while the decoders drained would find the loop
    // still decoding, and the loop would then finish and end with the new input unread.
    void finishUnlessRestarted(uint64_t restarts) {
        bool changed;
        {
            std::lock_guard lock(queuesMutex_);
            if (restarts_.load() != restarts) return;
            DecodingState from = DecodingState::decoding;
            changed = this->state_.compare_exchange_strong(from, DecodingState::finished);
            if (changed) {
                this->seekTime_ = 0;
                this->finishes_.fetch_add(1);
            }
        }
        // An output waiting for the next frame learns that there is none.
        if (changed) this->renderQueue().wakeReaders();
    }

    // For the states other than the end (see finishUnlessRestarted).
    bool casState(DecodingState from, DecodingState to) { return this->state_.compare_exchange_strong(from, to); }

    std::shared_ptr<OperationQueue> operationQueue_;
    mutable std::mutex queuesMutex_;
    std::shared_ptr<BlockOperation> decodeOperation_;
    bool loopRunning_ = false;  // a decode loop is queued or running; under queuesMutex_
    std::atomic<uint64_t> restarts_{0};  // calls of decode(); changed under queuesMutex_
    std::shared_ptr<PacketRing> loopPacketQueue_;
    std::shared_ptr<PacketRing> packetQueue_;
};
