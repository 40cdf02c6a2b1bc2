#pragma once
// Printable names, equality and hashing of FFmpeg's plain values, for logs, dictionary keys and
// change detection. Pure functions; any thread.

#include <cstddef>
#include <functional>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

// avcodec_get_name.
std::string description(AVCodecID codecID);
// av_get_sample_fmt_name; "none" for a value FFmpeg has no name for (such as AV_SAMPLE_FMT_NONE).
std::string description(AVSampleFormat format);
// av_channel_layout_describe into 120 bytes: a longer text is cut to 119.
std::string description(const AVChannelLayout& layout);

// av_channel_layout_compare() == 0.
bool operator==(const AVChannelLayout& a, const AVChannelLayout& b);
// Field by field: 1/2 is not 2/4.
bool operator==(const AVRational& a, const AVRational& b);
// Whether a filter graph's buffer source must be rebuilt: format, size, sample aspect ratio,
// sample rate and channel layout. Time base, frame rate, hardware frames and colour are not
// compared.
bool operator==(const AVBufferSrcParameters& a, const AVBufferSrcParameters& b);

// Channels and codec ids as hash keys: the 32-bit raw value.
struct AVChannelHash {
    size_t operator()(AVChannel c) const noexcept { return std::hash<int32_t>()(static_cast<int32_t>(c)); }
};
struct AVCodecIDHash {
    size_t operator()(AVCodecID c) const noexcept { return std::hash<int32_t>()(static_cast<int32_t>(c)); }
};
