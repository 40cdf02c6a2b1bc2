/*
 * Scales into a temporary frame that FFmpeg lays out, then copies the visible part of each row to
 * the caller's memory. `pixels` is written only after scaling has succeeded, so a false return
 * leaves it untouched.
 */
#include "Platform/CoreMedia/ScaleToPackedRows.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>

bool scaleToPackedRows(SwsContext* scaler, const uint8_t* const source[], const int sourceStride[],
                       int sourceHeight, AVPixelFormat format, int width, int height, uint8_t* pixels,
                       size_t stride) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // Planar formats are refused because only the first plane is copied out below.
    if (!scaler || !pixels || width <= 0 || height <= 0 || !descriptor || descriptor->nb_components == 0 ||
        (descriptor->flags & AV_PIX_FMT_FLAG_PLANAR))
        return false;
    // 1080 pixels of 32 bits make 4320 bytes; formats under 8 bits per pixel come to 0 and are
    // refused.
    const size_t rowBytes =
        static_cast<size_t>(width) * static_cast<size_t>(av_get_bits_per_pixel(descriptor) / 8);
    if (rowBytes == 0 || stride < rowBytes) return false;
    struct FrameFree {
        void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    };
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!frame) return false;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    if (sws_scale(scaler, source, sourceStride, 0, sourceHeight, frame->data, frame->linesize) <= 0)
        return false;
    // Row by row, as the frame's line size and `stride` may differ; bytes between rows in `pixels`
    // stay as they were.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * stride,
                    frame->data[0] + static_cast<size_t>(y) * static_cast<size_t>(frame->linesize[0]),
                    rowBytes);
    return true;
}
