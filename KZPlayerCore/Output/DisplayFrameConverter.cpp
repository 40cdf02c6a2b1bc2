/*
 * Scales a decoded frame to its display size with libswscale and returns the pixels as a UIImage.
 * The size is settled first, then the cached scaler is fetched and given the frame's matrix and
 * range. From there ordinary pictures are scaled directly into the image as BGRA, while PQ ones
 * pass through a 16-bit RGB buffer and toneMapPQToSDR. Scaler and buffer are members reused by the
 * next call, so two calls must not overlap.
 */
#include "KZPlayerCore/Output/DisplayFrameConverter.h"

#include "KZPlayerCore/Output/CorePixelBuffer.h"
#include "KZPlayerCore/Output/ToneMapping.h"
#include "KZPlayerCore/Core/ColorAttachments.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Anything beyond this is a corrupt size, not a picture.
constexpr int kMaxSide = 16384;

// Zero, negative, NaN or infinite display sizes fall back to the pixel count, which is returned
// unclamped. Others are rounded, then clamped: 1919.6 gives 1920, and 0.3 rounds to 0 but becomes
// 1.
int side(double display, int pixels) {
    if (!(display > 0) || !std::isfinite(display)) return pixels;
    return std::clamp(static_cast<int>(std::lround(display)), 1, kMaxSide);
}

} // namespace

DisplayFrameConverter::~DisplayFrameConverter() { sws_freeContext(context_); }

std::pair<int, int> DisplayFrameConverter::displaySize(const DisplayedFrame& frame) {
    const AVFrame* src = frame.pixelBuffer ? frame.pixelBuffer->avFrame() : nullptr;
    if (!src || src->width <= 0 || src->height <= 0) return {0, 0};
    return {side(frame.displayWidth, src->width), side(frame.displayHeight, src->height)};
}

std::shared_ptr<UIImage> DisplayFrameConverter::image(const DisplayedFrame& frame, int maxWidth, int maxHeight) {
    auto [width, height] = displaySize(frame);
    if (width <= 0 || height <= 0) return nullptr;
    const AVFrame* src = frame.pixelBuffer->avFrame();
    auto format = static_cast<AVPixelFormat>(src->format);
    if (maxWidth > 0) width = std::min(width, maxWidth);
    if (maxHeight > 0) height = std::min(height, maxHeight);

    CorePixelBuffer info(frame.pixelBuffer);
    // PQ pictures are tone-mapped from 16-bit R'G'B': 8 bits lose the highlights and the
    // display would read PQ codes as SDR ones, washed out.
    const bool pq = info.transferFunction() == std::string(CVImageBufferValue::TransferFunction_SMPTE_ST_2084_PQ);
    // Returns the old context if sizes, formats and flags are unchanged; otherwise it frees it and
    // makes a new one. The result must therefore replace context_ even when null, or the
    // destructor would free a dead pointer.
    context_ = sws_getCachedContext(context_, src->width, src->height, format, width, height,
                                    pq ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_) return nullptr;
    auto matrix = info.yCbCrMatrix();
    // A missing matrix equals neither string, so it is treated as BT.709 too.
    int colorspace = matrix == std::string("ITU_R_2020")    ? SWS_CS_BT2020
                     : matrix == std::string("ITU_R_601_4") ? SWS_CS_ITU601
                                                            : SWS_CS_ITU709;
    const int* coefficients = sws_getCoefficients(colorspace);
    // Set on every call, because the cache lookup does not compare matrix or range. Output is full
    // range; 1 << 16 is 1.0 in 16.16 fixed point, leaving contrast and saturation unchanged.
    sws_setColorspaceDetails(context_, coefficients, info.isFullRangeVideo() ? 1 : 0, coefficients, 1, 0, 1 << 16,
                             1 << 16);

    if (pq) {
        const bool bt2020 = info.colorPrimaries() == std::string(CVImageBufferValue::ColorPrimaries_ITU_R_2020);
        // Three 16-bit channels take 6 bytes a pixel: 1920 pixels make rows of 11520 bytes.
        const size_t stride = size_t(width) * 6;
        linearRows_.resize(stride * size_t(height));
        return UIImage::filledBGRA(width, height, [&](uint8_t* pixels, int pixelStride) {
            uint8_t* out[4] = {linearRows_.data(), nullptr, nullptr, nullptr};
            int outStride[4] = {int(stride), 0, 0, 0};
            if (sws_scale(context_, src->data, src->linesize, 0, src->height, out, outStride) <= 0) return false;
            toneMapPQToSDR(linearRows_.data(), stride, bt2020, width, height, pixels, size_t(pixelStride));
            return true;
        });
    }

    // The scaler writes straight into the image's pixels.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    bool straightAlpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
    return UIImage::filledBGRA(width, height, [&](uint8_t* pixels, int stride) {
        uint8_t* out[4] = {pixels, nullptr, nullptr, nullptr};
        int outStride[4] = {stride, 0, 0, 0};
        if (sws_scale(context_, src->data, src->linesize, 0, src->height, out, outStride) <= 0) return false;
        // The scaler gives straight alpha; the image wants it premultiplied.
        if (straightAlpha) {
            for (int y = 0; y < height; ++y) {
                uint8_t* row = pixels + static_cast<size_t>(y) * stride;
                for (int x = 0; x < width * 4; x += 4) {
                    unsigned a = row[x + 3];
                    // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
                    // Alpha 255 leaves the colour unchanged.
                    for (int c = 0; c < 3; ++c) row[x + c] = static_cast<uint8_t>((row[x + c] * a + 127) / 255);
                }
            }
        }
        return true;
    });
}
