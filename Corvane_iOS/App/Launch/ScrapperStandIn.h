#pragma once
// The metadata service's two scrape requests, until the scraper lands: each request is
// recorded, and answered at once, on the calling thread, with the result recorded beforehand
// for the analysed title (none when there is none: the scrape found nothing).

#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Corvane_iOS/Scraper/TMDBScrapeResult.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ScrapperServerApiV2StandIn {

struct Request {
    bool tv = false;             // scrapeTV; else scrapeMovie
    std::optional<std::string> title;
    int64_t providerCode = 0;    // the content-hash provider code
    std::optional<std::string> contentHash;
};
using Completion = std::function<void(std::optional<TMDBScrapeResult>)>;

// The answer for requests whose analysed title is `title`.
void recordResult(const std::string& title, TMDBScrapeResult result);
void reset();
std::vector<Request> requests();

void scrapeMovie(const FileNameExtractedMediaInfo& info, int64_t providerCode,
                 const std::optional<std::string>& contentHash, const Completion& completion);
void scrapeTV(const FileNameExtractedMediaInfo& info, int64_t providerCode,
              const std::optional<std::string>& contentHash, const Completion& completion);

} // namespace ScrapperServerApiV2StandIn
