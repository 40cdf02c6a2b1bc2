/*
 * Wraps FFmpeg frames as shared pixel buffers, either by taking a new reference to an existing
 * frame or by allocating a fresh one. Fresh planes normally come as one block from a process-wide
 * cache, and FFmpeg's buffer reference counting returns the block once its last user lets go. Each
 * object owns one AVFrame and frees it in the destructor.
 */
#include "Platform/CoreMedia/CVPixelBuffer.h"

#include "Platform/CoreMedia/PageBlockCache.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libavutil/pixdesc.h>
}

#include <climits>

namespace {

// Some twenty 1080p pictures, the pools' own limits for a few at once.
constexpr size_t kKeptLimit = 64u << 20;
// As long as the decoders' pictures are kept after the last user.
constexpr double kIdleRelease = 5.0;
// With no pool in use, one block, for the next pool's first picture: the pictures a closed
// player still held (more in flight the busier the machine) go back as they come.
constexpr size_t kKeptWithoutUsers = 1;

// The opaque pointer carries the block's size, not an address, because the cache needs the size
// back with the block.
void releasePlanes(void* opaque, uint8_t* data) {
    CVPixelBuffer::planeMemory().give(reinterpret_cast<uintptr_t>(opaque), data);
}

// av_frame_get_buffer's layout (rows aligned, height padded to 32, planes padded), the
// memory one block of whole pages.
bool allocatePlanes(AVFrame* frame) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Hardware and palette formats, and unknown ones, go to FFmpeg's own allocator and bypass the
    // cache.
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)))
        return av_frame_get_buffer(frame, 0) >= 0;
    if (av_image_check_size(frame->width, frame->height, 0, nullptr) < 0) return false;
    constexpr int kAlign = 32;
    constexpr size_t kPlanePadding = 16 + 16;
    auto format = static_cast<AVPixelFormat>(frame->format);
    // Row lengths already set by create are kept as they are; only an unset first row asks for
    // default ones.
    if (!frame->linesize[0]) {
        // Widens the picture in powers of two until the first row is a multiple of 32. For 8-bit
        // 4:2:0 at width 100 the rows run 100, 100, 100, 104, 112, 128, and 128 is kept.
        for (int i = 1; i <= kAlign; i += i) {
            if (av_image_fill_linesizes(frame->linesize, format, FFALIGN(frame->width, i)) < 0) return false;
            if (!(frame->linesize[0] & (kAlign - 1))) break;
        }
        for (int i = 0; i < 4 && frame->linesize[i]; ++i)
            frame->linesize[i] = FFALIGN(frame->linesize[i], kAlign);
    }
    // The plane size function takes ptrdiff_t, while the frame stores int.
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i)
        linesizes[i] = frame->linesize[i];
    // A height of 1080 becomes 1088. The pointers below must use this same height, or the planes
    // would not match the sizes reserved.
    int paddedHeight = FFALIGN(frame->height, 32);
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, paddedHeight, linesizes) < 0) return false;
    // Room for 32 bytes of padding for each of four planes, 128 in all.
    size_t total = 4 * kPlanePadding;
    for (size_t size : sizes) {
        // Compares by subtraction so that the running total cannot overflow before the test.
        if (size > size_t(INT_MAX) - total) return false;
        total += size;
    }
    uint8_t* block = CVPixelBuffer::planeMemory().take(total);
    if (!block) return false;
    // On success the buffer owns the block and gives it back through releasePlanes. On failure
    // nobody does, so it is returned by hand.
    frame->buf[0] = av_buffer_create(block, total, releasePlanes, reinterpret_cast<void*>(uintptr_t(total)), 0);
    if (!frame->buf[0]) {
        CVPixelBuffer::planeMemory().give(total, block);
        return false;
    }
    if (av_image_fill_pointers(frame->data, format, paddedHeight, block, frame->linesize) < 0) {
        // Dropping the reference already returns the block; giving it back here as well would do
        // so twice.
        av_buffer_unref(&frame->buf[0]);
        return false;
    }
    // Moves planes 1, 2 and 3 on by 32, 64 and 96 bytes, which opens a gap after each earlier
    // plane. The padding in the total covers the shift.
    for (int i = 1; i < 4; ++i)
        if (frame->data[i]) frame->data[i] += i * kPlanePadding;
    frame->extended_data = frame->data;
    return true;
}

} // namespace

// Made on first use and shared by all pixel buffers, so the kept limit applies to them together.
PageBlockCache& CVPixelBuffer::planeMemory() {
    static PageBlockCache& blocks = PageBlockCache::make(kKeptLimit, kIdleRelease, kKeptWithoutUsers);
    return blocks;
}

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::wrapping(const AVFrame* frame, FourCharCode pixelFormat) {
    // Only a reference-counted frame is accepted, since av_frame_ref would otherwise copy the
    // picture instead of sharing it.
    if (!frame || !frame->buf[0] || frame->width <= 0 || frame->height <= 0) return nullptr;
    AVFrame* ref = av_frame_alloc();
    if (!ref) return nullptr;
    if (av_frame_ref(ref, frame) < 0) {
        av_frame_free(&ref);
        return nullptr;
    }
    // The new object takes over the reference. Its planes are the caller's own memory, so changes
    // to the pixels show in both.
    return std::make_shared<CVPixelBuffer>(PrivateKey(), ref, pixelFormat);
}

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::create(int width, int height, int avPixelFormat,
                                                     FourCharCode pixelFormat, int bytesPerRowAlignment) {
    if (width <= 0 || height <= 0) return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = avPixelFormat;
    if (bytesPerRowAlignment > 0) {
        // Row lengths given beforehand are kept by FFmpeg's allocation.
        int rows[4] = {0};
        if (av_image_fill_linesizes(rows, static_cast<AVPixelFormat>(avPixelFormat), width) < 0) {
            av_frame_free(&frame);
            return nullptr;
        }
        // Stops at the first plane the format does not use.
        for (int p = 0; p < 4 && rows[p] > 0; ++p) {
            // Rounds up to a multiple of the alignment: 1920 bytes with 256 gives 2048. The sum is
            // done in 64 bits so that it can be checked before going into an int.
            int64_t aligned = (int64_t(rows[p]) + bytesPerRowAlignment - 1) / bytesPerRowAlignment * bytesPerRowAlignment;
            if (aligned > INT32_MAX) {
                av_frame_free(&frame);
                return nullptr;
            }
            frame->linesize[p] = static_cast<int>(aligned);
        }
    }
    if (!allocatePlanes(frame)) {
        av_frame_free(&frame);
        return nullptr;
    }
    return std::make_shared<CVPixelBuffer>(PrivateKey(), frame, pixelFormat);
}

CVPixelBuffer::~CVPixelBuffer() {
    // Drops this object's reference only; the planes stay while another frame still refers to
    // them.
    av_frame_free(&frame_);
}

int CVPixelBuffer::width() const {
    return frame_->width;
}
int CVPixelBuffer::height() const {
    return frame_->height;
}
int CVPixelBuffer::avPixelFormat() const {
    return frame_->format;
}

size_t CVPixelBuffer::planeCount() const {
    int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame_->format));
    // FFmpeg reports an unknown format as a negative number, which becomes zero planes, so the
    // plane accessors below then give null and 0.
    return planes > 0 ? static_cast<size_t>(planes) : 0;
}

uint8_t* CVPixelBuffer::baseAddressOfPlane(size_t plane) const {
    return plane < planeCount() ? frame_->data[plane] : nullptr;
}

size_t CVPixelBuffer::bytesPerRowOfPlane(size_t plane) const {
    return plane < planeCount() ? static_cast<size_t>(frame_->linesize[plane]) : 0;
}
