#include "KZPlayerCore/Output/PixelRotationSession.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace {

constexpr int kTile = 32;

// Element (x, y) of the destination is read from the source position the rotation maps it to.
// Each destination row walks the source with a fixed step (a column, or a row backwards); the
// walk goes in tiles so that both sides stay in cache.
template <class T>
void rotatePlane(const uint8_t* src, int srcStride, int sw, int sh, uint8_t* dst, int dstStride,
                 PixelRotationSession::Rotation rotation) {
    using R = PixelRotationSession::Rotation;
    int dw = rotation == R::rotate180 ? sw : sh;
    int dh = rotation == R::rotate180 ? sh : sw;
    // Source of destination (0, y), and the source step per destination x.
    auto start = [&](int y) -> const uint8_t* {
        switch (rotation) {
        case R::rotateCW90: return src + static_cast<ptrdiff_t>(sh - 1) * srcStride + static_cast<ptrdiff_t>(y) * sizeof(T);
        case R::rotateCCW90: return src + static_cast<ptrdiff_t>(sw - 1 - y) * sizeof(T);
        default: return src + static_cast<ptrdiff_t>(sh - 1 - y) * srcStride + static_cast<ptrdiff_t>(sw - 1) * sizeof(T);
        }
    };
    ptrdiff_t step = rotation == R::rotateCW90    ? -static_cast<ptrdiff_t>(srcStride)
                     : rotation == R::rotateCCW90 ? static_cast<ptrdiff_t>(srcStride)
                                                  : -static_cast<ptrdiff_t>(sizeof(T));
    for (int ty = 0; ty < dh; ty += kTile) {
        int yEnd = std::min(dh, ty + kTile);
        for (int tx = 0; tx < dw; tx += kTile) {
            int xEnd = std::min(dw, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                T* row = reinterpret_cast<T*>(dst + static_cast<size_t>(y) * dstStride);
                const uint8_t* s = start(y) + step * tx;
                for (int x = tx; x < xEnd; ++x, s += step) std::memcpy(&row[x], s, sizeof(T));
            }
        }
    }
}

}  // namespace

int32_t PixelRotationSession::rotateImage(const CVPixelBuffer& source, CVPixelBuffer& destination) const {
    auto format = static_cast<AVPixelFormat>(source.avPixelFormat());
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || destination.avPixelFormat() != source.avPixelFormat()) return kStatusBadParameter;
    bool quarter = rotation_ == Rotation::rotateCW90 || rotation_ == Rotation::rotateCCW90;
    int w = source.width(), h = source.height();
    int expectW = quarter ? h : w, expectH = quarter ? w : h;
    if (destination.width() != expectW || destination.height() != expectH) return kStatusBadParameter;
    if (quarter && d->log2_chroma_w != d->log2_chroma_h) return kStatusNotSupported;
    if (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL))
        return kStatusNotSupported;

    int usedBytes[4] = {0};
    if (av_image_fill_linesizes(usedBytes, format, w) < 0) return kStatusBadParameter;
    for (size_t p = 0; p < source.planeCount(); ++p) {
        int sw = p == 0 || p == 3 ? w : AV_CEIL_RSHIFT(w, d->log2_chroma_w);
        int sh = p == 0 || p == 3 ? h : AV_CEIL_RSHIFT(h, d->log2_chroma_h);
        int element = sw > 0 ? usedBytes[p] / sw : 0;
        const uint8_t* src = source.baseAddressOfPlane(p);
        uint8_t* dst = destination.baseAddressOfPlane(p);
        int srcStride = static_cast<int>(source.bytesPerRowOfPlane(p));
        int dstStride = static_cast<int>(destination.bytesPerRowOfPlane(p));
        if (rotation_ == Rotation::rotate0) {
            for (int y = 0; y < sh; ++y)
                std::memcpy(dst + static_cast<size_t>(y) * dstStride, src + static_cast<size_t>(y) * srcStride,
                            static_cast<size_t>(usedBytes[p]));
            continue;
        }
        switch (element) {
        case 1: rotatePlane<uint8_t>(src, srcStride, sw, sh, dst, dstStride, rotation_); break;
        case 2: rotatePlane<uint16_t>(src, srcStride, sw, sh, dst, dstStride, rotation_); break;
        case 4: rotatePlane<uint32_t>(src, srcStride, sw, sh, dst, dstStride, rotation_); break;
        case 8: rotatePlane<uint64_t>(src, srcStride, sw, sh, dst, dstStride, rotation_); break;
        default: return kStatusNotSupported;
        }
    }
    return kStatusOK;
}
