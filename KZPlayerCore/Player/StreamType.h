#pragma once
// A selectable stream of the opened media, as the engine hands it to the app's track menus.
// The media-stream issue adds the format-description members and the derived values.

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
};
