#pragma once
// The metadata-language rules the show and movie readers share: which logo, which country's
// age rating, and when a Chinese-region name gives way to a Chinese alternative title. Each
// reads the language setting afresh.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace TMDBLanguageRules {

struct Language {
    std::string languageCode;          // "en", "zh", the device's under auto
    std::optional<std::string> region; // last piece of the request language ("CN" of zh-CN)
};
Language current();

// "file_path" of the chosen logo in "images"/"logos".
std::optional<std::string> logoPath(const nlohmann::json& tmdb, const Language& language);
// The rating of the region's last entry when not empty, else the last non-empty US one.
std::optional<std::string> certification(const nlohmann::json& tmdb, const char* listKey,
                                         const char* entriesKey, const char* ratingKey,
                                         const Language& language);
// The name after the Chinese title correction; `kind` is "TV" or "Movie" for the log line.
std::optional<std::string> correctedName(const nlohmann::json& tmdb, std::optional<std::string> name,
                                         const Language& language, const char* kind);

} // namespace TMDBLanguageRules
