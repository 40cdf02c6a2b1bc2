#pragma once
// The client of the metadata proxy, an HTTPS service in front of TMDB under "api/v2/tmdb/" that
// takes signed requests: the TMDB lookups of the match editor and the refreshes, the name
// scrapes with the proxy's corrections and the movie retry, and the content-hash lookup and
// report.
//
// One shared instance with the proxy's host, client identifier and signing key read once from
// the settings (AppConstants). It keeps nothing between calls but its session, retries nothing
// and never looks at an HTTP status. Every completion is called exactly once, on the session's
// own serial callback queue (never the caller's), except where a call says otherwise; some
// callers block on a semaphore until it runs. Any thread may call.

#include "Corvane_iOS/Model/TMDBMovieInfo.h"
#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Corvane_iOS/Model/TMDBScrapeResult.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"
#include "Corvane_iOS/Scraper/TMDBSearchResult.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDelegate.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ScrapperServerApiV2 : public URLSessionDelegate,
                            public std::enable_shared_from_this<ScrapperServerApiV2> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    struct Settings {
        std::string apiHost; // a host name, with ":port" where the proxy is not on 443
        std::string apiKey;
        std::string apiKeySecret; // never logged
    };
    using SearchCompletion = std::function<void(std::optional<std::vector<TMDBSearchResult>>)>;
    using MovieCompletion = std::function<void(std::optional<TMDBMovieInfo>)>;
    using TVCompletion = std::function<void(std::optional<TMDBTVInfo>)>;
    using ScrapeCompletion = std::function<void(std::optional<TMDBScrapeResult>)>;

    // Made on first use from the settings; kept for the program's life.
    static std::shared_ptr<ScrapperServerApiV2> shared();
    // A client of its own, for tests that each talk to their own proxy.
    static std::shared_ptr<ScrapperServerApiV2> make(Settings settings);
    ScrapperServerApiV2(PrivateKey, Settings settings);

    const std::string apiHost;
    const std::string apiPath = "api/v2/tmdb/";
    const std::string apiKey;

    // "https://" + the proxy's cached address (when the resolver holds an address literal for
    // it; the host setting's port is kept) or else its host + "/api/v2/tmdb/". Read afresh
    // for every request.
    std::string apiBaseURL() const;
    // Made by the first request: default configuration, 30 s per request, this client as its
    // delegate, a private serial callback queue.
    std::shared_ptr<URLSession> apiSession();

    // Adds "x-access-token" (Base64 of HMAC-SHA256 of apiKey + "-" + the Unix time in whole
    // seconds, under the key), "timestamp", "Accept" and "host" (apiHost). Nothing else of the
    // request is signed.
    void sign(URLRequest& request) const;

    // The match editor's name search ("search"): hits in answer order, those that do not read
    // dropped; an empty list is a success.
    void searchByName(const std::string& name, bool isTVFirst, int64_t page, SearchCompletion completion);
    void getMovieInfo(int64_t tmdbID, MovieCompletion completion);
    // The show with the season; the specials season is moved last in seasonNumbers.
    void getTVInfoWithSeasonNumber(int64_t tmdbID, int64_t seasonNumber, bool forEdit,
                                   TVCompletion completion);

    // Matches a file to a movie by its extracted name (and its content hash when the drive gave
    // one). Returns the started task. Extracted information without a title sends nothing and
    // completes with no result.
    std::shared_ptr<URLSessionDataTask> scrapeMoive(const std::string& fileName,
                                                    const FileNameExtractedMediaInfo& extractedMediaInfo,
                                                    const std::optional<std::string>& contentHash,
                                                    int64_t providerType, ScrapeCompletion completion);
    // Matches a file to a show; a file for which no show was found and that has no season is
    // tried once more as a movie, whose outcome the completion then gets. Without an episode no
    // show request is sent (none is returned): with a season the completion gets no result
    // before this returns, without one the movie request starts before it returns.
    std::shared_ptr<URLSessionDataTask> scrapeTV(const std::string& fileName,
                                                 const FileNameExtractedMediaInfo& extractedMediaInfo,
                                                 const std::optional<std::string>& contentHash,
                                                 int64_t providerType, ScrapeCompletion completion);
    // A hash-hint answer as its result; none when the answer is no hash hint.
    static std::optional<TMDBScrapeResult>
    scrapeResultFromHashHint(const nlohmann::json& json,
                             const std::optional<FileNameExtractedMediaInfo>& extractedMediaInfo);

    // Looks a file up by its drive's content hash: a failed result when the request or its
    // answer failed, none when the proxy has no usable record.
    std::shared_ptr<URLSessionDataTask> scrapeHash(const std::string& contentHash, int64_t providerType,
                                                   ScrapeCompletion completion);
    // Reports a confirmed match for a hash; sent and forgotten.
    void updateMediaHashScrape(const std::string& contentHash, const std::string& fileName,
                               int64_t providerType, int64_t tmdbID, bool isTV, std::optional<int64_t> season,
                               std::optional<int64_t> episode);

    // Server trust is evaluated for the proxy's host name, also when the request went to its
    // address; anything else is answered with no credential.
    void didReceiveChallenge(URLSession& session, const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override;

private:
    struct Query {
        std::string path;
        std::vector<std::pair<std::string, std::optional<std::string>>> items;
    };
    // The signed GET (or the unsigned base of a POST) for a path under the base URL; none when
    // no URL can be formed even with the host name.
    std::optional<URLRequest> request(const Query& query) const;
    std::shared_ptr<URLSessionDataTask> start(const URLRequest& request,
                                              URLSession::DataCompletion completion);
    // Calls `completion` once on the session's queue (a call that sent nothing).
    void completeLater(std::function<void()> completion);

    const std::string apiKeySecret_;
    std::once_flag sessionOnce_;
    std::shared_ptr<URLSession> session_;
};

// Signs with the shared client's settings, whichever code built the request (the resolver's
// proxy probe does too).
void signForScrapperServer(URLRequest& request);
