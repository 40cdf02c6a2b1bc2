#pragma once
// PCM samples in a platform audio format: one buffer per channel, or one for all channels
// when the format is interleaved. Stand-in for the platform PCM buffer until the audio output
// brings the AVFoundation layer. Owned by one thread at a time.

#include "KZPlayerCore/Decode/AVAudioFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

class AVAudioPCMBuffer {
public:
    // Null for a format without channels or a zero capacity, as the platform refuses them.
    static std::unique_ptr<AVAudioPCMBuffer> make(std::shared_ptr<const AVAudioFormat> format,
                                                  uint32_t frameCapacity);

    const std::shared_ptr<const AVAudioFormat>& format() const { return format_; }
    uint32_t frameCapacity() const { return frameCapacity_; }
    uint32_t frameLength() const { return frameLength_; }
    void setFrameLength(uint32_t length) { frameLength_ = std::min(length, frameCapacity_); }
    // Buffers: the channel count, or 1 when interleaved.
    size_t bufferCount() const { return buffers_.size(); }
    // Bytes of one buffer at full capacity.
    size_t bufferByteCapacity() const { return buffers_.empty() ? 0 : buffers_.front().size(); }

    // Typed views of one buffer; null when the format's common format differs or the index is out of range.
    int16_t* int16ChannelData(size_t buffer);
    int32_t* int32ChannelData(size_t buffer);
    float* floatChannelData(size_t buffer);
    uint8_t* bytes(size_t buffer) { return buffer < buffers_.size() ? buffers_[buffer].data() : nullptr; }

    AVAudioPCMBuffer(std::shared_ptr<const AVAudioFormat> format, uint32_t frameCapacity);

private:
    std::shared_ptr<const AVAudioFormat> format_;
    uint32_t frameCapacity_;
    uint32_t frameLength_ = 0;
    std::vector<std::vector<uint8_t>> buffers_;
};
