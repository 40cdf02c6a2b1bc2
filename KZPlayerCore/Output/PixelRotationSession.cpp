#include "KZPlayerCore/Output/PixelRotationSession.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace {

using Rotation = PixelRotationSession::Rotation;

// Where source element (c, r) lands in the destination.
inline void destinationOf(Rotation rotation, int c, int r, int sw, int sh, int& x, int& y) {
    switch (rotation) {
    case Rotation::rotateCW90:
        x = sh - 1 - r;
        y = c;
        break;
    case Rotation::rotateCCW90:
        x = r;
        y = sw - 1 - c;
        break;
    default:
        x = sw - 1 - c;
        y = sh - 1 - r;
        break;
    }
}

template <class T>
void rotateRect(const uint8_t* src, int srcStride, int sw, int sh, uint8_t* dst, int dstStride,
                Rotation rotation, int c0, int c1, int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
        const uint8_t* row = src + static_cast<size_t>(r) * srcStride;
        for (int c = c0; c < c1; ++c) {
            int x, y;
            destinationOf(rotation, c, r, sw, sh, x, y);
            std::memcpy(dst + static_cast<size_t>(y) * dstStride + static_cast<size_t>(x) * sizeof(T),
                        row + static_cast<size_t>(c) * sizeof(T), sizeof(T));
        }
    }
}

// Quarter turns go by 8×8 blocks: eight contiguous source rows in, eight contiguous destination
// rows out, the transpose done in registers. The edges that do not fill a block go one by one.
template <class T>
void rotatePlane(const uint8_t* src, int srcStride, int sw, int sh, uint8_t* dst, int dstStride,
                 Rotation rotation) {
    constexpr int B = 8;
    if (rotation == Rotation::rotate180) {
        for (int r = 0; r < sh; ++r) {
            const T* in = reinterpret_cast<const T*>(src + static_cast<size_t>(r) * srcStride);
            T* out = reinterpret_cast<T*>(dst + static_cast<size_t>(sh - 1 - r) * dstStride);
            for (int c = 0; c < sw; ++c)
                out[sw - 1 - c] = in[c];
        }
        return;
    }
    int sw8 = sw / B * B, sh8 = sh / B * B;
    for (int r0 = 0; r0 < sh8; r0 += B) {
        for (int c0 = 0; c0 < sw8; c0 += B) {
            T a[B][B];
            for (int i = 0; i < B; ++i)
                std::memcpy(
                    a[i], src + static_cast<size_t>(r0 + i) * srcStride + static_cast<size_t>(c0) * sizeof(T),
                    sizeof(a[i]));
            for (int j = 0; j < B; ++j) {
                T out[B];
                int x0, y;
                if (rotation == Rotation::rotateCW90) {
                    for (int i = 0; i < B; ++i)
                        out[i] = a[B - 1 - i][j];
                    x0 = sh - r0 - B;
                    y = c0 + j;
                } else {
                    for (int i = 0; i < B; ++i)
                        out[i] = a[i][j];
                    x0 = r0;
                    y = sw - 1 - (c0 + j);
                }
                std::memcpy(dst + static_cast<size_t>(y) * dstStride + static_cast<size_t>(x0) * sizeof(T),
                            out, sizeof(out));
            }
        }
    }
    rotateRect<T>(src, srcStride, sw, sh, dst, dstStride, rotation, sw8, sw, 0, sh);
    rotateRect<T>(src, srcStride, sw, sh, dst, dstStride, rotation, 0, sw8, sh8, sh);
}

// Turns a chroma plane of a picture subsampled horizontally only (4:2:2) a quarter. Its chroma
// is then subsampled vertically instead: each turned chroma sample is the mean of the two
// source samples that now lie side by side, and each source column pair becomes one row.
// `components` values of `T` make one chroma element (2 for interleaved U and V).
template <class T>
void turnSubsampledChroma(const uint8_t* src, int srcStride, int lumaW, int lumaH, uint8_t* dst, int dstStride,
                          PixelRotationSession::Rotation rotation, int components) {
    using R = PixelRotationSession::Rotation;
    int outW = lumaH, outH = lumaW;  // the turned picture
    int chromaW = (outW + 1) / 2;
    for (int y = 0; y < outH; ++y) {
        T* row = reinterpret_cast<T*>(dst + static_cast<size_t>(y) * dstStride);
        for (int cx = 0; cx < chromaW; ++cx) {
            // The source luma positions of the two turned pictures' columns this sample covers.
            auto source = [&](int x) -> const T* {
                int sx = rotation == R::rotateCW90 ? y : lumaW - 1 - y;
                int sy = rotation == R::rotateCW90 ? lumaH - 1 - x : x;
                return reinterpret_cast<const T*>(src + static_cast<size_t>(sy) * srcStride) +
                       static_cast<size_t>(sx / 2) * components;
            };
            const T* a = source(2 * cx);
            const T* b = 2 * cx + 1 < outW ? source(2 * cx + 1) : a;
            for (int k = 0; k < components; ++k)
                row[static_cast<size_t>(cx) * components + k] = static_cast<T>((uint32_t(a[k]) + b[k] + 1) / 2);
        }
    }
}

} // namespace

int32_t PixelRotationSession::rotateImage(const CVPixelBuffer& source, CVPixelBuffer& destination) const {
    auto format = static_cast<AVPixelFormat>(source.avPixelFormat());
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || destination.avPixelFormat() != source.avPixelFormat()) return kStatusBadParameter;
    bool quarter = rotation_ == Rotation::rotateCW90 || rotation_ == Rotation::rotateCCW90;
    int w = source.width(), h = source.height();
    int expectW = quarter ? h : w, expectH = quarter ? w : h;
    if (destination.width() != expectW || destination.height() != expectH) return kStatusBadParameter;
    // 4:2:2 is turned with its chroma resampled; other unequal subsamplings are not.
    bool subsampledAcross = quarter && d->log2_chroma_w == 1 && d->log2_chroma_h == 0;
    if (quarter && d->log2_chroma_w != d->log2_chroma_h && !subsampledAcross) return kStatusNotSupported;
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
        if (subsampledAcross && (p == 1 || p == 2)) {
            int componentBytes = d->comp[1].depth > 8 ? 2 : 1;
            int components = element / componentBytes;
            if (components < 1 || components * componentBytes != element) return kStatusNotSupported;
            if (componentBytes == 1)
                turnSubsampledChroma<uint8_t>(src, srcStride, w, h, dst, dstStride, rotation_, components);
            else
                turnSubsampledChroma<uint16_t>(src, srcStride, w, h, dst, dstStride, rotation_, components);
            continue;
        }
        if (rotation_ == Rotation::rotate0) {
            for (int y = 0; y < sh; ++y)
                std::memcpy(dst + static_cast<size_t>(y) * dstStride,
                            src + static_cast<size_t>(y) * srcStride, static_cast<size_t>(usedBytes[p]));
            continue;
        }
        switch (element) {
        case 1:
            rotatePlane<uint8_t>(src, srcStride, sw, sh, dst, dstStride, rotation_);
            break;
        case 2:
            rotatePlane<uint16_t>(src, srcStride, sw, sh, dst, dstStride, rotation_);
            break;
        case 4:
            rotatePlane<uint32_t>(src, srcStride, sw, sh, dst, dstStride, rotation_);
            break;
        case 8:
            rotatePlane<uint64_t>(src, srcStride, sw, sh, dst, dstStride, rotation_);
            break;
        default:
            return kStatusNotSupported;
        }
    }
    return kStatusOK;
}
