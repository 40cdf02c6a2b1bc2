/*
 * Derives a video format description from a picture and tests whether an existing one still fits.
 * Both functions walk the same key list, so what is copied and what is compared stay in step; a
 * key added there affects both.
 */
#include "Platform/CoreMedia/CMVideoFormatDescription.h"

#include "Platform/CoreMedia/CVImageBuffer.h"

#include <array>

namespace {

// The attachments a description carries over from its picture.
constexpr std::array<std::string_view, 7> kCarriedKeys = {
    kCVImageBufferYCbCrMatrixKey,
    kCVImageBufferTransferFunctionKey,
    kCVImageBufferColorPrimariesKey,
    kCVImageBufferPixelAspectRatioKey,
    kCVImageBufferChromaLocationTopFieldKey,
    kCVImageBufferChromaLocationBottomFieldKey,
    kCMFormatDescriptionExtension_FullRangeVideo,
};

} // namespace

CMFormatDescriptionRef CMVideoFormatDescriptionCreateForImageBuffer(const CVPixelBuffer* imageBuffer) {
    if (!imageBuffer) return nullptr;
    CFDictionary extensions;
    for (auto key : kCarriedKeys) {
        // Attachments outside the list, such as HDR side data, are left behind.
        auto it = imageBuffer->attachments.find(std::string(key));
        if (it != imageBuffer->attachments.end()) extensions.emplace(it->first, it->second);
    }
    return CMVideoFormatDescriptionCreate(imageBuffer->pixelFormatType(), imageBuffer->width(),
                                          imageBuffer->height(), std::move(extensions));
}

// The cheap comparisons come first, before the lookups by key.
bool CMVideoFormatDescriptionMatchesImageBuffer(const CMFormatDescription& description,
                                                const CVPixelBuffer& imageBuffer) {
    if (description.mediaType() != kCMMediaType_Video) return false;
    if (description.mediaSubType() != imageBuffer.pixelFormatType()) return false;
    if (description.dimensions() != CMVideoDimensions{imageBuffer.width(), imageBuffer.height()})
        return false;
    for (auto key : kCarriedKeys) {
        auto attachment = imageBuffer.attachments.find(std::string(key));
        const CFValue* extension = description.extension(key);
        bool hasAttachment = attachment != imageBuffer.attachments.end();
        // A key must be present on both sides or on neither, so an attachment that has disappeared
        // also makes the description stale. Extensions outside the list are not looked at.
        if (hasAttachment != (extension != nullptr)) return false;
        // Both values exist by now, so the dereferences hold; nested dictionaries such as the
        // aspect ratio compare by content.
        if (hasAttachment && !(attachment->second == *extension)) return false;
    }
    return true;
}
