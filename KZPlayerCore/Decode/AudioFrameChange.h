#pragma once
// The converter of an audio stream's decoded frames: libswresample turns each into the
// stream's interleaved output format (and mixes layouts the output cannot play down to
// stereo). Used only by its decoder, on the audio track's decode thread.

#include "KZPlayerCore/Decode/AudioFrame.h"
#include "KZPlayerCore/Decode/FFChannelLayout.h"
#include "KZPlayerCore/Decode/FrameChange.h"

#include <memory>

struct SwrContext;

class AudioFrameChange : public FrameChange {
public:
    AudioFrameChange(SwrContext* swrContext, std::shared_ptr<const FFChannelLayout> ffLayout,
                     bool needResample);
    ~AudioFrameChange() override;

    // Builds the resampler for `layout` ("[AF]: " logs). False, with an error log, when
    // libswresample refuses it. Does not store the layout.
    bool setup(const FFChannelLayout& layout);

    // Rebuilds the resampler when the frame's sample format, layout or rate differ from the
    // current ones. Fails with auidoSwrInit ("layoutDescription": the previous layout).
    Result<std::shared_ptr<DecodedFrame>> change(const AVFrame* avframe) override;
    std::shared_ptr<DecodedFrame> applyDoviRPU(const std::vector<uint8_t>&,
                                               std::shared_ptr<DecodedFrame> f) override {
        return f;
    }
    std::shared_ptr<DecodedFrame> applyAmbientViewingEnvironment(const std::vector<uint8_t>&,
                                                                 std::shared_ptr<DecodedFrame> f) override {
        return f;
    }
    std::shared_ptr<DecodedFrame> applyContentLightLevel(const std::vector<uint8_t>&,
                                                         std::shared_ptr<DecodedFrame> f) override {
        return f;
    }
    std::shared_ptr<DecodedFrame> applyMasteringDisplay(const std::vector<uint8_t>&,
                                                        std::shared_ptr<DecodedFrame> f) override {
        return f;
    }
    void shutdown() override;

    const std::shared_ptr<const FFChannelLayout>& ffLayout() const { return ffLayout_; }
    bool hasResampler() const { return swrContext_ != nullptr; }
    bool needResample = true;

private:
    SwrContext* swrContext_;
    std::shared_ptr<const FFChannelLayout> ffLayout_;
};
