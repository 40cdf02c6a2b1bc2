// The name scrapes ("scrape/movie", "scrape/tv" with the movie retry) and the content-hash
// endpoints ("scrape/hash").
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/ScrapperAnswers.h"

#include <nlohmann/json.hpp>

namespace {

using Items = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The items after "file_name", "language", "title" (and a show's "episode"), in the proxy's
// order, each under its condition.
void appendScrapeItems(Items& items, const FileNameExtractedMediaInfo& info, bool tv,
                       const std::optional<std::string>& contentHash, int64_t providerType) {
    // An unset path and an empty one are treated alike: the item is left out, so the proxy never
    // gets a blank "file_path".
    if (info.filePath && !info.filePath->empty()) items.emplace_back("file_path", *info.filePath);
    // A movie scrape passes tv as false, so a season in the extracted information stays out of its
    // query.
    if (tv && info.season) items.emplace_back("season", std::to_string(*info.season));
    if (info.alternativeTitle && !info.alternativeTitle->empty())
        items.emplace_back("alternative_title", *info.alternativeTitle);
    if (info.year) items.emplace_back("year", std::to_string(*info.year));
    if (info.tmdbid) items.emplace_back("tmdb_id", std::to_string(*info.tmdbid));
    // The provider type travels only together with a hash. Without one neither item is sent,
    // whatever number the caller passed.
    if (contentHash) {
        items.emplace_back("content_hash", *contentHash);
        items.emplace_back("provider_type", std::to_string(providerType));
    }
}

} // namespace

std::optional<TMDBScrapeResult> ScrapperServerApiV2::scrapeResultFromHashHint(
    const nlohmann::json& json, const std::optional<FileNameExtractedMediaInfo>& extractedMediaInfo) {
    return ScrapperAnswers::scrapeResultFromHashHint(json, extractedMediaInfo);
}

// Checks for a title, builds and signs the query, then starts one request whose answer
// ScrapperAnswers turns into the outcome. scrapeTV also comes here for its second try, so a change
// to the items or to the completion rules affects shows as well. A null return means that nothing
// was sent; the completion still gets its empty outcome, later.
std::shared_ptr<URLSessionDataTask> ScrapperServerApiV2::scrapeMoive(
    const std::string& fileName, const FileNameExtractedMediaInfo& extractedMediaInfo,
    const std::optional<std::string>& contentHash, int64_t providerType, ScrapeCompletion completion) {
    std::string language = SharedSettings::localLanguageCode();
    if (!extractedMediaInfo.title) {
        // Every caller passes a title; without one there is nothing to look up by name.
        CXLogger::error("[scrapeMoive] - No title to scrape by filename: " + fileName);
        // Queued rather than called here, so the completion runs after the caller's own code can
        // go on, on the queue that real answers use.
        completeLater([completion] { completion(std::nullopt); });
        return nullptr;
    }
    Query query{"scrape/movie",
                {{"file_name", fileName}, {"language", language}, {"title", *extractedMediaInfo.title}}};
    appendScrapeItems(query.items, extractedMediaInfo, false, contentHash, providerType);
    auto request = this->request(query);
    if (!request) {
        completeLater([completion] { completion(std::nullopt); });
        return nullptr;
    }
    CXLogger::debug("[scrapeMoive] - scrape from TMDB by filename: " + fileName +
                    ", extract media info: " + extractedMediaInfo.description() + ", language: " + language);
    // The answer arrives after this call has returned, so the information is copied into the
    // handler; the reference parameter may be gone by then.
    return start(*request, [info = extractedMediaInfo, completion](std::optional<Data> body,
                                                                   std::optional<HTTPURLResponse>,
                                                                   std::optional<NSError> error) {
        completion(ScrapperAnswers::readMovieScrape(body, error, info));
    });
}

// Sends the show request and passes its outcome through `retry`, which either hands it to the
// completion or starts a movie scrape. For example, a file with episode 5 and no season that
// matches no show is scraped again as a movie, while one with season 1 and episode 2 ends with
// whatever the show request gave.
std::shared_ptr<URLSessionDataTask> ScrapperServerApiV2::scrapeTV(
    const std::string& fileName, const FileNameExtractedMediaInfo& extractedMediaInfo,
    const std::optional<std::string>& contentHash, int64_t providerType, ScrapeCompletion completion) {
    std::string language = SharedSettings::localLanguageCode();
    if (!extractedMediaInfo.title) {
        CXLogger::error("[scrapeTV] - No title to scrape by filename: " + fileName);
        completeLater([completion] { completion(std::nullopt); });
        return nullptr;
    }
    // What the show's answer lacks goes to a movie scrape, unless the file has a season: the
    // season passed in decides, never one the answer supplied.
    std::weak_ptr<ScrapperServerApiV2> weak = weak_from_this();
    // Holds the client weakly, so a waiting answer does not keep it alive, and copies everything
    // else because it outlives this call. The task of the movie scrape is dropped: the one
    // scrapeTV returns stands for the show request only.
    auto retry = [weak, fileName, passed = extractedMediaInfo, contentHash, providerType,
                  completion](std::optional<TMDBScrapeResult> outcome) {
        // An outcome without tvInfo counts as no show, even when a result is present.
        if ((outcome && outcome->tvInfo) || passed.season) return completion(std::move(outcome));
        auto self = weak.lock();
        // With the client gone no movie request can be sent, but the completion must still run
        // once, so it gets the show's outcome.
        if (!self) return completion(std::move(outcome));
        FileNameExtractedMediaInfo asMovie = passed;
        // A movie query carries no episode in any case. The reset matters for the copy that
        // readMovieScrape receives and for the logged description.
        asMovie.episode.reset();
        self->scrapeMoive(fileName, asMovie, contentHash, providerType, completion);
    };
    if (!extractedMediaInfo.episode) {
        // Called directly, not through the queue: with a season set, the completion runs on the
        // caller's thread before the return.
        retry(std::nullopt);
        return nullptr;
    }
    Query query{"scrape/tv",
                {{"file_name", fileName},
                 {"language", language},
                 {"title", *extractedMediaInfo.title},
                 {"episode", std::to_string(*extractedMediaInfo.episode)}}};
    appendScrapeItems(query.items, extractedMediaInfo, true, contentHash, providerType);
    auto request = this->request(query);
    // This path goes round `retry`, so no movie scrape follows; its URL would be formed from the
    // same bases.
    if (!request) {
        completeLater([completion] { completion(std::nullopt); });
        return nullptr;
    }
    CXLogger::debug("[scrapeTV] - scrape from TMDB by filename: " + fileName +
                    ", extract media info: " + extractedMediaInfo.description() + ", language: " + language);
    return start(*request,
                 [info = extractedMediaInfo, retry](std::optional<Data> body, std::optional<HTTPURLResponse>,
                                                    std::optional<NSError> error) {
                     retry(ScrapperAnswers::readTVScrape(body, error, info));
                 });
}

// Needs no file name or title: the hash, its provider type and the language are the whole query,
// and readHashScrape gets no extracted information to fill in from.
std::shared_ptr<URLSessionDataTask> ScrapperServerApiV2::scrapeHash(const std::string& contentHash,
                                                                    int64_t providerType,
                                                                    ScrapeCompletion completion) {
    std::string language = SharedSettings::localLanguageCode();
    auto request = this->request({"scrape/hash",
                                  {{"language", language},
                                   {"content_hash", contentHash},
                                   {"provider_type", std::to_string(providerType)}}});
    if (!request) {
        completeLater([completion] { completion(std::nullopt); });
        return nullptr;
    }
    CXLogger::debug("[scrapeHash] - scrape from LU Hash by hash : " + contentHash +
                    ", provider type: " + std::to_string(providerType) + ", language: " + language);
    return start(*request, [completion](std::optional<Data> body, std::optional<HTTPURLResponse>,
                                        std::optional<NSError> error) {
        completion(ScrapperAnswers::readHashScrape(body, error));
    });
}

void ScrapperServerApiV2::updateMediaHashScrape(const std::string& contentHash, const std::string& fileName,
                                                int64_t providerType, int64_t tmdbID, bool isTV,
                                                std::optional<int64_t> season,
                                                std::optional<int64_t> episode) {
    // No query items: everything reported goes into the body. The request comes back already
    // signed and is turned into a POST below, which leaves the signature valid because it covers
    // only the client key and the time.
    auto request = this->request({"scrape/hash", {}});
    if (!request) return;
    // nlohmann makes an object of this list because each element is a pair that starts with a
    // string. Numbers and the flag stay typed here, whereas the query strings send them as text.
    nlohmann::json report = {{"content_hash", contentHash},
                             {"provider_type", providerType},
                             {"file_name", fileName},
                             {"more_confidence_tmdb_id", tmdbID},
                             {"is_tv", isTV}};
    // Season and episode go together or not at all: a show with season 1 and no episode is
    // reported without either.
    if (isTV && season && episode) {
        report["season"] = *season;
        report["episode"] = *episode;
    }
    std::string body;
    // dump() throws on text that is not valid UTF-8. Catching it here drops the report instead of
    // letting the exception reach the caller.
    try {
        body = report.dump();
    } catch (const nlohmann::json::exception& failure) {
        // A name or hash that is not UTF-8 text.
        CXLogger::error(std::string("[updateMediaHashScrape] - Error catched: ") + failure.what());
        return;
    }
    request->httpMethod = "POST";
    request->httpBody = Data(body);
    request->setValue(std::string("application/json"), "Content-Type");
    // The empty handler ignores the answer and any error, so a failed report is neither logged nor
    // sent again.
    start(*request, [](std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>) {});
}
