#pragma once
// The interfaces through which the item drives its decode tracks and reads their buffer
// figures, and through which a track tells the item it has finished or failed.

#include "KZPlayerCore/Decode/KZPacket.h"
#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

extern "C" {
#include <libavutil/avutil.h>
}

class CapacityProtocol {
public:
    virtual ~CapacityProtocol() = default;
    virtual float fps() const = 0;
    virtual int64_t packetCount() const = 0;
    virtual int64_t frameCount() const = 0;
    virtual int64_t frameMaxCount() const = 0;
    virtual bool isEOF() const = 0;
    virtual AVMediaType mediaType() const = 0;
    // (packets + frames) / fps seconds; 0 while the rate is unknown.
    double loadedTime() const {
        double rate = fps();
        if (!(rate > 0)) return 0;
        return static_cast<double>(packetCount() + frameCount()) / rate;
    }
};

class PlayerItemTrackProtocol : public CapacityProtocol {
public:
    virtual bool isLoopMode() const = 0;
    virtual void setIsLoopMode(bool value) = 0;
    // Marking the end wakes a decode loop that waits for packets, so it can finish.
    virtual void setIsEOF(bool value) = 0;
    virtual void decode() = 0;
    virtual void seek(double time) = 0;
    // A running index of the packet cache and that packet's time in seconds.
    virtual std::optional<std::pair<uint64_t, double>> packetCacheIndex(double time, bool needKeyFrame) = 0;
    virtual void seek(uint64_t toCacheIndex) = 0;
    virtual void putPacket(std::shared_ptr<KZPacket> packet) = 0;
    virtual void shutdown() = 0;
};

// The owner of the tracks (the item). Called on the thread that noticed: the output thread
// that popped the last frame, or the decode thread that met the failure.
class PlayerTrackDelegate {
public:
    virtual ~PlayerTrackDelegate() = default;
    // The track has decoded and handed out its last frame.
    virtual void trackDidFinish(PlayerItemTrackProtocol& track) = 0;
    // The track's decoder failed (it could not be set up, or a frame could not be decoded or
    // converted); the track decodes nothing more. The owner drops the stream or fails the item.
    virtual void trackDidFail(PlayerItemTrackProtocol& track, const NSError& error) {
        (void)track;
        (void)error;
    }
    // A decoded frame has gone into the track's render queue (on the decoding thread).
    virtual void trackDidDecodeFrame(PlayerItemTrackProtocol& track) { (void)track; }
    // A packet has left the track's packet queue for its decoder (on the decoding thread). A
    // frame-threaded decoder takes several before it hands out a frame, which lowers the
    // track's loaded time without a frame to show for it.
    virtual void trackDidTakePacket(PlayerItemTrackProtocol& track) { (void)track; }
};
