#pragma once
// A selectable stream of the opened media, as the engine hands it to the app's track menus,
// with the values derived from its members on every read.

#include "KZPlayerCore/Decode/DOVIRecord.h"
#include "KZPlayerCore/Output/ColorRange.h"
#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

class StreamType {
public:
    virtual ~StreamType() = default;
    virtual std::string description() const = 0;
    virtual int32_t streamIndex() const = 0;
    virtual std::string name() const = 0;
    virtual std::optional<std::string> languageCode() const = 0;
    virtual AVMediaType mediaType() const = 0;
    virtual float nominalFrameRate() const = 0;
    virtual int64_t bitRate() const = 0;
    virtual int32_t bitDepth() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setIsEnabled(bool enabled) = 0;
    virtual bool isImageSubtitle() const = 0;
    virtual bool isHearingImpairedSubtitle() const = 0;
    virtual int16_t rotation() const = 0;
    // Streams without these (subtitle files, simple stand-ins) keep the defaults.
    virtual std::optional<DOVIRecord> dovi() const { return std::nullopt; }
    virtual CMFormatDescriptionRef cmFormatDesc() const { return nullptr; }

    // The current locale's name for languageCode; none without a code or a name for it.
    std::optional<std::string> language() const;
    // The natural size of cmFormatDesc; zero without one.
    CGSize naturalSize() const;
    // Dolby Vision with a record; else, from 10 bits on, HDR10 for PQ and HLG for HLG; else SDR.
    ColorRange colorRange() const;
    // Text values of the format description's colour extensions.
    std::optional<std::string> transferFunction() const;
    std::optional<std::string> colorPrimaries() const;
    std::optional<std::string> yCbCrMatrix() const;
    // The description's subtype; the boxed subtype without a description.
    FourCharCode mediaSubType() const;
    uint32_t codecType() const { return mediaSubType(); }
};
