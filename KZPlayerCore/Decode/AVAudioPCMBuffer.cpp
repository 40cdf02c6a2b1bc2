#include "KZPlayerCore/Decode/AVAudioPCMBuffer.h"

std::unique_ptr<AVAudioPCMBuffer> AVAudioPCMBuffer::make(std::shared_ptr<const AVAudioFormat> format,
                                                         uint32_t frameCapacity) {
    if (!format || format->channelCount() == 0 || frameCapacity == 0) return nullptr;
    return std::make_unique<AVAudioPCMBuffer>(std::move(format), frameCapacity);
}

AVAudioPCMBuffer::AVAudioPCMBuffer(std::shared_ptr<const AVAudioFormat> format, uint32_t frameCapacity)
    : format_(std::move(format)), frameCapacity_(frameCapacity) {
    uint32_t channels = format_->channelCount();
    uint32_t sample = bytesPerSample(format_->commonFormat());
    size_t count = format_->isInterleaved() ? 1 : channels;
    size_t bytes = static_cast<size_t>(frameCapacity) * sample * (format_->isInterleaved() ? channels : 1);
    buffers_.assign(count, std::vector<uint8_t>(bytes, 0));
}

int16_t* AVAudioPCMBuffer::int16ChannelData(size_t buffer) {
    if (format_->commonFormat() != AVAudioCommonFormat::pcmFormatInt16) return nullptr;
    return reinterpret_cast<int16_t*>(bytes(buffer));
}

int32_t* AVAudioPCMBuffer::int32ChannelData(size_t buffer) {
    if (format_->commonFormat() != AVAudioCommonFormat::pcmFormatInt32) return nullptr;
    return reinterpret_cast<int32_t*>(bytes(buffer));
}

float* AVAudioPCMBuffer::floatChannelData(size_t buffer) {
    if (format_->commonFormat() != AVAudioCommonFormat::pcmFormatFloat32) return nullptr;
    return reinterpret_cast<float*>(bytes(buffer));
}
