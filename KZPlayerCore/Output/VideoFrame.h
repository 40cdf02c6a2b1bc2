#pragma once
// One decoded video frame. A new frame has the time base 1/1 and all times and sizes 0.
// The item hands it to the video output unchanged.

#include "KZPlayerCore/Decode/QueuableItem.h"
#include "KZPlayerCore/Output/PixelBufferType.h"

#include <memory>

class VideoFrame : public DecodedFrame {
public:
    AVRational timebase() const override { return timebase_; }
    void setTimebase(AVRational value) override { timebase_ = value; }
    int64_t timestamp() const override { return timestamp_; }
    void setTimestamp(int64_t value) override { timestamp_ = value; }
    int64_t duration() const override { return duration_; }
    void setDuration(int64_t value) override { duration_ = value; }
    int64_t position() const override { return position_; }
    void setPosition(int64_t value) override { position_ = value; }
    int32_t size() const override { return size_; }
    void setSize(int32_t value) override { size_ = value; }
    int64_t dts() const override { return dts_; }
    void setDts(int64_t value) override { dts_ = value; }

    float fps = 0;
    bool isDovi = false;
    std::shared_ptr<PixelBufferType> corePixelBuffer;

private:
    AVRational timebase_{1, 1};
    int64_t timestamp_ = 0;
    int64_t duration_ = 0;
    int64_t position_ = 0;
    int32_t size_ = 0;
    int64_t dts_ = 0;
};
