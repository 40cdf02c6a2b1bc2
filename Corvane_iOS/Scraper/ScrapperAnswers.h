#pragma once
// How the metadata proxy's answers are read: the body's JSON, the lookup envelope, the scrape
// answers with the proxy's corrections, and the hash hints. Pure functions of the answer (they
// log, and the show and movie readers read the language setting), so that the client's
// handlers stay thin and the fuzzer reaches everything outside input touches.

#include "Corvane_iOS/Model/TMDBMovieInfo.h"
#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Corvane_iOS/Model/TMDBScrapeResult.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"
#include "Corvane_iOS/Scraper/TMDBSearchResult.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ScrapperAnswers {

// A body parsed as JSON whose top level is an array or an object; otherwise none, with the
// parser's complaint in `error` (an empty body fails too).
std::optional<nlohmann::json> parse(const Data& body, std::string& error);

// Optional("text") for a present text, nil for a missing one or another kind.
std::string describeOptional(const std::optional<std::string>& text);

// The log texts of one lookup.
struct LookupTexts {
    const char* failure;
    const char* decode;
    const char* success;
};
inline constexpr LookupTexts searchTexts{
    "searchByName - Failed to get search TMDB by name: ", "searchByName - Error while decoding response: ",
    "searchByName - Succeed to search TMDB by name: "};
inline constexpr LookupTexts movieTexts{
    "getMovieInfo - Failed to get TMDB Movie info by id: ", "getMovieInfo - Error while decoding response: ",
    "getMovieInfo - Succeed to get TMDB Movie info by id: "};
inline constexpr LookupTexts tvTexts{"getTVInfoWithSeasonNumber - Failed to get TMDB TV info by id: ",
                                     "getTVInfoWithSeasonNumber - Error while decoding response: ",
                                     "getTVInfoWithSeasonNumber - Succeed to get TMDB TV info by id: "};

// The three lookups' answers; none for every failure form, each logged as the proxy client
// says. The status code is never looked at.
std::optional<std::vector<TMDBSearchResult>> readSearch(const std::optional<Data>& body,
                                                        const std::optional<NSError>& error);
std::optional<TMDBMovieInfo> readMovie(const std::optional<Data>& body, const std::optional<NSError>& error);
// The specials season (a leading 0 in seasonNumbers) moves last.
std::optional<TMDBTVInfo> readTV(const std::optional<Data>& body, const std::optional<NSError>& error);

// The proxy's corrections in `dict` applied to `info`: "tmdb_search_title" (percent-decoded;
// a bad escape leaves no title), and, when asked, "season", "episode" and
// "related_tmdb_tv_id". A value of another kind is ignored.
struct Corrections {
    bool season = false, episode = false, relatedShow = false;
};
void applyCorrections(FileNameExtractedMediaInfo& info, const nlohmann::json& dict, Corrections which);

// A hash-hint answer ("hash_hint_type" text and a "data" object) as its show or movie result;
// none otherwise, and for a hint type other than "tv" or "movie". Without `info` the result's
// extracted information is an empty one of the hinted kind.
std::optional<TMDBScrapeResult>
scrapeResultFromHashHint(const nlohmann::json& json, const std::optional<FileNameExtractedMediaInfo>& info);

// A "scrape/movie" or "scrape/tv" answer for the request's extracted information: none, a
// failed, unmatched or matched result. A match whose record does not read is a failed result.
std::optional<TMDBScrapeResult> readMovieScrape(const std::optional<Data>& body,
                                                const std::optional<NSError>& error,
                                                const FileNameExtractedMediaInfo& info);
std::optional<TMDBScrapeResult> readTVScrape(const std::optional<Data>& body,
                                             const std::optional<NSError>& error,
                                             const FileNameExtractedMediaInfo& info);
// A "scrape/hash" lookup's answer.
std::optional<TMDBScrapeResult> readHashScrape(const std::optional<Data>& body,
                                               const std::optional<NSError>& error);

} // namespace ScrapperAnswers
