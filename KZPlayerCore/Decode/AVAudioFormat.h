#pragma once
// A PCM audio format as the platform's audio classes describe it: common format, sample rate,
// channel layout and arrangement, with its Core Media format description.
// Stand-in for the platform audio format until the audio output brings the AVFoundation layer;
// it sits beside the channel layout it needs. Immutable; shared read-only.

#include "KZPlayerCore/Core/AudioChannelMapping.h"
#include "KZPlayerCore/Output/AVAudioChannelLayout.h"
#include "Platform/CoreMedia/CMFormatDescription.h"

#include <memory>

class AVAudioFormat {
public:
    AVAudioFormat(AVAudioCommonFormat commonFormat, double sampleRate, bool interleaved,
                  std::shared_ptr<const AVAudioChannelLayout> layout);

    AVAudioCommonFormat commonFormat() const { return commonFormat_; }
    double sampleRate() const { return sampleRate_; }
    uint32_t channelCount() const { return layout_ ? layout_->channelCount() : 0; }
    bool isInterleaved() const { return interleaved_; }
    const std::shared_ptr<const AVAudioChannelLayout>& channelLayout() const { return layout_; }
    // The linear PCM description of the format.
    AudioStreamBasicDescription streamDescription() const;
    // Null when Core Media refuses the description (no rate or no channels).
    const CMFormatDescriptionRef& formatDescription() const { return formatDescription_; }

    bool operator==(const AVAudioFormat& other) const;

private:
    AVAudioCommonFormat commonFormat_;
    double sampleRate_;
    bool interleaved_;
    std::shared_ptr<const AVAudioChannelLayout> layout_;
    CMFormatDescriptionRef formatDescription_;
};

// Bytes of one sample of one channel in the format's common format (4 for other formats).
uint32_t bytesPerSample(AVAudioCommonFormat format);
