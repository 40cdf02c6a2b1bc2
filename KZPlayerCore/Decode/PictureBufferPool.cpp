#include "KZPlayerCore/Decode/PictureBufferPool.h"

#include "Platform/CoreMedia/PageBlockCache.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>

namespace {

// About forty 1080p pictures: what a 16-thread H.264 decoder holds at its peak.
constexpr size_t kKeptLimit = 160u << 20;
// How long kept memory outlives the last decoder: long enough for the next file of a play
// list or a reopened one, short enough that an idle app holds none of it.
constexpr double kIdleRelease = 5.0;
// FFmpeg pads every plane by 16 bytes and leaves room to align its start (a block starts on
// a page here, so that room is spare).
constexpr size_t kPlanePadding = 16 + 64 - 1;

// Never destroyed: pictures may be released by threads still running at exit.
PageBlockCache& pool() {
    static PageBlockCache& shared = PageBlockCache::make(kKeptLimit, kIdleRelease);
    return shared;
}

void releaseBlock(void* opaque, uint8_t* data) {
    pool().give(reinterpret_cast<uintptr_t>(opaque), data);
}

// FFmpeg's default video allocator, laid out the same way (aligned dimensions, one buffer per
// plane), with the planes' memory from the pool.
int getBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
        frame->hw_frames_ctx || context->hw_frames_ctx || frame->width <= 0 || frame->height <= 0)
        return avcodec_default_get_buffer2(context, frame, flags);

    auto format = static_cast<AVPixelFormat>(frame->format);
    int width = frame->width, height = frame->height;
    int strideAlign[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(context, &width, &height, strideAlign);
    int linesize[4] = {};
    bool unaligned;
    do {
        // The line sizes are not aligned one by one: decoders rely on their ratios.
        if (av_image_fill_linesizes(linesize, format, width) < 0) return AVERROR(EINVAL);
        width += width & ~(width - 1);
        unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned |= strideAlign[i] > 0 && linesize[i] % strideAlign[i] != 0;
    } while (unaligned);

    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i)
        linesizes[i] = linesize[i];
    size_t planeSizes[4] = {};
    if (av_image_fill_plane_sizes(planeSizes, format, height, linesizes) < 0) return AVERROR(EINVAL);

    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        frame->data[i] = nullptr;
        frame->linesize[i] = 0;
    }
    for (int i = 0; i < 4 && planeSizes[i] > 0; ++i) {
        size_t size = planeSizes[i] + kPlanePadding;
        uint8_t* data = pool().take(size);
        AVBufferRef* buffer = data
                                  ? av_buffer_create(data, size, releaseBlock,
                                                     reinterpret_cast<void*>(static_cast<uintptr_t>(size)), 0)
                                  : nullptr;
        if (!buffer) {
            if (data) pool().give(size, data);
            for (auto& held : frame->buf)
                av_buffer_unref(&held);
            return AVERROR(ENOMEM);
        }
        frame->buf[i] = buffer;
        frame->data[i] = buffer->data;
        frame->linesize[i] = linesize[i];
    }
    frame->extended_data = frame->data;
    return 0;
}

} // namespace

namespace PictureBufferPool {

void attach(AVCodecContext* context, const AVCodec* codec) {
    if (!context || !codec || codec->type != AVMEDIA_TYPE_VIDEO || !(codec->capabilities & AV_CODEC_CAP_DR1))
        return;
    context->get_buffer2 = getBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // FFmpeg 5 and 6 still ask a custom allocator to say so, and warn otherwise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    context->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    pool().retain();
}

void release(AVCodecContext* context) {
    if (!context || context->get_buffer2 != getBuffer) return;
    pool().release();
}

size_t keptBytes() {
    return pool().keptBytes();
}

void purge() {
    pool().purge();
}

} // namespace PictureBufferPool
