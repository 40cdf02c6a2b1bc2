/*
 * Allocates, merges and exports the sample planes of a decoded audio frame. A frame is either
 * built with empty planes for a converter to fill or assembled from several queued frames; the
 * exports then copy its samples out as floats, a PCM buffer or a sample buffer. They share one
 * layout rule: each plane holds dataSize_ valid bytes, and the format decides how many planes
 * there are. The exports leave the frame unchanged, and their results own their copies.
 */
#include "KZPlayerCore/Decode/AudioFrame.h"

#include "KZPlayerCore/Decode/FFChannelLayout.h"

#include <algorithm>
#include <cstring>

namespace {

size_t planeCount(const AVAudioFormat& format) {
    // Without channels there are no planes. Stereo gives one plane when interleaved and two
    // otherwise.
    if (format.channelCount() == 0) return 0;
    return format.isInterleaved() ? 1 : format.channelCount();
}

} // namespace

AudioFrame::AudioFrame(int64_t dataSize, std::shared_ptr<const AVAudioFormat> audioFormat)
    : dataSize_(std::max<int64_t>(0, dataSize)), audioFormat_(std::move(audioFormat)) {
    // Reads the member, because the parameter has already been moved from.
    size_t planes = audioFormat_ ? planeCount(*audioFormat_) : 0;
    for (size_t i = 0; i < planes; ++i)
        planesData_.push_back(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(dataSize_)));
}

// The list must not be empty, since its first element is read unchecked. The formats are not
// compared either: the first frame's format describes the whole result.
AudioFrame::AudioFrame(const std::vector<std::shared_ptr<AudioFrame>>& array) : dataSize_(0) {
    const AudioFrame& first = *array.front();
    timebase_ = first.timebase_;
    timestamp_ = first.timestamp_;
    position_ = first.position_;
    audioFormat_ = first.audioFormat_;
    for (const auto& frame : array) {
        duration_ += frame->duration_;
        size_ += frame->size_;
        samplePerFrame += frame->samplePerFrame;
        dataSize_ += frame->dataSize_;
    }
    size_t planes = audioFormat_ ? planeCount(*audioFormat_) : 0;
    for (size_t p = 0; p < planes; ++p) {
        // Sized by the summed dataSize_: frames of 4096 and 2048 bytes give planes of 6144, with
        // the second frame copied to offset 4096.
        auto plane = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(dataSize_));
        size_t offset = 0;
        for (const auto& frame : array) {
            if (p < frame->planesData_.size() && frame->planesData_[p] && frame->dataSize_ > 0)
                std::memcpy(plane.get() + offset, frame->planesData_[p].get(),
                            static_cast<size_t>(frame->dataSize_));
            // Advances even when nothing was copied, so a frame starts at the same offset in each
            // plane.
            offset += static_cast<size_t>(frame->dataSize_);
        }
        planesData_.push_back(std::move(plane));
    }
}

// Null planes are skipped, so the result can have fewer entries than planesData_. Trailing bytes
// that do not fill a sample are dropped.
std::vector<std::vector<float>> AudioFrame::toFloat() const {
    std::vector<std::vector<float>> out;
    AVAudioCommonFormat format =
        audioFormat_ ? audioFormat_->commonFormat() : AVAudioCommonFormat::otherFormat;
    size_t bytes = static_cast<size_t>(dataSize_);
    for (const auto& plane : planesData_) {
        if (!plane) continue;
        std::vector<float> samples;
        switch (format) {
        case AVAudioCommonFormat::pcmFormatInt32: {
            samples.resize(bytes / 4);
            for (size_t i = 0; i < samples.size(); ++i) {
                int32_t v;
                std::memcpy(&v, plane.get() + 4 * i, 4);
                // Scaled in double, as a float cannot hold 32-bit integers exactly; 1073741824
                // becomes 0.5.
                samples[i] = std::clamp(static_cast<float>(v * (1.0 / 2147483648.0)), -1.0f, 1.0f);
            }
            break;
        }
        case AVAudioCommonFormat::pcmFormatInt16: {
            samples.resize(bytes / 2);
            for (size_t i = 0; i < samples.size(); ++i) {
                int16_t v;
                std::memcpy(&v, plane.get() + 2 * i, 2);
                // 32767 maps to exactly 1, while -32768 lands just below -1 and is clamped.
                samples[i] = std::clamp(static_cast<float>(v) / 32767.0f, -1.0f, 1.0f);
            }
            break;
        }
        case AVAudioCommonFormat::pcmFormatFloat64: {
            // Doubles are read as doubles; reading them as floats would give noise.
            samples.resize(bytes / 8);
            for (size_t i = 0; i < samples.size(); ++i) {
                double v;
                std::memcpy(&v, plane.get() + 8 * i, 8);
                samples[i] = static_cast<float>(v);
            }
            break;
        }
        default:
            samples.resize(bytes / 4);
            std::memcpy(samples.data(), plane.get(), samples.size() * 4);
            break;
        }
        out.push_back(std::move(samples));
    }
    return out;
}

std::unique_ptr<AVAudioPCMBuffer> AudioFrame::toPCMBuffer() const {
    auto buffer = AVAudioPCMBuffer::make(audioFormat_, samplePerFrame);
    if (!buffer) return nullptr;
    buffer->setFrameLength(buffer->frameCapacity());
    size_t sample = bytesPerSample(audioFormat_->commonFormat());
    size_t count = std::min(planesData_.size(), buffer->bufferCount());
    // Rounds down to whole samples: 4099 bytes of 4-byte samples copy 4096.
    size_t bytes = static_cast<size_t>(dataSize_) / sample * sample;
    bytes = std::min(bytes, buffer->bufferByteCapacity());
    for (size_t i = 0; i < count; ++i)
        if (planesData_[i]) std::memcpy(buffer->bytes(i), planesData_[i].get(), bytes);
    return buffer;
}

CMSampleBufferRef AudioFrame::toSampleBuffer() const {
    if (!audioFormat_) return nullptr;
    auto blocks = CMBlockBuffer::createEmpty(planesData_.size());
    if (!blocks) return nullptr;
    size_t b = static_cast<size_t>(bytesPerFrame(*audioFormat_)) * samplePerFrame;
    // A plane never holds more than dataSize bytes.
    b = std::min(b, static_cast<size_t>(dataSize_));
    for (const auto& plane : planesData_) {
        if (!plane) continue;
        auto block = CMBlockBuffer::createWithMemoryBlock(b);
        if (!block || !block->replaceDataBytes(plane.get(), 0, b)) continue;
        blocks->appendBufferReference(block);
    }
    // Presentation time in seconds is timestamp times num over den: 1024 at 1/48000 gives
    // 1024/48000. Duration and decode time stay unspecified.
    CMSampleTimingInfo timing{CMTime::invalid(), CMTime::make(timestamp_ * timebase_.num, timebase_.den),
                              CMTime::invalid()};
    std::vector<size_t> sizes;
    // A single entry applies to all samples.
    if (audioFormat_->isInterleaved()) sizes.push_back(bytesPerFrame(*audioFormat_));
    return CMSampleBufferCreateReady(blocks, audioFormat_->formatDescription(), samplePerFrame, {timing},
                                     std::move(sizes));
}
