#pragma once
// The decoder interface of a track. A track creates one decoder per stream index on the first
// packet of that stream and drives it from one thread only (its decode thread, or for a
// synchronous track the thread that hands it packets). The completion handler is called on that
// thread before the call returns: once per decoded frame, or with a failure.

#include "KZPlayerCore/Decode/KZPacket.h"
#include "KZPlayerCore/Decode/QueuableItem.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

class DecodeProtocol {
public:
    using CompletionHandler = std::function<void(Result<std::shared_ptr<DecodedFrame>>)>;
    // Asked with a decoded frame's end (timestamp plus duration, in `timebase`) before the frame
    // is converted: false drops it unconverted (frames before a seek's target).
    using FrameWanted = std::function<bool(int64_t end, AVRational timebase)>;

    virtual ~DecodeProtocol() = default;
    // Forget the decoding state before a new decode loop starts.
    virtual void restart() = 0;
    virtual void decodeFrame(const std::shared_ptr<KZPacket>& packet,
                             const CompletionHandler& completionHandler) = 0;
    // Forget the decoding state after a seek.
    virtual void flushCodec() = 0;
    virtual void shutdown() = 0;
    // The stream has ended: hand out the frames the decoder still holds. `packet` is the last
    // packet decoded (for its stream and time base), or null when none was.
    virtual void drain(const std::shared_ptr<KZPacket>& lastPacket,
                       const CompletionHandler& completionHandler) {
        (void)lastPacket;
        (void)completionHandler;
    }
    // Decoders that convert their frames ask `wanted` first; others hand out every frame.
    virtual void setFrameWanted(FrameWanted wanted) { (void)wanted; }
};
