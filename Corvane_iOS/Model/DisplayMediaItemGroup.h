#pragma once
// One category of the library (a genre, rating band, release era or certification) as the
// home rows and the list screen show it. A plain value whose identity is its name.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

enum class MediaGroupType { Genres, Rating, ReleaseDate, Certification };
std::optional<MediaGroupType> MediaGroupTypeFromRawValue(std::string_view raw);
std::string rawValue(MediaGroupType type);
void to_json(nlohmann::json& j, MediaGroupType value);
void from_json(const nlohmann::json& j, MediaGroupType& value);

struct DisplayMediaItemGroup {
    MediaGroupType type = MediaGroupType::Genres;
    std::string name;
    std::optional<std::string> filterStringValue;
    std::optional<double> filterMinDoubleValue; // inclusive
    std::optional<double> filterMaxDoubleValue; // exclusive
    std::optional<Date> filterMinDateValue;     // inclusive
    std::optional<Date> filterMaxDateValue;     // exclusive: the next era's first day
    std::optional<URL> backgroundImage;
    int64_t count = 0;

    // The rating band a vote average falls in (tried from the top); nothing for 0 and below
    // the lowest band. The name ends with the localized "DisplayItem.Type.Score".
    static std::optional<DisplayMediaItemGroup> ratingBand(double voteAverage);
    // The release era of a date: its year alone when that is currentYear, else its decade
    // (named with the localized "DisplayItem.Type.YearEra"). Bounds are local days: from its
    // first 1 January up to, not including, the 1 January after it, so that the whole of 31
    // December is inside.
    static std::optional<DisplayMediaItemGroup> releaseEra(const Date& releaseDate, int64_t currentYear);

    bool operator==(const DisplayMediaItemGroup& other) const { return name == other.name; }
};

template <> struct std::hash<DisplayMediaItemGroup> {
    size_t operator()(const DisplayMediaItemGroup& g) const noexcept {
        return std::hash<std::string>()(g.name);
    }
};

void to_json(nlohmann::json& j, const DisplayMediaItemGroup& value);
void from_json(const nlohmann::json& j, DisplayMediaItemGroup& value);
