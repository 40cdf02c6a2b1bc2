#pragma once
// A stand-in for what the manual match writer reaches outside the library store, until the
// scrape server client is built. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Stand-in until the scrape server client is built: the confirmed matches that would be
// reported to the server's hash endpoint, recorded in call order.
namespace ScrapperHashReportStandIn {

struct Report {
    std::string contentHash;
    std::string fileName;
    int64_t providerType = 0;
    int64_t tmdbID = 0;
    bool isTV = false;
    std::optional<int64_t> season;
    std::optional<int64_t> episode;
};

void updateMediaHashScrape(Report report);
std::vector<Report> reports();

} // namespace ScrapperHashReportStandIn
