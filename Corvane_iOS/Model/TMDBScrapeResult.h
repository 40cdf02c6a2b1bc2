#pragma once
// The outcome of one scrape at the metadata proxy. isScrapeFailed is true only when the scrape
// itself failed (no answer, an unreadable one, the proxy's own failure), never for a plain
// no-match. At most one of movieInfo and tvInfo is present. A plain value without equality.

#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/TMDBMovieInfo.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

struct TMDBScrapeResult {
    MediaType mediaType = MediaType::Video;
    std::optional<TMDBMovieInfo> movieInfo;
    std::optional<TMDBTVInfo> tvInfo;
    std::optional<FileNameExtractedMediaInfo> fileNameExtractedMediaInfo;
    bool isScrapeFailed = false;

    // A show match: TV, with the show envelope's record (possibly none).
    static TMDBScrapeResult fromTV(const nlohmann::json& tvDict,
                                   std::optional<FileNameExtractedMediaInfo> info);
    // A movie match: Movie, with the movie object's record (possibly none).
    static TMDBScrapeResult fromMovie(const nlohmann::json& movieDict,
                                      std::optional<FileNameExtractedMediaInfo> info);
    // Video with no record: a failed scrape, or (failed false) a plain no-match.
    static TMDBScrapeResult unmatched(std::optional<FileNameExtractedMediaInfo> info, bool failed);
};
