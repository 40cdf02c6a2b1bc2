#pragma once
// A TMDB genre and a TMDB cast or crew credit, as the display model keeps them. The scraped
// records that carry them are beside them.

#include "Corvane_iOS/Model/CreditJob.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/MediaType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Equal by id.
struct TMDBGenres {
    int64_t id = 0;
    std::optional<std::string> name;

    bool operator==(const TMDBGenres& other) const { return id == other.id; }
};

struct TMDBCredit {
    std::optional<std::string> creditId;
    int64_t personId = 0;
    int64_t gender = 0;
    std::optional<std::string> name;
    std::optional<std::string> profilePath; // bare TMDB image path
    CreditJob job = CreditJob::Cast;
    std::optional<std::string> characterName;

    // From one object of a TMDB credit list; nothing when "id" is missing or not an integer.
    static std::optional<TMDBCredit> fromJSON(const nlohmann::json& object, CreditJob job);

    // Equal by creditId; two absent ids are equal, an absent one never equals a present one.
    bool operator==(const TMDBCredit& other) const { return creditId == other.creditId; }
};
