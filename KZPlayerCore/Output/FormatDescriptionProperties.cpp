/*
 * Looks up single extensions of a format description and checks their type before use. The three
 * colour tags share one text lookup, while the numeric readers each do their own checks and fall
 * back to a fixed value.
 */
#include "KZPlayerCore/Output/FormatDescriptionProperties.h"

#include "Platform/CoreMedia/CMVideoFormatDescription.h"
#include "Platform/CoreMedia/CVImageBuffer.h"

#include <limits>

namespace {

std::optional<std::string> text(const CMFormatDescription& description, std::string_view key) {
    const CFValue* value = description.extension(key);
    if (!value || !value->text()) return std::nullopt;
    return *value->text();
}

} // namespace

uint32_t codecType(const CMFormatDescription& description) {
    return description.mediaSubType();
}

std::optional<std::string> colorPrimaries(const CMFormatDescription& description) {
    return text(description, kCVImageBufferColorPrimariesKey);
}

std::optional<std::string> transferFunction(const CMFormatDescription& description) {
    return text(description, kCVImageBufferTransferFunctionKey);
}

std::optional<std::string> yCbCrMatrix(const CMFormatDescription& description) {
    return text(description, kCVImageBufferYCbCrMatrixKey);
}

// The spacing is returned as stored, not reduced: 8 and 6 give {8, 6}. One missing or non-positive
// side discards both.
CGSize aspectRatio(const CMFormatDescription& description) {
    const CFValue* value = description.extension(kCVImageBufferPixelAspectRatioKey);
    const CFDictionary* spacing = value ? value->dictionary() : nullptr;
    if (!spacing) return {1, 1};
    auto h = spacing->find(std::string(kCVImageBufferPixelAspectRatioHorizontalSpacingKey));
    auto v = spacing->find(std::string(kCVImageBufferPixelAspectRatioVerticalSpacingKey));
    if (h == spacing->end() || v == spacing->end()) return {1, 1};
    auto hs = h->second.integer(), vs = v->second.integer();
    if (!hs || !vs || *hs <= 0 || *vs <= 0) return {1, 1};
    return {static_cast<double>(*hs), static_cast<double>(*vs)};
}

int32_t depth(const CMFormatDescription& description) {
    const CFValue* value = description.extension(kCMFormatDescriptionExtension_Depth);
    auto number = value ? value->integer() : std::nullopt;
    // The number must be held as an int64_t, whatever else integer() can read. The range test
    // comes before the cast, so 2147483648 gives 24 instead of wrapping to a negative depth.
    // Testing number first also guarantees that value is not null here.
    if (!number || !std::get_if<int64_t>(&value->value) || *number < std::numeric_limits<int32_t>::min() ||
        *number > std::numeric_limits<int32_t>::max())
        return 24;
    return static_cast<int32_t>(*number);
}

bool fullRangeVideo(const CMFormatDescription& description) {
    const CFValue* value = description.extension(kCMFormatDescriptionExtension_FullRangeVideo);
    // Only a value held as int64_t counts, and any non-zero one means full range; other kinds read
    // as false.
    auto flag = value ? std::get_if<int64_t>(&value->value) : nullptr;
    return flag && *flag != 0;
}
