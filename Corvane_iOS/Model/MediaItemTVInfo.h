#pragma once
// The library's record of one TMDB TV show. A plain value; no equality.

#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct MediaItemTVInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    CORVANE_TV_INFO_FIELDS(CORVANE_RECORD_MEMBER)
    int64_t seasonsCount = 0; // distinct seasons the library holds files of; only from the store
    std::optional<std::string> localNfoGenres;
    std::optional<std::vector<MediaItemTVSeasonInfo>> seasonInfoList;
    std::optional<std::vector<MediaItemGenresInfo>> genresInfoList;
    std::optional<std::vector<MediaItemCreditInfo>> creditInfoList;

    static MediaItemTVInfo fromTmdbTV(const TMDBTVInfo& tv);
    static std::optional<MediaItemTVInfo> fromEntity(const TVInfoRow& row);
    static std::optional<MediaItemTVInfo> fromLocalEntity(const LocalTVInfoRow& row);

    // The NFO text when present, else the genre names joined with ",".
    std::optional<std::string> genresText() const;
};

void to_json(nlohmann::json& j, const MediaItemTVInfo& value);
void from_json(const nlohmann::json& j, MediaItemTVInfo& value);
