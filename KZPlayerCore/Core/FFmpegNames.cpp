/*
 * Gives FFmpeg values printable names and equality, mostly by handing them to FFmpeg's own
 * functions.
 */
#include "KZPlayerCore/Core/FFmpegNames.h"

#include <array>

extern "C" {
#include <libavcodec/avcodec.h>
}

std::string description(AVCodecID codecID) {
    return avcodec_get_name(codecID);
}

std::string description(AVSampleFormat format) {
    // FFmpeg returns null for an unknown format, and a std::string must not be built from null.
    const char* name = av_get_sample_fmt_name(format);
    return name ? name : "none";
}

std::string description(const AVChannelLayout& layout) {
    // The zeroed buffer gives an empty text if nothing is written.
    std::array<char, 120> buffer{};
    av_channel_layout_describe(&layout, buffer.data(), buffer.size());
    buffer.back() = '\0';
    return buffer.data();
}

bool operator==(const AVChannelLayout& a, const AVChannelLayout& b) {
    // Different layouts give 1 and errors a negative value, so a failed comparison counts as
    // unequal.
    return av_channel_layout_compare(&a, &b) == 0;
}

bool operator==(const AVRational& a, const AVRational& b) {
    return a.num == b.num && a.den == b.den;
}

bool operator==(const AVBufferSrcParameters& a, const AVBufferSrcParameters& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height &&
           a.sample_aspect_ratio == b.sample_aspect_ratio && a.sample_rate == b.sample_rate &&
           a.ch_layout == b.ch_layout;
}
