#pragma once
// One decoded audio frame in the stream's output format, owning its sample planes. Written by
// the audio track's decode thread, then read by the audio output after it was popped; not
// changed after it was queued.

#include "KZPlayerCore/Decode/AVAudioFormat.h"
#include "KZPlayerCore/Decode/AVAudioPCMBuffer.h"
#include "KZPlayerCore/Decode/QueuableItem.h"
#include "Platform/CoreMedia/CMSampleBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class AudioFrame : public DecodedFrame {
public:
    // One plane when interleaved, else one per channel; each of `dataSize` bytes, uninitialised.
    AudioFrame(int64_t dataSize, std::shared_ptr<const AVAudioFormat> audioFormat);
    // Merges frames of one format (a non-empty list) into one: times and format from the first,
    // durations, sizes and samples summed, planes concatenated in order.
    explicit AudioFrame(const std::vector<std::shared_ptr<AudioFrame>>& array);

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

    std::vector<std::unique_ptr<uint8_t[]>>& planesData() { return planesData_; }
    const std::vector<std::unique_ptr<uint8_t[]>>& planesData() const { return planesData_; }
    // Bytes per plane that hold samples.
    int64_t dataSize() const { return dataSize_; }
    uint32_t samplePerFrame = 0;
    const std::shared_ptr<const AVAudioFormat>& audioFormat() const { return audioFormat_; }

    // One array of floats per plane: 16- and 32-bit integers scaled to [-1, 1], doubles
    // narrowed, floats as they are.
    std::vector<std::vector<float>> toFloat() const;
    // Null when the platform refuses the buffer.
    std::unique_ptr<AVAudioPCMBuffer> toPCMBuffer() const;
    // Null when a block or the sample buffer cannot be made.
    CMSampleBufferRef toSampleBuffer() const;

private:
    friend class AudioFrameChange;
    AVRational timebase_{1, 1};
    int64_t timestamp_ = 0;
    int64_t duration_ = 0;
    int64_t position_ = 0;
    int64_t dts_ = 0;
    int32_t size_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> planesData_;
    int64_t dataSize_;
    std::shared_ptr<const AVAudioFormat> audioFormat_;
};
