#pragma once
// FFmpeg audio layouts and sample formats as the platform's audio output expects them.
// Any thread; the label and position tables are built once.

#include "KZPlayerCore/Output/AVAudioChannelLayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

// The PCM formats of the platform's audio format, with its raw values.
enum class AVAudioCommonFormat { otherFormat = 0, pcmFormatFloat32 = 1, pcmFormatFloat64 = 2, pcmFormatInt16 = 3, pcmFormatInt32 = 4 };

// For a layout of unspecified order: a layout chosen by channel count only (logged at info).
std::shared_ptr<const AVAudioChannelLayout> defaultLayoutForChannelCount(const AVChannelLayout& layout);
std::shared_ptr<const AVAudioChannelLayout> defaultLayoutForChannelCount(int channelCount);

// The channels of a native-order mask, lowest bit first.
std::vector<AVChannel> channels(uint64_t fromMask);
// The first `count` channels of a custom map, in map order; none for a missing map.
std::vector<AVChannel> channels(const AVChannelCustom* fromCustomMap, int count);
// The channels of any layout, by its order.
std::vector<AVChannel> channels(const AVChannelLayout& layout);

// The Core Audio label of a channel; kLabelUnknown for a channel the table lacks.
uint32_t coreAudioLabel(AVChannel channel);
// The Core Audio speaker position of a channel, when the table has one.
std::optional<std::array<float, 3>> coreAudioPosition(AVChannel channel);

// One description per channel with its label and position; with back channels present, the
// side channels move to exact side positions. A channel the table lacks makes the result the
// default layout for the channel count.
std::shared_ptr<const AVAudioChannelLayout> audioChannelLayout(const std::vector<AVChannel>& channels);

AVAudioCommonFormat commonFormat(AVSampleFormat format);
