/*
 * Applies PictureLimits to FFmpeg at three points: while probing streams, on the parameters a
 * stream declares, and on a decoder about to be opened.
 */
#include "Platform/ImageIO/FFmpegPictureBounds.h"

#include "Platform/UIKit/PictureLoader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <vector>

namespace FFmpegPictureBounds {

int findStreamInfo(AVFormatContext* format) {
    // The codec is already known from opening the input, so a drawing is caught before probing
    // starts a decoder.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (isDrawing(*format->streams[i]->codecpar)) return AVERROR_INVALIDDATA;
    // FFmpeg expects one dictionary per stream, in stream order. It leaves unused entries in them,
    // so they are freed whether or not probing succeeds.
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (auto& streamOptions : options)
        av_dict_set_int(&streamOptions, "max_pixels", PictureLimits::kMostPixels, 0);
    const int code = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
    for (auto& streamOptions : options)
        av_dict_free(&streamOptions);
    return code;
}

bool isDrawing(const AVCodecParameters& parameters) {
    return parameters.codec_id == AV_CODEC_ID_SVG;
}

std::optional<NSError> checkDeclared(const AVCodecParameters& parameters) {
    if (isDrawing(parameters))
        return NSError(UIImageErrorDomain, UIImageErrorNotAPicture,
                       {{NSLocalizedDescriptionKey, "The file is a drawing (SVG): drawings from outside are not read."}});
    // Both sizes missing means not known yet, which is no reason to refuse.
    if (parameters.width <= 0 && parameters.height <= 0) return std::nullopt;
    return PictureLimits::check(parameters.width, parameters.height);
}

void bound(AVCodecContext* codec) {
    if (codec) codec->max_pixels = PictureLimits::kMostPixels;
}

} // namespace FFmpegPictureBounds
