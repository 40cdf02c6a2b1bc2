#include "KZPlayerCore/Decode/AudioFrameChange.h"

#include "KZPlayerCore/Core/AVError.h"
#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Core/KZLogger.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

AudioFrameChange::AudioFrameChange(SwrContext* swrContext, std::shared_ptr<const FFChannelLayout> ffLayout,
                                   bool needResample)
    : needResample(needResample), swrContext_(swrContext), ffLayout_(std::move(ffLayout)) {}

AudioFrameChange::~AudioFrameChange() {
    swr_free(&swrContext_);
}

bool AudioFrameChange::setup(const FFChannelLayout& layout) {
    KZLogger::info("[AF]: " + layout.description());
    swr_free(&swrContext_);
    const AVAudioFormat& out = *layout.dstAVFFormat();
    // FFmpeg 5.1 takes the layouts as non-const pointers; it only reads them.
    auto* outLayout = const_cast<AVChannelLayout*>(&layout.dstAVChannelLayout());
    auto* inLayout = const_cast<AVChannelLayout*>(&layout.avChannelLayout());
    int result =
        swr_alloc_set_opts2(&swrContext_, outLayout, sampleFormat(out), static_cast<int>(out.sampleRate()),
                            inLayout, layout.sampleFormat(), layout.sampleRate(), 0, nullptr);
    // A mix down to stereo (more channels than the device takes) adds them up, and float
    // output is not clipped by the converter: the matrix is scaled to stay within full scale.
    if (result >= 0) result = av_opt_set_double(swrContext_, "rematrix_maxval", 1.0, 0);
    if (result >= 0) result = swr_init(swrContext_);
    if (result < 0) {
        KZLogger::error("[AF]: Failed to initialize audio resampling context: " + avErrorMessage(result));
        swr_free(&swrContext_);
        return false;
    }
    return true;
}

Result<std::shared_ptr<DecodedFrame>> AudioFrameChange::change(const AVFrame* avframe) {
    auto failure = [this] {
        std::map<std::string, std::string> info;
        info["layoutDescription"] = ffLayout_ ? ffLayout_->description() : std::string();
        return kzError(KZErrorCode::auidoSwrInit, info);
    };
    auto format = static_cast<AVSampleFormat>(avframe->format);
    // Format, layout and rate all shape the resampler; any change needs a new one.
    bool changed = !ffLayout_ || ffLayout_->sampleFormat() != format ||
                   ffLayout_->sampleRate() != avframe->sample_rate ||
                   av_channel_layout_compare(&ffLayout_->avChannelLayout(), &avframe->ch_layout) != 0;
    if (!swrContext_ || changed) {
        KZLogger::info(
            "[AF]: swr context is nil or input sample format is different, creating new context...");
        auto layout =
            std::make_shared<const FFChannelLayout>(avframe->sample_rate, format, avframe->ch_layout);
        if (!setup(*layout)) return failure();
        ffLayout_ = std::move(layout);
    }
    int out = swr_get_out_samples(swrContext_, avframe->nb_samples);
    if (out < 0) return failure();
    const AVAudioFormat& outputFormat = *ffLayout_->dstAVFFormat();
    AVSampleFormat outputSampleFormat = sampleFormat(outputFormat);
    int linesize = 0;
    av_samples_get_buffer_size(&linesize, static_cast<int>(outputFormat.channelCount()), out,
                               outputSampleFormat, 1);
    auto frame = std::make_shared<AudioFrame>(linesize, ffLayout_->dstAVFFormat());
    uint8_t* outputs[8] = {};
    for (size_t i = 0; i < frame->planesData().size() && i < 8; ++i)
        outputs[i] = frame->planesData()[i].get();
    // extended_data: planar input with more than eight channels keeps its planes only there.
    auto inputs = const_cast<const uint8_t**>(avframe->extended_data);
    int n = swr_convert(swrContext_, outputs, out, inputs, avframe->nb_samples);
    if (n < 0) return failure();
    frame->samplePerFrame = static_cast<uint32_t>(n);
    // Only the converted samples count as data: a merge must not carry the unused tail.
    frame->dataSize_ = static_cast<int64_t>(n) * bytesPerFrame(outputFormat);
    return std::shared_ptr<DecodedFrame>(frame);
}

void AudioFrameChange::shutdown() {
    swr_free(&swrContext_);
}
