#pragma once
// The home screen's sections and their rows. Plain values.

#include "Corvane_iOS/Model/MediaType.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// What the library store hands over of one stored HomeResourceEntity row.
struct HomeResourceRow {
    int16_t displayType = 0;
    bool isEnable = false;
    int64_t sequence = 0;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
};

// One row of a home section. Equal by its kind alone.
struct HomeResourceDisplayType {
    MediaDisplayType mediaDisplayType = MediaDisplayType::recentlyPlayed;
    bool isEnable = true;
    std::optional<int64_t> sequence; // rows show by ascending sequence
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    HomeResourceDisplayType() = default;
    // Both dates now.
    HomeResourceDisplayType(MediaDisplayType mediaDisplayType, bool isEnable,
                            std::optional<int64_t> sequence);

    // Nothing when the stored kind is outside 0...12.
    static std::optional<HomeResourceDisplayType> fromEntity(const HomeResourceRow& row);

    bool operator==(const HomeResourceDisplayType& other) const {
        return mediaDisplayType == other.mediaDisplayType;
    }
};

// One home section with its rows in display order. Equal when kind, switch and the row
// kinds position by position agree.
struct HomeResource {
    ListSectionType resourceSectionType = ListSectionType::corvane;
    bool isEnable = true;
    std::vector<HomeResourceDisplayType> displayTypeList;

    // The layout of a fresh install: the three sections enabled, the library section with
    // all thirteen rows in their declared order.
    static std::vector<HomeResource> defaultResources();
    // Legacy sections read from file: when any library row has no sequence, every library
    // row is numbered by its position.
    static void numberLegacyRows(std::vector<HomeResource>& resources);

    bool operator==(const HomeResource& other) const;
};

void to_json(nlohmann::json& j, const HomeResourceDisplayType& value);
void from_json(const nlohmann::json& j, HomeResourceDisplayType& value);
void to_json(nlohmann::json& j, const HomeResource& value);
void from_json(const nlohmann::json& j, HomeResource& value);
