#pragma once
// Turns a decoded FFmpeg frame into the pipeline's own frame object, and carries the HDR side
// data the decoder found onto it. Used only by its decoder, on the track's decode thread.

#include "KZPlayerCore/Decode/QueuableItem.h"
#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;

class FrameChange {
public:
    virtual ~FrameChange() = default;
    virtual Result<std::shared_ptr<DecodedFrame>> change(const AVFrame* avframe) = 0;
    virtual std::shared_ptr<DecodedFrame> applyDoviRPU(const std::vector<uint8_t>& bytes,
                                                       std::shared_ptr<DecodedFrame> frame) = 0;
    virtual std::shared_ptr<DecodedFrame>
    applyAmbientViewingEnvironment(const std::vector<uint8_t>& bytes,
                                   std::shared_ptr<DecodedFrame> frame) = 0;
    // MaxCLL high, low, MaxFALL high, low.
    virtual std::shared_ptr<DecodedFrame> applyContentLightLevel(const std::vector<uint8_t>& bytes,
                                                                 std::shared_ptr<DecodedFrame> frame) = 0;
    virtual std::shared_ptr<DecodedFrame> applyMasteringDisplay(const std::vector<uint8_t>& bytes,
                                                                std::shared_ptr<DecodedFrame> frame) = 0;
    virtual void shutdown() = 0;
};
