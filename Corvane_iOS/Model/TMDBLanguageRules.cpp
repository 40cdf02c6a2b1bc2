/*
 * Picks the parts of a show or movie that depend on the language: its logo, its age rating and its
 * name. The three rules share no state; each works on the TMDB object and the Language its caller
 * passes in. Codes are compared lower-cased, so "CN" and "cn" match.
 */
#include "Corvane_iOS/Model/TMDBLanguageRules.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/Model/TMDBJSON.h"

#include <algorithm>
#include <vector>

namespace TMDBLanguageRules {

using namespace TMDBJSON;

std::optional<std::string> logoPath(const json& tmdb, const Language& language) {
    const json* images = object(tmdb, "images");
    const json* logos = images ? listOfObjects(*images, "logos") : nullptr;
    if (!logos || logos->empty()) return std::nullopt;
    std::vector<const json*> sorted;
    for (const auto& logo : *logos)
        sorted.push_back(&logo);
    // The sort is stable, so logos with equal votes keep their delivered order; a missing count is
    // 0. Votes of 3, none and 5 come out as 5, 3, none.
    std::stable_sort(sorted.begin(), sorted.end(), [](const json* a, const json* b) {
        return integer(*a, "vote_count").value_or(0) > integer(*b, "vote_count").value_or(0);
    });
    auto languageOf = [](const json* logo) -> std::optional<std::string> {
        auto code = text(*logo, "iso_639_1");
        return code ? std::optional(lowercased(*code)) : std::nullopt;
    };
    const json* chosen = nullptr;
    std::string wanted = lowercased(language.languageCode);
    for (const json* logo : sorted)
        if (languageOf(logo) == wanted) {
            chosen = logo;
            break;
        }
    // With "zh" wanted, "ja" original and logos en (9 votes) and ja (4 votes), the ja logo wins;
    // without it the en one would, as the most voted.
    if (!chosen) {
        auto original = text(tmdb, "original_language");
        std::optional<std::string> originalCode =
            original ? std::optional(lowercased(*original)) : std::nullopt;
        // When the original language is missing, originalCode is none and matches the first logo
        // that has no language either.
        for (const json* logo : sorted)
            if (languageOf(logo) == originalCode) {
                chosen = logo;
                break;
            }
    }
    // The list cannot be empty here, because an empty "logos" has already returned.
    if (!chosen) chosen = sorted.front();
    return text(*chosen, "file_path");
}

std::optional<std::string> certification(const json& tmdb, const char* listKey, const char* entriesKey,
                                         const char* ratingKey, const Language& language) {
    const json* holder = object(tmdb, listKey);
    const json* entries = holder ? listOfObjects(*holder, entriesKey) : nullptr;
    if (!entries) return std::nullopt;
    std::string region = lowercased(language.region.value_or("US"));
    std::optional<std::string> regional, american;
    for (const auto& entry : *entries) {
        auto country = text(entry, "iso_3166_1");
        if (!country) continue;
        std::string lower = lowercased(*country);
        auto rating = text(entry, ratingKey);
        // A later entry of the region replaces an earlier one even when its rating is empty or
        // missing, whereas the US value is only replaced by a non-empty one. For region "gb", the
        // entries GB "15", GB "", US "R" give "R".
        if (lower == region) regional = rating;
        if (lower == "us" && rating && !rating->empty()) american = rating;
    }
    if (regional && !regional->empty()) return regional;
    return american;
}

std::optional<std::string> correctedName(const json& tmdb, std::optional<std::string> name,
                                         const Language& language, const char* kind) {
    if (!language.region || lowercased(*language.region) != "cn" || !name || containsHanCharacters(*name))
        return name;
    const json* alternatives = object(tmdb, "alternative_titles");
    if (!alternatives) return name;
    const json* entries = listOfObjects(*alternatives, "titles");
    // Movies deliver the list under "titles", shows under "results".
    if (!entries) entries = listOfObjects(*alternatives, "results");
    if (!entries) return name;
    std::vector<std::string> candidates;
    for (const auto& entry : *entries) {
        auto country = text(entry, "iso_3166_1");
        auto title = text(entry, "title");
        if (!country || lowercased(*country) != "cn" || !title || title->empty()) continue;
        // A name that is itself one of the listed titles is kept, even if others came before it.
        // That is why candidates are gathered to the end instead of returning the first.
        if (*title == *name) return name;
        candidates.push_back(*title);
    }
    if (candidates.empty()) return name;
    CXLogger::info(std::string("No Chinese ") + kind + " Name, Update from " + *name + " to " +
                   candidates.front());
    return candidates.front();
}

} // namespace TMDBLanguageRules
