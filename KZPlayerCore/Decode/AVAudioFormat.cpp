#include "KZPlayerCore/Decode/AVAudioFormat.h"

uint32_t bytesPerSample(AVAudioCommonFormat format) {
    switch (format) {
    case AVAudioCommonFormat::pcmFormatInt16:
        return 2;
    case AVAudioCommonFormat::pcmFormatFloat64:
        return 8;
    default:
        return 4;
    }
}

AVAudioFormat::AVAudioFormat(AVAudioCommonFormat commonFormat, double sampleRate, bool interleaved,
                             std::shared_ptr<const AVAudioChannelLayout> layout)
    : commonFormat_(commonFormat), sampleRate_(sampleRate), interleaved_(interleaved),
      layout_(std::move(layout)) {
    formatDescription_ = CMAudioFormatDescriptionCreate(streamDescription());
}

AudioStreamBasicDescription AVAudioFormat::streamDescription() const {
    AudioStreamBasicDescription d;
    d.mSampleRate = sampleRate_;
    d.mFormatID = CMAudioSubtype::linearPCM;
    bool isFloat = commonFormat_ == AVAudioCommonFormat::pcmFormatFloat32 ||
                   commonFormat_ == AVAudioCommonFormat::pcmFormatFloat64 ||
                   commonFormat_ == AVAudioCommonFormat::otherFormat;
    d.mFormatFlags = (isFloat ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger) |
                     kAudioFormatFlagIsPacked | (interleaved_ ? 0 : kAudioFormatFlagIsNonInterleaved);
    uint32_t sample = bytesPerSample(commonFormat_);
    d.mChannelsPerFrame = channelCount();
    d.mBitsPerChannel = sample * 8;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = interleaved_ ? sample * d.mChannelsPerFrame : sample;
    d.mBytesPerPacket = d.mBytesPerFrame;
    return d;
}

bool AVAudioFormat::operator==(const AVAudioFormat& other) const {
    bool sameLayout = layout_ == other.layout_ || (layout_ && other.layout_ && *layout_ == *other.layout_);
    return commonFormat_ == other.commonFormat_ && sampleRate_ == other.sampleRate_ &&
           interleaved_ == other.interleaved_ && sameLayout;
}
