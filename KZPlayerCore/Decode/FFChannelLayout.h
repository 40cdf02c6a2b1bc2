#pragma once
// An FFmpeg audio layout with its sample rate and format, and what the platform output gets:
// the output layout, its platform channel layout and the interleaved output format.
// Built once per stream (and again when decoded frames change format); read-only afterwards.
//
// Layouts the output cannot play as they are (more than 8 channels, or channels without a
// platform description) are downmixed to stereo, so the output layout always matches the
// platform layout it is described with.

#include "KZPlayerCore/Decode/AVAudioFormat.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

class FFChannelLayout {
public:
    FFChannelLayout(int32_t sampleRate, AVSampleFormat sampleFormat, const AVChannelLayout& channelLayout);
    ~FFChannelLayout();
    FFChannelLayout(const FFChannelLayout&) = delete;
    FFChannelLayout& operator=(const FFChannelLayout&) = delete;

    const AVChannelLayout& avChannelLayout() const { return avChannelLayout_; }
    int32_t sampleRate() const { return sampleRate_; }
    AVSampleFormat sampleFormat() const { return sampleFormat_; }
    const AVChannelLayout& dstAVChannelLayout() const { return dstAVChannelLayout_; }
    const std::shared_ptr<const AVAudioChannelLayout>& avfLayout() const { return avfLayout_; }
    const std::shared_ptr<const AVAudioFormat>& dstAVFFormat() const { return dstAVFFormat_; }
    int numberOfChannels() const { return avChannelLayout_.nb_channels; }

    // "Stereo, 48000Hz", "5.1 (Side), 48000Hz": FFmpeg's text, capitalised, with the rate.
    // Computed once; a written text replaces it.
    std::string description() const;
    void setDescription(std::string text);

    // Same sample format and the same layout; the rate is not compared.
    bool operator==(const FFChannelLayout& other) const;

private:
    AVChannelLayout avChannelLayout_{};
    int32_t sampleRate_;
    AVSampleFormat sampleFormat_;
    AVChannelLayout dstAVChannelLayout_{};
    std::shared_ptr<const AVAudioChannelLayout> avfLayout_;
    std::shared_ptr<const AVAudioFormat> dstAVFFormat_;
    mutable std::mutex descriptionMutex_;
    mutable std::optional<std::string> description_;
};

// The sample format libswresample writes for a platform format.
AVSampleFormat sampleFormat(const AVAudioFormat& format);
// Bytes of one frame (all channels when interleaved, one otherwise).
uint32_t bytesPerFrame(const AVAudioFormat& format);
