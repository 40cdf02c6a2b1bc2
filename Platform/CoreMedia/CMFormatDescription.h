#pragma once
// A media format description: media type, subtype, and for video the coded dimensions, for
// audio the linear stream description, plus the extensions dictionary. Immutable once made;
// shared read-only between threads through shared_ptr.

#include "Platform/CoreMedia/CFValue.h"
#include "Platform/CoreMedia/FourCharCode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

inline constexpr FourCharCode kCMMediaType_Video = fourCC("vide");
inline constexpr FourCharCode kCMMediaType_Audio = fourCC("soun");
inline constexpr FourCharCode kCMMediaType_Subtitle = fourCC("sbtl");

// Audio subtypes of compressed and linear formats.
namespace CMAudioSubtype {
inline constexpr FourCharCode linearPCM = fourCC("lpcm");
inline constexpr FourCharCode mpegLayer1 = fourCC(".mp1");
inline constexpr FourCharCode mpegLayer2 = fourCC(".mp2");
inline constexpr FourCharCode mpegLayer3 = fourCC(".mp3");
inline constexpr FourCharCode mpeg4AAC = fourCC("aac ");
inline constexpr FourCharCode ac3 = fourCC("ac-3");
inline constexpr FourCharCode enhancedAC3 = fourCC("ec-3");
inline constexpr FourCharCode appleLossless = fourCC("alac");
inline constexpr FourCharCode appleIMA4 = fourCC("ima4");
inline constexpr FourCharCode qDesign = fourCC("QDMC");
inline constexpr FourCharCode qDesign2 = fourCC("QDM2");
inline constexpr FourCharCode iLBC = fourCC("ilbc");
inline constexpr FourCharCode microsoftGSM = fourCC("msgs");
inline constexpr FourCharCode aLaw = fourCC("alaw");
inline constexpr FourCharCode uLaw = fourCC("ulaw");
inline constexpr FourCharCode amr = fourCC("samr");
} // namespace CMAudioSubtype

// The platform's subtype of a description-less stream ("boxed").
inline constexpr FourCharCode kCMMediaSubType_Boxed = fourCC("tx3g");

struct CMVideoDimensions {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const CMVideoDimensions&) const = default;
};

// Linear audio layout of one stream.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    FourCharCode mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    bool operator==(const AudioStreamBasicDescription&) const = default;
};

inline constexpr uint32_t kAudioFormatFlagIsFloat = 1;
inline constexpr uint32_t kAudioFormatFlagIsSignedInteger = 4;
inline constexpr uint32_t kAudioFormatFlagIsPacked = 8;
inline constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 32;

class CMFormatDescription {
public:
    FourCharCode mediaType() const { return mediaType_; }
    FourCharCode mediaSubType() const { return mediaSubType_; }
    // Video: the coded size; zero otherwise.
    CMVideoDimensions dimensions() const { return dimensions_; }
    // Audio: the stream description; none otherwise.
    const std::optional<AudioStreamBasicDescription>& streamBasicDescription() const { return asbd_; }
    const CFDictionary& extensions() const { return extensions_; }
    // One extension, when present.
    const CFValue* extension(std::string_view key) const;

    struct PrivateKey {
        explicit PrivateKey() = default;
    };
    CMFormatDescription(PrivateKey, FourCharCode mediaType, FourCharCode mediaSubType,
                        CMVideoDimensions dimensions, std::optional<AudioStreamBasicDescription> asbd,
                        CFDictionary extensions);

private:
    FourCharCode mediaType_;
    FourCharCode mediaSubType_;
    CMVideoDimensions dimensions_;
    std::optional<AudioStreamBasicDescription> asbd_;
    CFDictionary extensions_;
};

using CMFormatDescriptionRef = std::shared_ptr<const CMFormatDescription>;

// Null for negative dimensions, as the platform refuses them.
CMFormatDescriptionRef CMVideoFormatDescriptionCreate(FourCharCode codecType, int32_t width, int32_t height,
                                                      CFDictionary extensions = {});
// Null when the description has no sample rate or no channels.
CMFormatDescriptionRef CMAudioFormatDescriptionCreate(const AudioStreamBasicDescription& asbd,
                                                      CFDictionary extensions = {});
CMFormatDescriptionRef CMFormatDescriptionCreate(FourCharCode mediaType, FourCharCode mediaSubType,
                                                 CFDictionary extensions = {});
