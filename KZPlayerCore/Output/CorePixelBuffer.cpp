/*
 * Reads and writes a picture's properties directly on the wrapped buffer, and converts the picture
 * to RGBA on request. Colour tags, aspect ratio and range live in the buffer's attachments, so a
 * setter's change is what the next getter reads and nothing is cached here. The text getters and
 * setters share text and setText. cgImage combines these tags with the decoded frame to choose its
 * conversion.
 */
#include "KZPlayerCore/Output/CorePixelBuffer.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/CoreMedia/CMVideoFormatDescription.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "Platform/CoreMedia/ScaleToPackedRows.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr FourCharCode k8Bit[] = {fourCC("420v"), fourCC("420f"), fourCC("422v"), fourCC("422f"),
                                  fourCC("444v"), fourCC("444f"), fourCC("2vuy"), fourCC("BGRA"),
                                  fourCC("f420"), fourCC("y420")};
constexpr FourCharCode k10Bit[] = {fourCC("x420"), fourCC("x422"), fourCC("x444"),
                                   fourCC("xf20"), fourCC("xf22"), fourCC("xf44")};
constexpr FourCharCode k16Bit[] = {fourCC("sv22"), fourCC("sv44"), fourCC("y416")};

bool contains(const auto& table, FourCharCode code) {
    for (FourCharCode c : table)
        if (c == code) return true;
    return false;
}

} // namespace

// The tables are searched in turn, and a code in none of them gives 0, so callers must treat 0 as
// unknown rather than as a depth.
int32_t bitDepth(FourCharCode pixelFormat) {
    if (contains(k8Bit, pixelFormat)) return 8;
    if (contains(k10Bit, pixelFormat)) return 10;
    if (contains(k16Bit, pixelFormat)) return 16;
    return 0;
}

int CorePixelBuffer::width() const {
    return buffer_->width();
}
int CorePixelBuffer::height() const {
    return buffer_->height();
}
int32_t CorePixelBuffer::bitDepth() const {
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // argument, and not the free function.
    return ::bitDepth(buffer_->pixelFormatType());
}
int CorePixelBuffer::planeCount() const {
    // A buffer that reports no planes counts as one, so plane 0 is valid for packed formats in the
    // plane size methods below.
    return std::max<int>(1, static_cast<int>(buffer_->planeCount()));
}

// Null when the buffer is refused; the failure is only logged, so the caller has to check.
CMFormatDescriptionRef CorePixelBuffer::formatDescription() const {
    auto description = CMVideoFormatDescriptionCreateForImageBuffer(buffer_.get());
    // kCMFormatDescriptionError_InvalidParameter, as the platform reports a refused buffer.
    if (!description) KZLogger::error("Error at CMVideoFormatDescriptionCreateForImageBuffer -12710");
    return description;
}

// Falls back to 1:1 when the attachment is missing, is not a dictionary, lacks either spacing or
// holds one that is zero or negative. Callers can therefore divide by either side.
CGSize CorePixelBuffer::samplingAspectRatio() const {
    auto it = buffer_->attachments.find(std::string(kCVImageBufferPixelAspectRatioKey));
    if (it == buffer_->attachments.end() || !it->second.dictionary()) return {1, 1};
    const CFDictionary& spacing = *it->second.dictionary();
    auto h = spacing.find(std::string(kCVImageBufferPixelAspectRatioHorizontalSpacingKey));
    auto v = spacing.find(std::string(kCVImageBufferPixelAspectRatioVerticalSpacingKey));
    if (h == spacing.end() || v == spacing.end()) return {1, 1};
    int64_t hs = h->second.integer().value_or(0), vs = v->second.integer().value_or(0);
    if (hs <= 0 || vs <= 0) return {1, 1};
    return {static_cast<double>(hs), static_cast<double>(vs)};
}

void CorePixelBuffer::setSamplingAspectRatio(CGSize ratio) {
    // A square or zero ratio is not written; the getter already reads a missing attachment as 1:1.
    if (ratio.width == 0 || ratio.height == 0 || ratio.width == ratio.height) return;
    buffer_->attachments[std::string(kCVImageBufferPixelAspectRatioKey)] =
        CFDictionary{{std::string(kCVImageBufferPixelAspectRatioHorizontalSpacingKey), ratio.width},
                     {std::string(kCVImageBufferPixelAspectRatioVerticalSpacingKey), ratio.height}};
}

std::optional<std::string> CorePixelBuffer::text(std::string_view key) const {
    auto it = buffer_->attachments.find(std::string(key));
    // An attachment of another type counts as absent.
    if (it == buffer_->attachments.end() || !it->second.text()) return std::nullopt;
    return *it->second.text();
}

void CorePixelBuffer::setText(std::string_view key, const std::optional<std::string>& value) {
    // An empty optional leaves the present attachment in place; it does not clear it.
    // setColorInfoGuessedBy differs in this.
    if (value) buffer_->attachments[std::string(key)] = *value;
}

std::optional<std::string> CorePixelBuffer::yCbCrMatrix() const {
    return text(kCVImageBufferYCbCrMatrixKey);
}
void CorePixelBuffer::setYCbCrMatrix(const std::optional<std::string>& v) {
    setText(kCVImageBufferYCbCrMatrixKey, v);
}
std::optional<std::string> CorePixelBuffer::colorPrimaries() const {
    return text(kCVImageBufferColorPrimariesKey);
}
void CorePixelBuffer::setColorPrimaries(const std::optional<std::string>& v) {
    setText(kCVImageBufferColorPrimariesKey, v);
}
std::optional<std::string> CorePixelBuffer::transferFunction() const {
    return text(kCVImageBufferTransferFunctionKey);
}
void CorePixelBuffer::setTransferFunction(const std::optional<std::string>& v) {
    setText(kCVImageBufferTransferFunctionKey, v);
}

std::shared_ptr<const CGColorSpace> CorePixelBuffer::colorspace() const {
    // An explicit space wins over primaries and transfer, even when its name is unknown: the
    // result is then null, with no fallback to the tags.
    if (auto name = text(kCVImageBufferCGColorSpaceKey)) return CGColorSpace::named(*name);
    auto primaries = colorPrimaries();
    if (!primaries) return nullptr;
    // A missing transfer function matches neither PQ nor HLG, so BT.2020 primaries alone give
    // plain BT.2020.
    return colorSpaceFor(*primaries, transferFunction().value_or(""));
}

void CorePixelBuffer::setColorspace(const std::shared_ptr<const CGColorSpace>& space) {
    if (space) buffer_->attachments[std::string(kCVImageBufferCGColorSpaceKey)] = space->name();
}

bool CorePixelBuffer::isFullRangeVideo() const {
    auto it = buffer_->attachments.find(std::string(kCMFormatDescriptionExtension_FullRangeVideo));
    // A missing or non-integer flag means video range.
    return it != buffer_->attachments.end() && it->second.integer().value_or(0) != 0;
}

std::shared_ptr<CGImage> CorePixelBuffer::cgImage() const {
    AVFrame* frame = buffer_->avFrame();
    if (!frame || frame->width <= 0 || frame->height <= 0) return nullptr;
    // Source and target have the same size, so this converts the pixel format without resizing the
    // picture.
    SwsContext* context =
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context) return nullptr;
    // Full-range pictures keep their levels; video-range ones are expanded.
    const int* coefficients =
        sws_getCoefficients(yCbCrMatrix() == std::string("ITU_R_2020")    ? SWS_CS_BT2020
                            : yCbCrMatrix() == std::string("ITU_R_601_4") ? SWS_CS_ITU601
                                                                          : SWS_CS_ITU709);
    // The output is always full range. The last three values are brightness, contrast and
    // saturation in 16.16 fixed point: 0 and twice 1 << 16, which is 1.0, leave the picture
    // unadjusted.
    sws_setColorspaceDetails(context, coefficients, isFullRangeVideo() ? 1 : 0, coefficients, 1, 0, 1 << 16,
                             1 << 16);
    // The cast comes first so that the whole product is computed in size_t: 32768 × 32768 × 4 is
    // 2^32, too large for a 32-bit int. Rows are packed at width × 4 bytes, the stride CGImage
    // assumes.
    std::vector<uint8_t> rgba(static_cast<size_t>(frame->width) * frame->height * 4);
    const bool scaled = scaleToPackedRows(context, frame->data, frame->linesize, frame->height, AV_PIX_FMT_RGBA,
                                          frame->width, frame->height, rgba.data(), size_t(frame->width) * 4);
    // Freed before the result is checked, so a failed conversion releases the context too.
    sws_freeContext(context);
    if (!scaled) return nullptr;
    return std::make_shared<CGImage>(frame->width, frame->height, std::move(rgba), colorspace());
}

int CorePixelBuffer::widthOfPlane(int plane) const {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(buffer_->avPixelFormat()));
    if (!d || plane < 0 || plane >= planeCount()) return 0;
    // Planes after the first use the chroma shift, rounded up so that an odd last column keeps its
    // chroma sample: at 4:2:0 a width of 1919 gives 960. An unknown format or a plane out of range
    // gives 0.
    return plane == 0 ? width() : AV_CEIL_RSHIFT(width(), d->log2_chroma_w);
}

int CorePixelBuffer::heightOfPlane(int plane) const {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(buffer_->avPixelFormat()));
    if (!d || plane < 0 || plane >= planeCount()) return 0;
    // Rounded up like the width, but with the vertical shift: at 4:2:2 that shift is 0, so chroma
    // planes keep the full height.
    return plane == 0 ? height() : AV_CEIL_RSHIFT(height(), d->log2_chroma_h);
}

bool CorePixelBuffer::match(const CMFormatDescription& formatDescription) const {
    return CMVideoFormatDescriptionMatchesImageBuffer(formatDescription, *buffer_);
}

std::optional<std::string> CorePixelBuffer::colorInfoGuessedBy() const {
    return text(kColorInfoGuessedByKey);
}

// Unlike the colour setters, an empty value removes the mark, so a picture can lose it again once
// its colour info is no longer a guess.
void CorePixelBuffer::setColorInfoGuessedBy(const std::optional<std::string>& value) {
    if (value)
        buffer_->attachments[std::string(kColorInfoGuessedByKey)] = *value;
    else
        buffer_->attachments.erase(std::string(kColorInfoGuessedByKey));
}
