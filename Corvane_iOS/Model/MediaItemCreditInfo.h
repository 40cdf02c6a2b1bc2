#pragma once
// Genre, credit and person records of scraped metadata. Plain values; no equality.

#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct MediaItemGenresInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> name;
    int64_t tmdbID = 0;

    static MediaItemGenresInfo fromTmdbGenre(const TMDBGenres& genre);
    static std::optional<MediaItemGenresInfo> fromEntity(const GenresInfoRow& row);
};

struct MediaItemPersonInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> name;
    std::optional<URL> profileImage;
    int64_t tmdbID = 0;
    int64_t gender = 0;

    static MediaItemPersonInfo fromTmdbCredit(const TMDBCredit& credit);
    static std::optional<MediaItemPersonInfo> fromEntity(const PersonInfoRow& row);
};

struct MediaItemCreditInfo {
    UUID id;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> characterName;
    CreditJob job = CreditJob::Cast;
    std::optional<std::string> name;
    std::optional<URL> profileImage;
    std::optional<std::string> tmdbCreditID;
    int64_t gender = 0;
    std::optional<MediaItemPersonInfo> personInfo;

    // A person record only when the TMDB person id is 1 or more.
    static MediaItemCreditInfo fromTmdbCredit(const TMDBCredit& credit);
    // A stored job that is absent or names no case reads as Cast.
    static std::optional<MediaItemCreditInfo> fromEntity(const CreditInfoRow& row);
};

// The genre line of a movie or show: the NFO text when present (even empty), else the names
// of the genres that have one, joined with ","; nothing without either.
// The genres' names in order, joined with ","; genres without a name are left out. An absent
// list gives nothing, an empty one "".
template <class Genre>
std::optional<std::string> joinedGenreNames(const std::optional<std::vector<Genre>>& genres) {
    if (!genres) return std::nullopt;
    std::string text;
    bool first = true;
    for (const auto& genre : *genres) {
        if (!genre.name) continue;
        if (!first) text += ",";
        text += *genre.name;
        first = false;
    }
    return text;
}

std::optional<std::string> genresText(const std::optional<std::string>& localNfoGenres,
                                      const std::optional<std::vector<MediaItemGenresInfo>>& genres);

void to_json(nlohmann::json& j, const MediaItemGenresInfo& value);
void from_json(const nlohmann::json& j, MediaItemGenresInfo& value);
void to_json(nlohmann::json& j, const MediaItemPersonInfo& value);
void from_json(const nlohmann::json& j, MediaItemPersonInfo& value);
void to_json(nlohmann::json& j, const MediaItemCreditInfo& value);
void from_json(const nlohmann::json& j, MediaItemCreditInfo& value);
