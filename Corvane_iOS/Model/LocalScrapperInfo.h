#pragma once
// Side-file (NFO) records that a media item carries.
// Stand-in until the local side-file subsystem lands: only what the media item model needs.

#include "Corvane_iOS/Model/EntityFields.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Which metadata an item uses. Serialised as "local" / "online".
enum class ScrapperInfoType { local, online };
std::optional<ScrapperInfoType> ScrapperInfoTypeFromRawValue(std::string_view raw);
std::string rawValue(ScrapperInfoType type);
void to_json(nlohmann::json& j, ScrapperInfoType value);
void from_json(const nlohmann::json& j, ScrapperInfoType& value);

// Role of a side image, as stored in a side-file row's imageType.
enum class LocalInfoImageType { poster, logo, backdrop, thumbnail };
std::optional<LocalInfoImageType> LocalInfoImageTypeFromRawValue(std::string_view raw);
std::string rawValue(LocalInfoImageType type);

struct LocalTVEpisodeInfoRow {
    CORVANE_LOCAL_TV_EPISODE_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct LocalTVSeasonInfoRow {
    CORVANE_LOCAL_TV_SEASON_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct LocalTVEpisodeInfo {
    UUID id;
    int64_t seasonNumber = 0;
    int64_t episodeNumber = 0;
    double voteAverage = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    static std::optional<LocalTVEpisodeInfo> fromEntity(const LocalTVEpisodeInfoRow& row);
};

struct LocalTVSeasonInfo {
    UUID id;
    int64_t seasonNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    static std::optional<LocalTVSeasonInfo> fromEntity(const LocalTVSeasonInfoRow& row);
};

void to_json(nlohmann::json& j, const LocalTVEpisodeInfo& value);
void from_json(const nlohmann::json& j, LocalTVEpisodeInfo& value);
void to_json(nlohmann::json& j, const LocalTVSeasonInfo& value);
void from_json(const nlohmann::json& j, LocalTVSeasonInfo& value);
