#pragma once
// A Core Audio channel layout: a layout tag, or (tag 0) one description per channel with its
// label and speaker position. A plain value, shared read-only through shared_ptr.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct AudioChannelDescription {
    uint32_t label = 0;
    uint32_t flags = 0;  // 1: rectangular coordinates
    std::array<float, 3> coordinates{0, 0, 0};
    bool operator==(const AudioChannelDescription&) const = default;
};

class AVAudioChannelLayout {
public:
    static constexpr uint32_t kUseChannelDescriptions = 0;
    static constexpr uint32_t kTagMono = (100u << 16) | 1;
    static constexpr uint32_t kTagStereo = (101u << 16) | 2;
    static constexpr uint32_t kLabelUnknown = 0xFFFFFFFF;

    explicit AVAudioChannelLayout(uint32_t layoutTag) : layoutTag_(layoutTag) {}
    explicit AVAudioChannelLayout(std::vector<AudioChannelDescription> descriptions)
        : layoutTag_(kUseChannelDescriptions), descriptions_(std::move(descriptions)) {}

    uint32_t layoutTag() const { return layoutTag_; }
    uint32_t channelBitmap() const { return 0; }
    const std::vector<AudioChannelDescription>& channelDescriptions() const { return descriptions_; }
    // The tag's low 16 bits, or the number of descriptions.
    uint32_t channelCount() const {
        return layoutTag_ == kUseChannelDescriptions ? static_cast<uint32_t>(descriptions_.size()) : layoutTag_ & 0xFFFF;
    }

    bool operator==(const AVAudioChannelLayout&) const = default;

private:
    uint32_t layoutTag_;
    std::vector<AudioChannelDescription> descriptions_;
};

// Process-wide layouts, made once on first use and shared read-only.
const std::shared_ptr<const AVAudioChannelLayout>& sharedMonoChannelLayout();
const std::shared_ptr<const AVAudioChannelLayout>& sharedStereoChannelLayout();
