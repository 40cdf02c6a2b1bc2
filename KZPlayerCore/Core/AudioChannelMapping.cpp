/*
 * Translates FFmpeg channels, channel layouts and sample formats into the labels, positions,
 * layouts and PCM formats of the platform's audio output. One table of rows feeds two lookup maps,
 * built on first use and only read afterwards. An FFmpeg layout is first turned into a list by
 * channels(), and audioChannelLayout() then looks up the label and position of each entry. Where a
 * position is not known, the choice falls back to the channel count alone.
 */
#include "KZPlayerCore/Core/AudioChannelMapping.h"

#include "KZPlayerCore/Core/KZLogger.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// One speaker. The position is ordered x, y, z: the rows place left at negative x, above at
// positive y and in front at positive z.
struct ChannelRow {
    AVChannel channel;
    uint32_t label;
    std::array<float, 3> position;
};

// The speaker positions are stored with four decimals as they stand, not as exact sines.
const std::vector<ChannelRow>& channelRows() {
    // A static local is initialised once, on the first call, even when several threads arrive
    // together. Both maps below draw on these rows, so a new channel needs just one entry here.
    static const std::vector<ChannelRow> rows = {
        {AV_CHAN_FRONT_LEFT, 1, {-0.7071f, 0, 0.7071f}},
        {AV_CHAN_FRONT_RIGHT, 2, {0.7071f, 0, 0.7071f}},
        {AV_CHAN_FRONT_CENTER, 3, {0, 0, 1}},
        {AV_CHAN_LOW_FREQUENCY, 4, {0, 0, 0}},
        {AV_CHAN_BACK_LEFT, 33, {-0.7071f, 0, -0.7071f}},
        {AV_CHAN_BACK_RIGHT, 34, {0.7071f, 0, -0.7071f}},
        {AV_CHAN_FRONT_LEFT_OF_CENTER, 7, {-0.5f, 0, 0.866f}},
        {AV_CHAN_FRONT_RIGHT_OF_CENTER, 8, {0.5f, 0, 0.866f}},
        {AV_CHAN_BACK_CENTER, 9, {0, 0, -1}},
        {AV_CHAN_SIDE_LEFT, 5, {-0.9239f, 0, -0.3827f}},
        {AV_CHAN_SIDE_RIGHT, 6, {0.9239f, 0, -0.3827f}},
        {AV_CHAN_TOP_CENTER, 12, {0, 1, 0}},
        {AV_CHAN_TOP_FRONT_LEFT, 13, {-0.5f, 0.866f, 0.5f}},
        {AV_CHAN_TOP_FRONT_CENTER, 14, {0, 0.866f, 0.5f}},
        {AV_CHAN_TOP_FRONT_RIGHT, 15, {0.5f, 0.866f, 0.5f}},
        {AV_CHAN_TOP_BACK_LEFT, 16, {-0.5f, 0.866f, -0.5f}},
        {AV_CHAN_TOP_BACK_CENTER, 17, {0, 0.866f, -0.5f}},
        {AV_CHAN_TOP_BACK_RIGHT, 18, {0.5f, 0.866f, -0.5f}},
        {AV_CHAN_STEREO_LEFT, 301, {-0.7071f, 0, 0.7071f}},
        {AV_CHAN_STEREO_RIGHT, 302, {0.7071f, 0, 0.7071f}},
        {AV_CHAN_WIDE_LEFT, 35, {-1, 0, 0.5f}},
        {AV_CHAN_WIDE_RIGHT, 36, {1, 0, 0.5f}},
        {AV_CHAN_SURROUND_DIRECT_LEFT, 10, {-1, 0, 0}},
        {AV_CHAN_SURROUND_DIRECT_RIGHT, 11, {1, 0, 0}},
        {AV_CHAN_LOW_FREQUENCY_2, 37, {0, 0, 0}},
        {AV_CHAN_TOP_SIDE_LEFT, 60, {-1, 0.5f, 0}},
        {AV_CHAN_TOP_SIDE_RIGHT, 61, {1, 0.5f, 0}},
        {AV_CHAN_BOTTOM_FRONT_CENTER, 59, {0, -0.866f, 0.5f}},
        {AV_CHAN_BOTTOM_FRONT_LEFT, 57, {-0.5f, -0.866f, 0.5f}},
        {AV_CHAN_BOTTOM_FRONT_RIGHT, 58, {0.5f, -0.866f, 0.5f}},
    };
    return rows;
}

// Keyed by the integer value of the channel. emplace keeps the entry already present, so if a
// channel were listed twice in the table its first row would win.
const std::unordered_map<int, uint32_t>& labelMap() {
    static const auto map = [] {
        std::unordered_map<int, uint32_t> m;
        for (const auto& r : channelRows()) m.emplace(r.channel, r.label);
        return m;
    }();
    return map;
}

const std::unordered_map<int, std::array<float, 3>>& positionMap() {
    static const auto map = [] {
        std::unordered_map<int, std::array<float, 3>> m;
        for (const auto& r : channelRows()) m.emplace(r.channel, r.position);
        return m;
    }();
    return map;
}

}  // namespace

std::shared_ptr<const AVAudioChannelLayout> defaultLayoutForChannelCount(const AVChannelLayout& layout) {
    return defaultLayoutForChannelCount(layout.nb_channels);
}

// A tag carries the layout number in its upper 16 bits and the channel count in its lower 16. Six
// channels give (121 << 16) | 6 = 7929862. Two channels, and each count without a case such as 0
// or 10, take the shared stereo layout, so the result need not have as many channels as were asked
// for.
std::shared_ptr<const AVAudioChannelLayout> defaultLayoutForChannelCount(int channelCount) {
    KZLogger::info("Default layout for " + std::to_string(channelCount) + " channel count: ...");
    auto tagged = [](uint32_t tag) { return std::make_shared<const AVAudioChannelLayout>(tag); };
    switch (channelCount) {
    case 1: return sharedMonoChannelLayout();
    case 3: return tagged((133u << 16) | 3);  // DVD_4: L R LFE
    case 4: return tagged((108u << 16) | 4);  // Quadraphonic
    case 5: return tagged((109u << 16) | 5);  // Pentagonal
    case 6: return tagged((121u << 16) | 6);  // MPEG_5_1_A
    case 7: return tagged((188u << 16) | 7);  // WAVE_6_1
    case 8: return tagged((189u << 16) | 8);  // WAVE_7_1
    default: return sharedStereoChannelLayout();
    }
}

// Bit n of the mask stands for the channel with value n: the mask 0x3 has bits 0 and 1 set and
// gives front left, then front right. The 1 is widened to 64 bits because shifting a plain int
// beyond its width is undefined.
std::vector<AVChannel> channels(uint64_t fromMask) {
    std::vector<AVChannel> out;
    for (int bit = 0; bit < 64; ++bit)
        if (fromMask & (uint64_t{1} << bit)) out.push_back(static_cast<AVChannel>(bit));
    return out;
}

// The map must hold at least `count` entries, since the loop has no other bound. A zero or
// negative count gives an empty list.
std::vector<AVChannel> channels(const AVChannelCustom* fromCustomMap, int count) {
    std::vector<AVChannel> out;
    if (!fromCustomMap) return out;
    for (int i = 0; i < count; ++i) out.push_back(fromCustomMap[i].id);
    return out;
}

// The order tells which member of the union `u` is in use, so it has to be examined before the
// mask or the map is read. Unspecified and ambisonic orders give an empty list.
std::vector<AVChannel> channels(const AVChannelLayout& layout) {
    switch (layout.order) {
    case AV_CHANNEL_ORDER_NATIVE: return channels(layout.u.mask);
    case AV_CHANNEL_ORDER_CUSTOM: return channels(layout.u.map, layout.nb_channels);
    default: return {};
    }
}

uint32_t coreAudioLabel(AVChannel channel) {
    auto it = labelMap().find(channel);
    return it == labelMap().end() ? AVAudioChannelLayout::kLabelUnknown : it->second;
}

// An empty result differs from the position {0, 0, 0}, which the low-frequency channels really
// have. audioChannelLayout() relies on that difference.
std::optional<std::array<float, 3>> coreAudioPosition(AVChannel channel) {
    auto it = positionMap().find(channel);
    if (it == positionMap().end()) return std::nullopt;
    return it->second;
}

// A single channel without a position discards the descriptions gathered so far: one such entry in
// a list of six gives the default layout for six channels. An empty list never meets that case and
// yields a layout built from no descriptions.
std::shared_ptr<const AVAudioChannelLayout> audioChannelLayout(const std::vector<AVChannel>& list) {
    std::vector<AudioChannelDescription> descriptions;
    descriptions.reserve(list.size());
    for (AVChannel c : list) {
        auto position = coreAudioPosition(c);
        // A placeholder, ambisonic or unlisted channel has no speaker: describe the layout by
        // its channel count instead of guessing a position.
        if (!position) return defaultLayoutForChannelCount(static_cast<int>(list.size()));
        descriptions.push_back({coreAudioLabel(c), 1, *position});
    }
    // Either back channel is enough. A list with side left but no back channel keeps {-0.9239, 0,
    // -0.3827} for it; with back left or back right present it becomes {-1, 0, 0}.
    bool hasBack = std::find(list.begin(), list.end(), AV_CHAN_BACK_LEFT) != list.end() ||
                   std::find(list.begin(), list.end(), AV_CHAN_BACK_RIGHT) != list.end();
    if (hasBack) {
        // With back speakers present the side pair sits exactly at the sides.
        auto left = std::find(list.begin(), list.end(), AV_CHAN_SIDE_LEFT);
        // The offset in the list is also the index in `descriptions`, because the loop above added
        // exactly one description per channel in the same order. Skipping a channel there would
        // break this.
        if (left != list.end()) descriptions[left - list.begin()].coordinates = {-1, 0, 0};
        auto right = std::find(list.begin(), list.end(), AV_CHAN_SIDE_RIGHT);
        if (right != list.end()) descriptions[right - list.begin()].coordinates = {1, 0, 0};
    }
    return std::make_shared<const AVAudioChannelLayout>(std::move(descriptions));
}

// Packed and planar variants give the same result, so whether the samples are interleaved must be
// carried separately. FLT and FLTP reach Float32 through the default, as do formats without a case
// such as U8 and S64.
AVAudioCommonFormat commonFormat(AVSampleFormat format) {
    switch (format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: return AVAudioCommonFormat::pcmFormatInt16;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: return AVAudioCommonFormat::pcmFormatInt32;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP: return AVAudioCommonFormat::pcmFormatFloat64;
    default: return AVAudioCommonFormat::pcmFormatFloat32;
    }
}
