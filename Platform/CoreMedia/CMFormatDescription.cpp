/*
 * Makes format descriptions through three factories that share one constructor and return pointers
 * to const objects. The video and audio factories check their input and return null when it is
 * refused; the general one accepts what it gets.
 */
#include "Platform/CoreMedia/CMFormatDescription.h"

#include <cmath>

// Checks nothing itself, so limits on sizes and rates belong in the factories. The key's
// constructor is explicit, so a caller has to name the type and cannot pass plain braces.
CMFormatDescription::CMFormatDescription(PrivateKey, FourCharCode mediaType, FourCharCode mediaSubType,
                                         CMVideoDimensions dimensions,
                                         std::optional<AudioStreamBasicDescription> asbd,
                                         CFDictionary extensions)
    : mediaType_(mediaType), mediaSubType_(mediaSubType), dimensions_(dimensions), asbd_(asbd),
      extensions_(std::move(extensions)) {}

// The key is copied into a string because the map's default ordering takes no other type for
// lookup. The result points into this description and is valid only while it lives.
const CFValue* CMFormatDescription::extension(std::string_view key) const {
    auto it = extensions_.find(std::string(key));
    return it == extensions_.end() ? nullptr : &it->second;
}

CMFormatDescriptionRef CMVideoFormatDescriptionCreate(FourCharCode codecType, int32_t width, int32_t height,
                                                      CFDictionary extensions) {
    // Zero sizes are accepted.
    if (width < 0 || height < 0) return nullptr;
    return std::make_shared<const CMFormatDescription>(CMFormatDescription::PrivateKey(), kCMMediaType_Video,
                                                       codecType, CMVideoDimensions{width, height},
                                                       std::nullopt, std::move(extensions));
}

CMFormatDescriptionRef CMAudioFormatDescriptionCreate(const AudioStreamBasicDescription& asbd,
                                                      CFDictionary extensions) {
    // Written as a negated comparison so that NaN is refused along with zero and negative rates;
    // isfinite then rules out infinity.
    if (!(asbd.mSampleRate > 0) || !std::isfinite(asbd.mSampleRate) || asbd.mChannelsPerFrame == 0)
        return nullptr;
    // The subtype is taken from mFormatID, so the two agree.
    return std::make_shared<const CMFormatDescription>(CMFormatDescription::PrivateKey(), kCMMediaType_Audio,
                                                       asbd.mFormatID, CMVideoDimensions{}, asbd,
                                                       std::move(extensions));
}

// Leaves the dimensions zero and the stream description empty, even when the media type is video
// or audio.
CMFormatDescriptionRef CMFormatDescriptionCreate(FourCharCode mediaType, FourCharCode mediaSubType,
                                                 CFDictionary extensions) {
    return std::make_shared<const CMFormatDescription>(CMFormatDescription::PrivateKey(), mediaType,
                                                       mediaSubType, CMVideoDimensions{}, std::nullopt,
                                                       std::move(extensions));
}
