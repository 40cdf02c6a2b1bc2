/*
 * Encodes a single picture to JPEG or PNG bytes in memory. A UIImage bound for JPEG is first
 * flattened to packed BGRA and then takes the same path as raw pixels: conversion to full-range
 * YUV, one frame through the MJPEG encoder, and the packets joined into one Data. PNG is left to
 * UIImage itself. The FFmpeg objects are held by unique_ptr, so each early error return releases
 * them.
 */
#include "Platform/ImageIO/ImageEncoding.h"

#include "Platform/ImageIO/ImagePixels.h"
#include "Platform/UIKit/UIImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// FFmpeg's free functions take the address of a pointer in order to null it; here that is the
// deleter's own copy.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

NSError failure(int code, const std::string& text) {
    return NSError(ImageEncoding::ErrorDomain, code, {{NSLocalizedDescriptionKey, text}});
}

} // namespace

namespace ImageEncoding {

Result<Data> jpegData(const uint8_t* pixels, int width, int height, int stride, PixelOrder order,
                      double compressionQuality) {
    // A row must hold at least width * 4 bytes, or the converter would read past it; a negative
    // stride is refused as well.
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return failure(1, "The picture has no pixels");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!encoder) return failure(2, "No JPEG encoder");
    std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(encoder));
    if (!codec) return failure(2, "No JPEG encoder");
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
    codec->time_base = AVRational{1, 25};
    codec->color_range = AVCOL_RANGE_JPEG;
    // JPEG quantiser 2 (best) ... 31 (smallest), from the quality as image encoders take it.
    const double quality = std::clamp(compressionQuality, 0.0, 1.0);
    // Quality 1 gives 2, 0.9 gives 4.9 rounded to 5, and 0 gives 31.
    const int qscale = static_cast<int>(std::lround(2 + (1 - quality) * 29));
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * qscale;
    // Equal limits leave the encoder no room to choose another quantiser. All of these settings
    // must be in place before avcodec_open2.
    codec->qmin = codec->qmax = qscale;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return failure(3, "Cannot open the JPEG encoder");

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!frame) return failure(4, "Cannot alloc a frame");
    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = height;
    // The frame carries the same quality as the context, so both ask for one quantiser.
    frame->quality = codec->global_quality;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return failure(4, "Cannot alloc a frame");
    const AVPixelFormat source = order == PixelOrder::rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
    std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(
        width, height, source, width, height, AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) return failure(5, "Cannot convert the picture");
    const uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
    int srcStride[4] = {stride, 0, 0, 0};
    sws_scale(scaler.get(), src, srcStride, 0, height, frame->data, frame->linesize);

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    // The null frame right after the picture says that no more will come, so the loop below can
    // collect everything until the encoder reports its end.
    if (!packet || avcodec_send_frame(codec.get(), frame.get()) < 0 || avcodec_send_frame(codec.get(), nullptr) < 0)
        return failure(6, "Cannot encode the picture");
    Data bytes;
    while (avcodec_receive_packet(codec.get(), packet.get()) >= 0) {
        bytes.append(packet->data, static_cast<size_t>(packet->size));
        av_packet_unref(packet.get());
    }
    // The loop ends on errors too, so having no bytes is what marks a failed encoding.
    if (bytes.empty()) return failure(6, "Cannot encode the picture");
    return bytes;
}

Result<Data> jpegData(const UIImage& image, double compressionQuality) {
    auto pixels = ImagePixels::of(image);
    if (!pixels) return failure(1, "The picture has no pixels");
    // ImagePixels rows have no padding, hence the stride of exactly width * 4.
    return jpegData(pixels->bgra.data(), pixels->width, pixels->height, pixels->width * 4, PixelOrder::bgra,
                    compressionQuality);
}

Result<Data> pngData(const UIImage& image) { return image.pngData(); }

} // namespace ImageEncoding
