/*
 * Derives a stream's language name, size, colour range and subtype from its virtual members.
 * Nothing is cached, so a changed format description shows at the next read. The description may
 * be null, and its readers then fall back to nullopt, a zero size or the boxed subtype.
 */
#include "KZPlayerCore/Player/StreamType.h"

#include "KZPlayerCore/Decode/CMVideoFormatContext.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "Platform/Foundation/Locale.h"

namespace {

// A missing key and a value that is not text both give nullopt, so callers cannot tell them apart.
std::optional<std::string> textExtension(const CMFormatDescriptionRef& description, std::string_view key) {
    if (!description) return std::nullopt;
    const CFValue* value = description->extension(key);
    if (!value || !value->text()) return std::nullopt;
    return *value->text();
}

} // namespace

std::optional<std::string> StreamType::language() const {
    auto code = languageCode();
    if (!code) return std::nullopt;
    return Locale::current().localizedString(*code);
}

CGSize StreamType::naturalSize() const {
    auto description = cmFormatDesc();
    // The leading :: picks the free function; the bare name would find this member.
    return description ? ::naturalSize(*description) : CGSize::zero();
}

ColorRange StreamType::colorRange() const {
    if (dovi()) return ColorRange::dolbyVision;
    if (bitDepth() >= 10) {
        // An absent transfer function equals neither string, so untagged 10-bit video ends as SDR,
        // as does 8-bit video tagged PQ.
        auto transfer = transferFunction();
        if (transfer == std::string(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ))
            return ColorRange::hdr10;
        if (transfer == std::string(kCVImageBufferTransferFunction_ITU_R_2100_HLG)) return ColorRange::hlg;
    }
    return ColorRange::sdr;
}

std::optional<std::string> StreamType::transferFunction() const {
    return textExtension(cmFormatDesc(), kCVImageBufferTransferFunctionKey);
}
std::optional<std::string> StreamType::colorPrimaries() const {
    return textExtension(cmFormatDesc(), kCVImageBufferColorPrimariesKey);
}
std::optional<std::string> StreamType::yCbCrMatrix() const {
    return textExtension(cmFormatDesc(), kCVImageBufferYCbCrMatrixKey);
}

FourCharCode StreamType::mediaSubType() const {
    auto description = cmFormatDesc();
    return description ? description->mediaSubType() : kCMMediaSubType_Boxed;
}
