#pragma once
// mpv's property names (constant data, readable from any thread), the paths of the n-th entry
// of a list property ("track-list/3/title") and of an option's property ("option-info/sub-scale/
// default-value"), and the five picture adjustments.

#include "ArdoMPV/MPVNameLists.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct MPVProperty {
    MPVProperty() = delete;

#define LUMORA_MPV_PROPERTY_MEMBER(member, name) static constexpr std::string_view member = name;
    LUMORA_MPV_PROPERTIES(LUMORA_MPV_PROPERTY_MEMBER)
#undef LUMORA_MPV_PROPERTY_MEMBER

    // The index is written in plain decimal, unchecked (a negative one keeps its sign).
#define LUMORA_MPV_INDEXED_MEMBER(member, prefix, suffix) static std::string member(int64_t n);
    LUMORA_MPV_INDEXED_PROPERTIES(LUMORA_MPV_INDEXED_MEMBER)
#undef LUMORA_MPV_INDEXED_MEMBER

    // The option name is inserted as given, unescaped.
#define LUMORA_MPV_NAMED_MEMBER(member, prefix, suffix) static std::string member(std::string_view name);
    LUMORA_MPV_NAMED_PROPERTIES(LUMORA_MPV_NAMED_MEMBER)
#undef LUMORA_MPV_NAMED_MEMBER

    struct Entry {
        std::string_view member;
        std::string_view name;
    };
    static const Entry all[];
    static const size_t count;
    // The path functions, with their fixed parts around the argument.
    struct PathEntry {
        std::string_view member;
        std::string_view prefix;
        std::string_view suffix;
    };
    static const PathEntry indexed[];
    static const size_t indexedCount;
    static const PathEntry named[];
    static const size_t namedCount;
};

enum class VideoEqualizerType { brightness, contrast, saturation, hue, gamma };

// The mpv option of the adjustment: "brightness", "contrast", "saturation", "hue", "gamma".
std::string_view stringValue(VideoEqualizerType type);
