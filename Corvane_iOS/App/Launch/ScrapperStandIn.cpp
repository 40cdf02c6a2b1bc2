/*
 * Keeps one process-wide table of prepared results and a list of the requests made, both behind
 * one mutex. The movie and TV calls share a single path that notes the request, looks its title up
 * and calls the completion before returning.
 */
#include "Corvane_iOS/App/Launch/ScrapperStandIn.h"

#include <map>
#include <mutex>

namespace {

struct Recorded {
    std::mutex mutex;
    std::map<std::string, TMDBScrapeResult> results;
    std::vector<ScrapperServerApiV2StandIn::Request> requests;
};

Recorded& recorded() {
    static Recorded r;
    return r;
}

void answer(bool tv, const FileNameExtractedMediaInfo& info, int64_t providerCode,
            const std::optional<std::string>& contentHash, const ScrapperServerApiV2StandIn::Completion& completion) {
    // Declared outside the locked block so that the completion runs after the mutex is released;
    // it may then scrape or record again without deadlocking.
    std::optional<TMDBScrapeResult> result;
    {
        auto& r = recorded();
        std::lock_guard lock(r.mutex);
        r.requests.push_back({tv, info.title, providerCode, contentHash});
        // The title alone is the key, so a result recorded for "Heat" answers both movie and TV
        // requests. A request without a title is still listed, but gets no result.
        if (info.title)
            if (auto it = r.results.find(*info.title); it != r.results.end()) result = it->second;
    }
    completion(std::move(result));
}

} // namespace

namespace ScrapperServerApiV2StandIn {

void recordResult(const std::string& title, TMDBScrapeResult result) {
    auto& r = recorded();
    std::lock_guard lock(r.mutex);
    // Recording the same title again replaces the earlier result.
    r.results[title] = std::move(result);
}

void reset() {
    auto& r = recorded();
    std::lock_guard lock(r.mutex);
    r.results.clear();
    r.requests.clear();
}

std::vector<Request> requests() {
    auto& r = recorded();
    std::lock_guard lock(r.mutex);
    return r.requests;
}

void scrapeMovie(const FileNameExtractedMediaInfo& info, int64_t providerCode,
                 const std::optional<std::string>& contentHash, const Completion& completion) {
    answer(false, info, providerCode, contentHash, completion);
}

void scrapeTV(const FileNameExtractedMediaInfo& info, int64_t providerCode,
              const std::optional<std::string>& contentHash, const Completion& completion) {
    answer(true, info, providerCode, contentHash, completion);
}

} // namespace ScrapperServerApiV2StandIn
