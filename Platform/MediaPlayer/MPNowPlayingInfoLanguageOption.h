/*
 * Describes language options and groups of them as plain aggregates with memberwise equality, so
 * two sets of choices can be compared directly.
 */
#pragma once
// Audio and subtitle language choices offered with the now-playing information. Plain values.

#include <optional>
#include <string>
#include <vector>

enum class MPNowPlayingInfoLanguageOptionType : unsigned long { audible = 0, legible = 1 };

struct MPNowPlayingInfoLanguageOption {
    MPNowPlayingInfoLanguageOptionType languageOptionType = MPNowPlayingInfoLanguageOptionType::audible;
    std::optional<std::string> languageTag;
    std::vector<std::string> languageOptionCharacteristics;
    std::optional<std::string> displayName;
    std::optional<std::string> identifier;
    bool operator==(const MPNowPlayingInfoLanguageOption&) const = default;
};

// Equality includes the order of languageOptions: the same options in another order make a
// different group.
struct MPNowPlayingInfoLanguageOptionGroup {
    std::vector<MPNowPlayingInfoLanguageOption> languageOptions;
    // None when the group names no default.
    std::optional<MPNowPlayingInfoLanguageOption> defaultLanguageOption;
    bool allowEmptySelection = false;
    bool operator==(const MPNowPlayingInfoLanguageOptionGroup&) const = default;
};
