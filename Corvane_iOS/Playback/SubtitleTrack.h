#pragma once
// One subtitle track of the playing file as the classic player reads it from mpv's track list:
// embedded or external, its language and title, and whether it is Simplified or Traditional
// Chinese (worked out once, when the track is made). A plain value.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct SubtitleTrack {
    SubtitleTrack() = default;
    SubtitleTrack(int64_t id, std::optional<int64_t> srcId, std::optional<std::string> title,
                  std::optional<std::string> lang, bool isDefault, bool isForced, bool isSelected,
                  bool isExternal, std::optional<std::string> externalFilePath);

    int64_t id = 0;
    std::optional<int64_t> srcId;
    std::optional<std::string> title;
    std::optional<std::string> lang;
    bool isDefault = false;
    bool isForced = false;
    bool isSelected = false;
    bool isExternal = false;
    std::optional<std::string> externalFilePath;
    bool isSimplifiedChinese = false;
    bool isTraditionalChinese = false;

    // The label of the track menus.
    std::string displayTitle() const;
    // The key of the remembered subtitle choice.
    std::string rememberedTitle() const;

    bool operator==(const SubtitleTrack&) const = default;
};

// Keys are the field names; the four optional fields only when present. Reading takes the two
// Chinese flags as stored.
void to_json(nlohmann::json& j, const SubtitleTrack& value);
void from_json(const nlohmann::json& j, SubtitleTrack& value);
