/*
 * Builds, signs and sends the proxy's requests and hands the answers to ScrapperAnswers for
 * reading. A call lists its path and items in a Query, request() turns that into a signed
 * URLRequest, and start() runs it on a session that is created on first use. When no URL can be
 * formed, completeLater() delivers the empty outcome on the same queue as real answers. The host
 * setting serves three ends: the URL, the "host" header and the name that the server's certificate
 * is checked against, so the last two hold even when the URL carries a resolved address.
 */
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Scraper/DNSResolverAnswers.h"
#include "Corvane_iOS/Scraper/ScrapperAnswers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Security/Crypto.h"

#include <cmath>

std::shared_ptr<ScrapperServerApiV2> ScrapperServerApiV2::shared() {
    // Never destroyed: a download's save on a worker may still ask for it while the process
    // exits, after static objects are gone.
    static NoDestructor<std::shared_ptr<ScrapperServerApiV2>> instance(
        make({AppConstants::scrapperApiHost(), AppConstants::scrapperApiKey(),
              AppConstants::scrapperApiKeySecret()}));
    return *instance;
}

// make_shared needs a public constructor; the PrivateKey argument, which only this class can name,
// keeps others from calling it. Clients must be owned by a shared_ptr, since weak_from_this()
// gives an empty pointer otherwise.
std::shared_ptr<ScrapperServerApiV2> ScrapperServerApiV2::make(Settings settings) {
    return std::make_shared<ScrapperServerApiV2>(PrivateKey{}, std::move(settings));
}

ScrapperServerApiV2::ScrapperServerApiV2(PrivateKey, Settings settings)
    : apiHost(std::move(settings.apiHost)), apiKey(std::move(settings.apiKey)),
      apiKeySecret_(std::move(settings.apiKeySecret)) {
    CXLogger::info("[ScrapperServerApi] init");
}

std::string ScrapperServerApiV2::apiBaseURL() const {
    return "https://" + DNSResolver::shared().resolvedAuthority(apiHost).value_or(apiHost) + "/" + apiPath;
}

std::shared_ptr<URLSession> ScrapperServerApiV2::apiSession() {
    // Several threads may send the first request at once; call_once lets one of them create the
    // session while the others wait. This cannot move into the constructor, where weak_from_this()
    // is still empty and the session would get no delegate.
    std::call_once(sessionOnce_, [this] {
        URLSessionConfiguration configuration = URLSessionConfiguration::defaultConfiguration();
        configuration.timeoutIntervalForRequest = 30;
        session_ = URLSession::make(configuration, weak_from_this());
    });
    return session_;
}

void ScrapperServerApiV2::sign(URLRequest& request) const {
    // Fractions are cut off, not rounded: 1700000000.9 gives the stamp "1700000000", and the
    // signed text is the key followed by "-1700000000". The same string goes into the "timestamp"
    // header; the two must match for the proxy to recompute the token.
    auto seconds = static_cast<int64_t>(std::trunc(Date::now().secondsSince1970));
    std::string stamp = std::to_string(seconds);
    std::string mac = Crypto::hmacSHA256(apiKeySecret_, apiKey + "-" + stamp);
    request.setValue(Data(mac).base64EncodedString(), "x-access-token");
    request.setValue(stamp, "timestamp");
    request.setValue(std::string("application/json"), "Accept");
    // The URL may hold an address in place of the name, so the name is given here explicitly.
    request.setValue(apiHost, "host");
}

void signForScrapperServer(URLRequest& request) {
    // Goes through shared(), which creates the shared client if this is its first use. Settings
    // given to make() play no part.
    ScrapperServerApiV2::shared()->sign(request);
}

std::optional<URLRequest> ScrapperServerApiV2::request(const Query& query) const {
    std::vector<URLQueryItem> items;
    for (const auto& [name, value] : query.items)
        items.emplace_back(name, value);
    // Joins base and path as plain text, so the base must end in "/" and the path must not start
    // with one: "api/v2/tmdb/" and "movie/603" give "api/v2/tmdb/movie/603". The item values are
    // left to URLComponents to encode.
    auto build = [&](const std::string& base) -> std::optional<URL> {
        auto parts = URLComponents::string(base + query.path);
        if (!parts) return std::nullopt;
        if (!items.empty()) parts->setQueryItems(items);
        return parts->url();
    };
    auto url = build(apiBaseURL());
    // A cached address that does not form a URL: the host name still does.
    if (!url) url = build("https://" + apiHost + "/" + apiPath);
    if (!url) {
        CXLogger::error("[ScrapperServerApi] - No request URL can be formed for " + query.path);
        return std::nullopt;
    }
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    // Signed as the last step, so the stamp is as fresh as it can be when the caller starts the
    // request.
    sign(request);
    return request;
}

std::shared_ptr<URLSessionDataTask> ScrapperServerApiV2::start(const URLRequest& request,
                                                               URLSession::DataCompletion completion) {
    auto task = apiSession()->dataTask(request, std::move(completion));
    // A data task is created suspended; without this call nothing is sent and the completion never
    // runs.
    task->resume();
    return task;
}

void ScrapperServerApiV2::completeLater(std::function<void()> completion) {
    // Creates the session if no request has yet, because its queue is needed even when nothing is
    // sent.
    apiSession()->delegateQueue()->async(std::move(completion));
}

void ScrapperServerApiV2::searchByName(const std::string& name, bool isTVFirst, int64_t page,
                                       SearchCompletion completion) {
    std::string language = SharedSettings::localLanguageCode();
    auto request = this->request({"search",
                                  {{"query", name},
                                   {"page", std::to_string(page)},
                                   {"isTVFirst", isTVFirst ? "1" : "0"},
                                   {"language", language}}});
    // `completion` is copied into the handler, which runs after this function has returned.
    if (!request) return completeLater([completion] { completion(std::nullopt); });
    CXLogger::debug("searchByName - search TMDB by name: " + name + ", language: " + language);
    start(*request, [completion](std::optional<Data> body, std::optional<HTTPURLResponse>,
                                 std::optional<NSError> error) {
        completion(ScrapperAnswers::readSearch(body, error));
    });
}

void ScrapperServerApiV2::getMovieInfo(int64_t tmdbID, MovieCompletion completion) {
    std::string language = SharedSettings::localLanguageCode();
    auto request = this->request({"movie/" + std::to_string(tmdbID), {{"language", language}}});
    if (!request) return completeLater([completion] { completion(std::nullopt); });
    CXLogger::debug("getMovieInfo - get TMDB Movie info by id: " + std::to_string(tmdbID) +
                    ", language: " + language);
    start(*request, [completion](std::optional<Data> body, std::optional<HTTPURLResponse>,
                                 std::optional<NSError> error) {
        completion(ScrapperAnswers::readMovie(body, error));
    });
}

void ScrapperServerApiV2::getTVInfoWithSeasonNumber(int64_t tmdbID, int64_t seasonNumber, bool forEdit,
                                                    TVCompletion completion) {
    std::string language = SharedSettings::localLanguageCode();
    Query query{"tv/" + std::to_string(tmdbID) + "/season/" + std::to_string(seasonNumber),
                {{"language", language}}};
    // Sent only when set; otherwise the item is absent, not "False". Unlike "isTVFirst", which is
    // always sent as "1" or "0", its value is a word.
    if (forEdit) query.items.emplace_back("forEdit", "True");
    auto request = this->request(query);
    if (!request) return completeLater([completion] { completion(std::nullopt); });
    CXLogger::debug("getTVInfoWithSeasonNumber - get TMDB TV info by id: " + std::to_string(tmdbID) +
                    ", season number: " + std::to_string(seasonNumber) + ", language: " + language);
    start(*request,
          [completion](std::optional<Data> body, std::optional<HTTPURLResponse>,
                       std::optional<NSError> error) { completion(ScrapperAnswers::readTV(body, error)); });
}

void ScrapperServerApiV2::didReceiveChallenge(URLSession&, const URLAuthenticationChallenge& challenge,
                                              URLSessionChallengeCompletion completion) {
    const auto& space = challenge.protectionSpace;
    if (space.authenticationMethod == NSURLAuthenticationMethodServerTrust && space.serverTrust) {
        // splitHost takes the port off, since a certificate names a host without one: a setting
        // ending in ":8443" is evaluated as the bare name. A failed evaluation cancels the
        // challenge, and with it the request.
        if (space.serverTrust->evaluate(DNSResolverAnswers::splitHost(apiHost).name))
            completion(URLSessionAuthChallengeDisposition::useCredential,
                       URLCredential::forTrust(*space.serverTrust));
        else
            completion(URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge, std::nullopt);
        return;
    }
    // A server trust challenge that carries no trust object ends up here too.
    completion(URLSessionAuthChallengeDisposition::useCredential, std::nullopt);
}
