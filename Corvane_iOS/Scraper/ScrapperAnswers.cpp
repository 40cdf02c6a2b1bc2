/*
 * Turns the proxy's bodies into lookup records and scrape results. The three lookups share
 * lookupData, which strips the envelope; the movie and TV scrapes share scrapeAnswer, which
 * settles errors, unreadable bodies and hash hints before the caller judges "code"; the hash
 * scrape reads nothing but a hint. Scrape readers keep two outcomes apart: none, when the answer
 * says nothing usable, and an unmatched result whose flag is true for a failure. No state is kept
 * between calls.
 */
#include "Corvane_iOS/Scraper/ScrapperAnswers.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Model/TMDBJSON.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/PercentEncoding.h"

namespace ScrapperAnswers {

using json = nlohmann::json;
using namespace TMDBJSON;

namespace {

std::string describe(const FileNameExtractedMediaInfo& info) {
    return info.description();
}

// Steps shared by the three lookups: the envelope's "data" when the answer is a success whose
// "data" has the kind asked for; every other form logged as its step says.
std::optional<json> lookupData(const std::optional<Data>& body, const std::optional<NSError>& error,
                               const LookupTexts& texts, bool wantsList) {
    if (error) {
        CXLogger::error(std::string(texts.failure) + error->localizedDescription());
        return std::nullopt;
    }
    // Neither an error nor a body gives none without a log line; so does a top-level array further
    // down.
    if (!body) return std::nullopt;
    std::string problem;
    auto answer = parse(*body, problem);
    if (!answer) {
        CXLogger::error(std::string(texts.decode) + problem);
        return std::nullopt;
    }
    if (!answer->is_object()) return std::nullopt;
    auto code = integer(*answer, "code");
    const json* data = value(*answer, "data");
    bool kindFits = data && (wantsList ? data->is_array() : data->is_object());
    // A missing "code" is an empty optional, which differs from 0, so it is refused like a nonzero
    // one. With a list wanted, code 0 and an empty array passes and gives an empty result, not
    // none.
    if (code != 0 || !kindFits) {
        CXLogger::error(std::string(texts.failure) + describeOptional(text(*answer, "msg")));
        return std::nullopt;
    }
    // Copied out, because `data` points into `answer`, which ends with this function.
    return *data;
}

// A match whose record did not read is no match at all: kept as one, the library would hold a
// movie or show item without its record, which no rescrape of failed items ever visits.
TMDBScrapeResult failedUnlessRecordRead(TMDBScrapeResult result) {
    bool missing = (result.mediaType == MediaType::TV && !result.tvInfo) ||
                   (result.mediaType == MediaType::Movie && !result.movieInfo);
    if (missing) return TMDBScrapeResult::unmatched(std::move(result.fileNameExtractedMediaInfo), true);
    return result;
}

// Steps 1 to 5 of both scrape answers. `done` is set when they decided the outcome.
std::optional<json> scrapeAnswer(const std::optional<Data>& body, const std::optional<NSError>& error,
                                 const FileNameExtractedMediaInfo& info, const std::string& tag, bool& done,
                                 std::optional<TMDBScrapeResult>& outcome) {
    // Set first, so each early return below counts as decided, even when `outcome` stays none (no
    // body, or a top-level array). Only the last step clears it, and only then does the returned
    // answer hold a value.
    done = true;
    if (error) {
        CXLogger::error(tag + " - Failed to scrape from TMDB by filename: " + error->localizedDescription());
        outcome = TMDBScrapeResult::unmatched(info, true);
        return std::nullopt;
    }
    if (!body) return std::nullopt;
    std::string problem;
    auto answer = parse(*body, problem);
    if (!answer) {
        CXLogger::error(tag + " - Error while decoding response: " + problem);
        outcome = TMDBScrapeResult::unmatched(info, true);
        return std::nullopt;
    }
    if (!answer->is_object()) return std::nullopt;
    // Tried before any caller looks at "code": an answer with a usable hint is taken as a match or
    // a failed record whatever its code.
    if (auto hinted = scrapeResultFromHashHint(*answer, info)) {
        outcome = std::move(hinted);
        return std::nullopt;
    }
    done = false;
    return answer;
}

} // namespace

std::optional<json> parse(const Data& body, std::string& error) {
    auto value = JSONSerialization::jsonObject(body);
    if (!value) {
        error = JSONSerialization::failureReason(value.error());
        return std::nullopt;
    }
    // A bare number, string or null can be valid JSON but has no envelope to read, so it is turned
    // into an error here.
    if (value->is_object() || value->is_array()) return std::move(*value);
    error = "JSON text did not start with array or object";
    return std::nullopt;
}

std::string describeOptional(const std::optional<std::string>& text) {
    return text ? "Optional(\"" + *text + "\")" : "nil";
}

std::optional<std::vector<TMDBSearchResult>> readSearch(const std::optional<Data>& body,
                                                        const std::optional<NSError>& error) {
    auto data = lookupData(body, error, searchTexts, true);
    if (!data) return std::nullopt;
    // Hits that do not read are dropped one by one: three hits with one unreadable give two
    // results, and the logged count is 2.
    std::vector<TMDBSearchResult> results;
    for (const auto& hit : *data)
        if (auto result = TMDBSearchResult::fromJSON(hit)) results.push_back(std::move(*result));
    CXLogger::debug(std::string(searchTexts.success) + std::to_string(results.size()));
    return results;
}

std::optional<TMDBMovieInfo> readMovie(const std::optional<Data>& body, const std::optional<NSError>& error) {
    auto data = lookupData(body, error, movieTexts, false);
    if (!data) return std::nullopt;
    // The record can still fail to read inside a good envelope; the log line then says nil and the
    // caller gets none.
    auto movie = TMDBMovieInfo::fromJSON(*data);
    CXLogger::debug(std::string(movieTexts.success) + describeOptional(movie ? movie->name : std::nullopt));
    return movie;
}

std::optional<TMDBTVInfo> readTV(const std::optional<Data>& body, const std::optional<NSError>& error) {
    auto data = lookupData(body, error, tvTexts, false);
    if (!data) return std::nullopt;
    auto tv = TMDBTVInfo::fromJSON(*data);
    // [0, 1, 2] becomes [1, 2, 0], and [0] stays [0]. Only the first element is tested, so a 0
    // further back is not moved. The emptiness test must come before front().
    if (tv && tv->seasonNumbers && !tv->seasonNumbers->empty() && tv->seasonNumbers->front() == 0) {
        tv->seasonNumbers->erase(tv->seasonNumbers->begin());
        tv->seasonNumbers->push_back(0);
    }
    CXLogger::debug(std::string(tvTexts.success) + describeOptional(tv ? tv->name : std::nullopt));
    return tv;
}

// A key that is absent leaves the field of `info` as it was, so the request's own values survive a
// partial correction. Example: "Big%20Fish" sets the title "Big Fish", while season and episode
// stay unless asked for and present.
void applyCorrections(FileNameExtractedMediaInfo& info, const json& dict, Corrections which) {
    if (auto title = text(dict, "tmdb_search_title")) info.title = removingPercentEncoding(*title);
    if (which.season)
        if (auto season = integer(dict, "season")) info.season = season;
    if (which.episode)
        if (auto episode = integer(dict, "episode")) info.episode = episode;
    if (which.relatedShow)
        if (auto related = integer(dict, "related_tmdb_tv_id")) info.relatedTmdbTVID = related;
}

std::optional<TMDBScrapeResult>
scrapeResultFromHashHint(const json& answer, const std::optional<FileNameExtractedMediaInfo>& info) {
    auto hint = text(answer, "hash_hint_type");
    const json* data = object(answer, "data");
    // Only the two kinds the proxy sends are hints; another one is read by its "code".
    if (!hint || !data || (*hint != "tv" && *hint != "movie")) return std::nullopt;
    bool tv = *hint == "tv";
    FileNameExtractedMediaInfo start;
    if (info) {
        // The caller's media type is kept here even when the hint names the other kind; only an
        // empty start takes its type from the hint.
        start = *info;
    } else {
        start = FileNameExtractedMediaInfo(NameParts{}, std::nullopt);
        start.mediaType = tv ? MediaType::TV : MediaType::Movie;
    }
    if (tv) {
        // Show corrections sit in a nested object, and its absence changes nothing. The episode is
        // corrected here too, unlike in readTVScrape.
        if (const json* update = object(*data, "updateTVInfo"))
            applyCorrections(start, *update, {true, true, true});
        auto result = TMDBScrapeResult::fromTV(*data, std::move(start));
        CXLogger::debug("[scrapeTV] - Succeed to scrape TV from TMDB by filename: " +
                        describeOptional(result.tvInfo ? result.tvInfo->name : std::nullopt));
        return failedUnlessRecordRead(std::move(result));
    }
    // A movie's correction sits beside the record in "data" itself, and the empty set asks for the
    // title alone.
    applyCorrections(start, *data, {});
    return failedUnlessRecordRead(TMDBScrapeResult::fromMovie(*data, std::move(start)));
}

std::optional<TMDBScrapeResult> readMovieScrape(const std::optional<Data>& body,
                                                const std::optional<NSError>& error,
                                                const FileNameExtractedMediaInfo& info) {
    bool done = false;
    std::optional<TMDBScrapeResult> outcome;
    auto answer = scrapeAnswer(body, error, info, "[scrapeMoive]", done, outcome);
    // Must come before `answer` is dereferenced: it holds a value only when `done` is false.
    if (done) return outcome;
    auto code = integer(*answer, "code");
    const json* data = object(*answer, "data");
    if (code == 0 && data) {
        FileNameExtractedMediaInfo corrected = info;
        applyCorrections(corrected, *data, {});
        auto result = TMDBScrapeResult::fromMovie(*data, std::move(corrected));
        CXLogger::debug("[scrapeMoive] - Succeed to scrape Movie from TMDB by filename: " +
                        describeOptional(result.movieInfo ? result.movieInfo->name : std::nullopt));
        return failedUnlessRecordRead(std::move(result));
    }
    // No code gives none here, while readTVScrape makes a failed result of the same answer.
    if (!code) return std::nullopt;
    CXLogger::debug(
        "[scrapeMoive] - Succeed to scrape from TMDB, succeed to extract media info by filename: " +
        describe(info));
    // Reached with a nonzero code, or with code 0 but no "data" object. Code 500 marks the result
    // as failed; 0 or 404 leaves it merely unmatched.
    return TMDBScrapeResult::unmatched(info, *code == 500);
}

std::optional<TMDBScrapeResult> readTVScrape(const std::optional<Data>& body,
                                             const std::optional<NSError>& error,
                                             const FileNameExtractedMediaInfo& info) {
    bool done = false;
    std::optional<TMDBScrapeResult> outcome;
    auto answer = scrapeAnswer(body, error, info, "[scrapeTV]", done, outcome);
    if (done) return outcome;
    auto code = integer(*answer, "code");
    const json* data = object(*answer, "data");
    if (code == 0 && data) {
        FileNameExtractedMediaInfo corrected = info;
        // The episode is left as the file name gave it; only title, season and related show can
        // change.
        if (const json* update = object(*data, "updateTVInfo"))
            applyCorrections(corrected, *update, {true, false, true});
        auto result = TMDBScrapeResult::fromTV(*data, std::move(corrected));
        CXLogger::debug("[scrapeTV] - Succeed to scrape TV from TMDB by filename: " +
                        describeOptional(result.tvInfo ? result.tvInfo->name : std::nullopt));
        return failedUnlessRecordRead(std::move(result));
    }
    if (!code) {
        // The replace handler matters: with the default strict one, dump() throws on invalid
        // UTF-8, and this text comes from outside.
        CXLogger::error("[scrapeTV] - Error while no error code " +
                        answer->dump(-1, ' ', false, json::error_handler_t::replace));
        return TMDBScrapeResult::unmatched(info, true);
    }
    // The code is nonzero here, since 0 with data returned above. Corrections are now read from
    // "data" itself, not from "updateTVInfo", and travel in the unmatched result: code 404 with
    // {"season": 2} gives an unmatched result whose season is 2.
    if (data) {
        FileNameExtractedMediaInfo corrected = info;
        applyCorrections(corrected, *data, {true, false, true});
        CXLogger::debug(
            "[scrapeTV] - Succeed to scrape from TMDB, update some extract media info by filename: " +
            describe(corrected));
        return TMDBScrapeResult::unmatched(std::move(corrected), *code == 500);
    }
    CXLogger::debug("[scrapeTV] - Succeed to scrape from TMDB no result and changes found");
    // Code 0 without a "data" object also ends here, as unmatched and not failed.
    return TMDBScrapeResult::unmatched(info, *code == 500);
}

std::optional<TMDBScrapeResult> readHashScrape(const std::optional<Data>& body,
                                               const std::optional<NSError>& error) {
    if (error) {
        CXLogger::error("[scrapeHash] - Failed to scrape from TMDB by filename: " +
                        error->localizedDescription());
        return TMDBScrapeResult::unmatched(std::nullopt, true);
    }
    // An empty body counts as no answer here; the other readers pass it to parse(), where it
    // becomes a decoding failure.
    if (!body || body->empty()) return std::nullopt;
    std::string problem;
    auto answer = parse(*body, problem);
    if (!answer) {
        CXLogger::error("[scrapeHash] - Error while decoding response: " + problem);
        return TMDBScrapeResult::unmatched(std::nullopt, true);
    }
    if (!answer->is_object()) return std::nullopt;
    // Without a hint the result is none, and "code" is not consulted. No file name information was
    // given, so the hint reader builds its own start.
    return scrapeResultFromHashHint(*answer, std::nullopt);
}

} // namespace ScrapperAnswers
