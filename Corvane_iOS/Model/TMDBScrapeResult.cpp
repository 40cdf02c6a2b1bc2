/*
 * Wraps the outcome of a scrape as a show, a movie or no match. The media type is set whether or
 * not the record can be read, so a TV result may have no tvInfo and callers must test the record
 * itself.
 */
#include "Corvane_iOS/Model/TMDBScrapeResult.h"

#include <nlohmann/json.hpp>

TMDBScrapeResult TMDBScrapeResult::fromTV(const nlohmann::json& tvDict,
                                          std::optional<FileNameExtractedMediaInfo> info) {
    TMDBScrapeResult r;
    r.mediaType = MediaType::TV;
    r.tvInfo = TMDBTVInfo::fromJSON(tvDict);
    r.fileNameExtractedMediaInfo = std::move(info);
    return r;
}

TMDBScrapeResult TMDBScrapeResult::fromMovie(const nlohmann::json& movieDict,
                                             std::optional<FileNameExtractedMediaInfo> info) {
    TMDBScrapeResult r;
    r.mediaType = MediaType::Movie;
    r.movieInfo = TMDBMovieInfo::fromJSON(movieDict);
    r.fileNameExtractedMediaInfo = std::move(info);
    return r;
}

// mediaType keeps its Video default and both records stay none.
TMDBScrapeResult TMDBScrapeResult::unmatched(std::optional<FileNameExtractedMediaInfo> info, bool failed) {
    TMDBScrapeResult r;
    r.fileNameExtractedMediaInfo = std::move(info);
    r.isScrapeFailed = failed;
    return r;
}
