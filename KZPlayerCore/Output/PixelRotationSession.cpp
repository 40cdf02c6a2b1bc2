#include "KZPlayerCore/Output/PixelRotationSession.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// The side of the square block transposed in registers: sixteen bytes a row where the vector
// code takes it.
template <class T>
constexpr int blockSide() {
#ifdef __SSE2__
    return sizeof(T) == 1 ? 16 : 8;
#else
    return 8;
#endif
}

// Transposes a block of T: source row i starts at in + i * inStride, source column j goes to
// out + j * outStride. Strides are signed so that one walk serves both quarter turns.
template <class T>
inline void transposeBlock(const uint8_t* in, ptrdiff_t inStride, uint8_t* out, ptrdiff_t outStride) {
    constexpr int B = blockSide<T>();
    T a[B][B];
    for (int i = 0; i < B; ++i)
        std::memcpy(a[i], in + i * inStride, sizeof(a[i]));
    for (int j = 0; j < B; ++j) {
        T column[B];
        for (int i = 0; i < B; ++i)
            column[i] = a[i][j];
        std::memcpy(out + j * outStride, column, sizeof(column));
    }
}

#ifdef __SSE2__
// 16×16 bytes: four rounds of interleaving, each doubling the run of one column's bytes.
template <>
inline void transposeBlock<uint8_t>(const uint8_t* in, ptrdiff_t inStride, uint8_t* out, ptrdiff_t outStride) {
    __m128i r[16], a[16];
    for (int i = 0; i < 16; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
    for (int k = 0; k < 8; ++k) {  // pairs of rows
        a[2 * k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
        a[2 * k + 1] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
    }
    for (int g = 0; g < 4; ++g) {  // groups of four rows: columns 0-3, 4-7, 8-11, 12-15
        __m128i* x = a + 4 * g;
        r[4 * g] = _mm_unpacklo_epi16(x[0], x[2]);
        r[4 * g + 1] = _mm_unpackhi_epi16(x[0], x[2]);
        r[4 * g + 2] = _mm_unpacklo_epi16(x[1], x[3]);
        r[4 * g + 3] = _mm_unpackhi_epi16(x[1], x[3]);
    }
    for (int h = 0; h < 2; ++h) {  // groups of eight rows: two columns a vector
        __m128i* x = r + 8 * h;
        for (int k = 0; k < 4; ++k) {
            a[8 * h + 2 * k] = _mm_unpacklo_epi32(x[k], x[4 + k]);
            a[8 * h + 2 * k + 1] = _mm_unpackhi_epi32(x[k], x[4 + k]);
        }
    }
    for (int k = 0; k < 8; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k * outStride), _mm_unpacklo_epi64(a[k], a[8 + k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k + 1) * outStride),
                         _mm_unpackhi_epi64(a[k], a[8 + k]));
    }
}

// 8×8 of 16 bits: three rounds.
template <>
inline void transposeBlock<uint16_t>(const uint8_t* in, ptrdiff_t inStride, uint8_t* out, ptrdiff_t outStride) {
    __m128i r[8], t[8], u[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 2; ++k) {  // two columns of four rows a vector
        u[4 * k] = _mm_unpacklo_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 1] = _mm_unpackhi_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 2] = _mm_unpacklo_epi32(t[4 * k + 1], t[4 * k + 3]);
        u[4 * k + 3] = _mm_unpackhi_epi32(t[4 * k + 1], t[4 * k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k * outStride), _mm_unpacklo_epi64(u[k], u[4 + k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k + 1) * outStride),
                         _mm_unpackhi_epi64(u[k], u[4 + k]));
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define LUMORA_WIDE_TRANSPOSE 1
// Two blocks side by side at once where the processor has 32-byte vectors: AVX2's unpacks work
// on each 16-byte half alone, so the same rounds transpose the left block in the low half and
// the right one in the high half, for half the instructions per byte. Picked at run time: the
// build targets plain x86-64.
bool hasWideVectors() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

__attribute__((target("avx2"))) void transposeWideBytes(const uint8_t* in, ptrdiff_t inStride, uint8_t* out,
                                                          ptrdiff_t outStride) {
    __m256i r[16], a[16];
    for (int i = 0; i < 16; ++i)
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i * inStride));
    for (int k = 0; k < 8; ++k) {
        a[2 * k] = _mm256_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
        a[2 * k + 1] = _mm256_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
    }
    for (int g = 0; g < 4; ++g) {
        __m256i* x = a + 4 * g;
        r[4 * g] = _mm256_unpacklo_epi16(x[0], x[2]);
        r[4 * g + 1] = _mm256_unpackhi_epi16(x[0], x[2]);
        r[4 * g + 2] = _mm256_unpacklo_epi16(x[1], x[3]);
        r[4 * g + 3] = _mm256_unpackhi_epi16(x[1], x[3]);
    }
    for (int h = 0; h < 2; ++h) {
        __m256i* x = r + 8 * h;
        for (int k = 0; k < 4; ++k) {
            a[8 * h + 2 * k] = _mm256_unpacklo_epi32(x[k], x[4 + k]);
            a[8 * h + 2 * k + 1] = _mm256_unpackhi_epi32(x[k], x[4 + k]);
        }
    }
    for (int k = 0; k < 8; ++k) {
        __m256i even = _mm256_unpacklo_epi64(a[k], a[8 + k]), odd = _mm256_unpackhi_epi64(a[k], a[8 + k]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k * outStride), _mm256_castsi256_si128(even));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k + 1) * outStride), _mm256_castsi256_si128(odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (16 + 2 * k) * outStride), _mm256_extracti128_si256(even, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (17 + 2 * k) * outStride), _mm256_extracti128_si256(odd, 1));
    }
}

__attribute__((target("avx2"))) void transposeWideWords(const uint8_t* in, ptrdiff_t inStride, uint8_t* out,
                                                          ptrdiff_t outStride) {
    __m256i r[8], t[8], u[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i * inStride));
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm256_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 2; ++k) {
        u[4 * k] = _mm256_unpacklo_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 1] = _mm256_unpackhi_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 2] = _mm256_unpacklo_epi32(t[4 * k + 1], t[4 * k + 3]);
        u[4 * k + 3] = _mm256_unpackhi_epi32(t[4 * k + 1], t[4 * k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        __m256i even = _mm256_unpacklo_epi64(u[k], u[4 + k]), odd = _mm256_unpackhi_epi64(u[k], u[4 + k]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k * outStride), _mm256_castsi256_si128(even));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k + 1) * outStride), _mm256_castsi256_si128(odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (8 + 2 * k) * outStride), _mm256_extracti128_si256(even, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (9 + 2 * k) * outStride), _mm256_extracti128_si256(odd, 1));
    }
}
#endif

// Quarter turns go by square blocks transposed in registers (two side by side where the
// processor allows), walked in bands of 64 source rows so that each destination cache line is
// filled whole before it is left and the band's source lines stay in the first-level cache.
// The edges that do not fill a block go one by one.
template <class T>
void rotatePlane(const uint8_t* src, int srcStride, int sw, int sh, uint8_t* dst, int dstStride,
                 Rotation rotation) {
    constexpr int B = blockSide<T>(), Band = 64;
    if (rotation == Rotation::rotate180) {
        for (int r = 0; r < sh; ++r) {
            const T* in = reinterpret_cast<const T*>(src + static_cast<size_t>(r) * srcStride);
            T* out = reinterpret_cast<T*>(dst + static_cast<size_t>(sh - 1 - r) * dstStride);
            for (int c = 0; c < sw; ++c)
                out[sw - 1 - c] = in[c];
        }
        return;
    }
    bool clockwise = rotation == Rotation::rotateCW90;
    void (*wide)(const uint8_t*, ptrdiff_t, uint8_t*, ptrdiff_t) = nullptr;
#ifdef LUMORA_WIDE_TRANSPOSE
    if (blockSide<T>() * sizeof(T) == 16 && hasWideVectors())
        wide = sizeof(T) == 1 ? transposeWideBytes : transposeWideWords;
#endif
    int swB = sw / B * B, shB = sh / B * B;
    int swWide = wide ? sw / (2 * B) * (2 * B) : 0;
    // Clockwise, the block's last source row leads each destination row; counter-clockwise,
    // source column c lands in destination row sw - 1 - c.
    ptrdiff_t inStride = clockwise ? -ptrdiff_t(srcStride) : ptrdiff_t(srcStride);
    ptrdiff_t outStride = clockwise ? ptrdiff_t(dstStride) : -ptrdiff_t(dstStride);
    for (int band = 0; band < shB; band += Band) {
        int bandEnd = std::min(band + Band, shB);
        for (int c0 = 0; c0 < swB;) {
            bool twoBlocks = c0 < swWide;
            // The block reads B rows at once, more streams than the hardware prefetcher follows:
            // ask for each row's line four lines ahead, once per line. A picture straight from
            // the decoder is not in the cache, and waiting on memory would dominate otherwise.
            bool lineStart = (static_cast<size_t>(c0) * sizeof(T)) % 64 == 0;
            for (int r0 = band; r0 < bandEnd; r0 += B) {
                if (lineStart)
                    for (int i = 0; i < B; ++i)
                        __builtin_prefetch(src + static_cast<size_t>(r0 + i) * srcStride +
                                           static_cast<size_t>(c0) * sizeof(T) + 256);
                const uint8_t* in = src + static_cast<size_t>(clockwise ? r0 + B - 1 : r0) * srcStride +
                                    static_cast<size_t>(c0) * sizeof(T);
                int x0 = clockwise ? sh - r0 - B : r0;
                int y0 = clockwise ? c0 : sw - 1 - c0;
                uint8_t* out = dst + static_cast<size_t>(y0) * dstStride + static_cast<size_t>(x0) * sizeof(T);
                if (twoBlocks)
                    wide(in, inStride, out, outStride);
                else
                    transposeBlock<T>(in, inStride, out, outStride);
            }
            c0 += twoBlocks ? 2 * B : B;
        }
    }
    rotateRect<T>(src, srcStride, sw, sh, dst, dstStride, rotation, swB, sw, 0, sh);
    rotateRect<T>(src, srcStride, sw, sh, dst, dstStride, rotation, 0, swB, shB, sh);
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

int32_t PixelRotationSession::rotatePlanar420(const uint8_t* const planes[3], const int strides[3], int width,
                                              int height, CVPixelBuffer& destination) {
    bool quarter = rotation_ == Rotation::rotateCW90 || rotation_ == Rotation::rotateCCW90;
    int turnedW = quarter ? height : width, turnedH = quarter ? width : height;
    if (destination.avPixelFormat() != AV_PIX_FMT_NV12 || destination.planeCount() != 2 ||
        destination.width() != turnedW || destination.height() != turnedH || width < 1 || height < 1)
        return kStatusBadParameter;
    uint8_t* luma = destination.baseAddressOfPlane(0);
    int lumaStride = static_cast<int>(destination.bytesPerRowOfPlane(0));
    if (rotation_ == Rotation::rotate0) {
        for (int y = 0; y < height; ++y)
            std::memcpy(luma + static_cast<size_t>(y) * lumaStride, planes[0] + static_cast<size_t>(y) * strides[0],
                        static_cast<size_t>(width));
    } else {
        rotatePlane<uint8_t>(planes[0], strides[0], width, height, luma, lumaStride, rotation_);
    }
    // U and V meet first, in source order, in a scratch plane of two-byte elements (a cheap,
    // sequential pass); that plane then turns straight into the buffer's chroma rows. Turning
    // U and V apart and interleaving afterwards walks the turned chroma twice.
    int cw = AV_CEIL_RSHIFT(width, 1), ch = AV_CEIL_RSHIFT(height, 1);
    size_t scratchStride = static_cast<size_t>(cw) * 2;
    uint8_t* chroma = destination.baseAddressOfPlane(1);
    int chromaStride = static_cast<int>(destination.bytesPerRowOfPlane(1));
    const bool inPlace = rotation_ == Rotation::rotate0;
    if (!inPlace) chromaScratch_.resize(scratchStride * ch);
    for (int y = 0; y < ch; ++y) {
        const uint8_t* u = planes[1] + static_cast<size_t>(y) * strides[1];
        const uint8_t* v = planes[2] + static_cast<size_t>(y) * strides[2];
        uint8_t* out = inPlace ? chroma + static_cast<size_t>(y) * chromaStride
                               : chromaScratch_.data() + static_cast<size_t>(y) * scratchStride;
        int x = 0;
#ifdef __SSE2__
        for (; x + 16 <= cw; x += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(a, b));
        }
#endif
        for (; x < cw; ++x) {
            out[2 * x] = u[x];
            out[2 * x + 1] = v[x];
        }
    }
    if (!inPlace)
        rotatePlane<uint16_t>(chromaScratch_.data(), static_cast<int>(scratchStride), cw, ch, chroma, chromaStride,
                              rotation_);
    return kStatusOK;
}
