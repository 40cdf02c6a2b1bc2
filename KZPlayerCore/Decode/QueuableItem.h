#pragma once
// The timing every queued item of the pipeline shares, packets and decoded
// frames alike. Times are in `timebase` units; position is the byte offset in
// the media of the packet the item came from.

#include <cmath>
#include <cstdint>
#include <limits>

extern "C" {
#include <libavutil/rational.h>
}

class QueuableItem {
public:
    virtual ~QueuableItem() = default;

    virtual AVRational timebase() const = 0;
    virtual int64_t timestamp() const = 0;
    virtual void setTimestamp(int64_t value) = 0;
    virtual int64_t duration() const = 0;
    virtual void setDuration(int64_t value) = 0;
    virtual int64_t position() const = 0;
    virtual void setPosition(int64_t value) = 0;
    virtual int32_t size() const = 0;
    virtual void setSize(int32_t value) = 0;
    virtual int64_t dts() const = 0;
    virtual void setDts(int64_t value) = 0;

    // timestamp × num / den; NaN for a time base with a zero denominator,
    // as a media time with time scale 0 is invalid.
    double seconds() const {
        AVRational tb = timebase();
        if (tb.den == 0) return std::numeric_limits<double>::quiet_NaN();
        return static_cast<double>(timestamp()) * tb.num / tb.den;
    }
};

// A decoded frame: the decoders set the time base of every frame they produce.
class DecodedFrame : public QueuableItem {
public:
    virtual void setTimebase(AVRational value) = 0;
};
