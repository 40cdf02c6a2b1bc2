#include "KZPlayerCore/Decode/PictureBufferPool.h"

#include "Platform/Dispatch/DispatchQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace {

// About forty 1080p pictures: what a 16-thread H.264 decoder holds at its peak.
constexpr size_t kKeptLimit = 160u << 20;
// How long kept memory outlives the last decoder: long enough for the next file of a play
// list or a reopened one, short enough that an idle app holds none of it.
constexpr double kIdleRelease = 5.0;
// FFmpeg pads every plane by 16 bytes and leaves room to align its start (a block starts on
// a page here, so that room is spare).
constexpr size_t kPlanePadding = 16 + 64 - 1;

struct Pool {
    std::mutex mutex;
    std::vector<std::pair<size_t, uint8_t*>> free; // most recently released last
    size_t kept = 0;
    int users = 0;
    bool idle = false;       // no user, and the idle release has run: nothing more is kept
    uint64_t generation = 0; // bumped whenever a user comes or goes

    uint8_t* take(size_t size) {
        {
            std::lock_guard lock(mutex);
            for (size_t i = free.size(); i-- > 0;) {
                if (free[i].first != size) continue;
                uint8_t* data = free[i].second;
                free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
                kept -= size;
                return data;
            }
        }
        // Pages of its own, so that dropping the block gives them back whatever the heap's
        // policy; the kernel's pages come zeroed, as FFmpeg's pool zeroes a new picture (a
        // picture a damaged stream never fully paints shows no stale memory of this process).
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
    }

    void give(size_t size, uint8_t* data) {
        std::vector<std::pair<size_t, uint8_t*>> dropped;
        {
            std::lock_guard lock(mutex);
            if (idle) {
                // A picture held past the idle release (by a frame still in use) is not kept.
                dropped.emplace_back(size, data);
            } else {
                free.emplace_back(size, data);
                kept += size;
                // The oldest blocks go first: their size is the least likely to be asked for.
                size_t n = 0;
                while (kept > kKeptLimit && n < free.size()) {
                    kept -= free[n].first;
                    dropped.push_back(free[n]);
                    ++n;
                }
                free.erase(free.begin(), free.begin() + static_cast<std::ptrdiff_t>(n));
            }
        }
        for (auto [bytes, block] : dropped)
            munmap(block, bytes);
    }

    void purge() {
        std::vector<std::pair<size_t, uint8_t*>> all;
        {
            std::lock_guard lock(mutex);
            all.swap(free);
            kept = 0;
        }
        for (auto [bytes, block] : all)
            munmap(block, bytes);
    }
};

// Never destroyed: pictures may be released by threads still running at exit.
Pool& pool() {
    static Pool* shared = new Pool;
    return *shared;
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

void scheduleIdleRelease(uint64_t generation) {
    DispatchQueue::global(DispatchQoS::background)->asyncAfter(kIdleRelease, [generation] {
        Pool& p = pool();
        {
            std::lock_guard lock(p.mutex);
            if (p.users > 0 || p.generation != generation) return;
            p.idle = true;
        }
        p.purge();
    });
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
    std::lock_guard lock(pool().mutex);
    pool().idle = false;
    ++pool().users;
    ++pool().generation;
}

void release(AVCodecContext* context) {
    if (!context || context->get_buffer2 != getBuffer) return;
    uint64_t generation;
    {
        std::lock_guard lock(pool().mutex);
        if (--pool().users > 0) return;
        generation = ++pool().generation;
    }
    scheduleIdleRelease(generation);
}

size_t keptBytes() {
    std::lock_guard lock(pool().mutex);
    return pool().kept;
}

void purge() {
    pool().purge();
}

} // namespace PictureBufferPool
