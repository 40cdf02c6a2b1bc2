#include "Corvane_iOS/Scraper/DNSResolver.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Scraper/DNSResolverAnswers.h"
#include "Corvane_iOS/Scraper/ScrapperAnswers.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/URLSession.h"

#include <cctype>
#include <cmath>

using namespace DNSResolverAnswers;

namespace {

// The TMDB movie whose poster the image test loads.
constexpr const char* testMovie = "693134";

bool isHostName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '.') return false;
    return true;
}

} // namespace

DNSResolver& DNSResolver::shared() {
    // Never destroyed: passes and image loads may still be running at exit.
    static DNSResolver* const instance = new DNSResolver();
    return *instance;
}

DNSResolver::DNSResolver() {
    CXLogger::info("[DNSResolver] init");
    // Lives for the program: the lookups may keep it.
    setTMDBImageHostLookups({
        [this] { return isTmdbImageAccessSlow.load(); },
        [this](const std::string& host) { return resolvedAddress(splitHost(host).name); },
        [this](const std::string& host) { return resolvedAuthority(host); },
    });
    ImageDownloader::shared().setDefaultRequestModifier(std::make_shared<TMDBRequestModifier>());
}

const std::vector<std::string>& DNSResolver::resolverTargets() {
    // Read on first use rather than at construction: the proxy's shared client must not be made
    // by the first reader of the cache, before its settings are in place.
    std::call_once(targetsOnce_, [this] {
        targets_ = {splitHost(ScrapperServerApiV2::shared()->apiHost).name,
                    splitHost(AppConstants::tmdbImageMirrorHost()).name};
    });
    return targets_;
}

void DNSResolver::resolverDomains(bool skipSpeedTest, Completion completion) {
    // The image test runs beside the pass; the pass does not wait for it.
    if (!skipSpeedTest)
        Task<bool>::detached([this] {
            return awaitCompletion<bool>([this](std::function<void(bool)> resume) {
                testTmdbImageLoadingSpeed([resume] { resume(true); });
            });
        });
    hasDoInitResolve = true;
    Task<void>::detached([this, targets = resolverTargets(), completion] {
        // One child per host, all asking at once; the pass ends when the last has answered.
        std::vector<Task<bool>> children;
        for (const auto& target : targets)
            children.push_back(Task<bool>::detached([this, target] {
                return awaitCompletion<bool>(
                    [this, &target](std::function<void(bool)> resume) { resolveDomain(target, resume); });
            }));
        bool allResolved = true;
        for (const auto& child : children)
            allResolved = child.value() && allResolved;
        if (completion) completion(allResolved);
    });
}

void DNSResolver::resolveDomain(const std::string& domain, Completion completion) {
    auto request = makeResolveRequest(domain);
    if (!request) return DispatchQueue::global()->async([completion] { completion(false); });
    auto task = URLSession::shared()->dataTask(
        *request,
        [this, domain, completion](std::optional<Data> body, std::optional<HTTPURLResponse> response,
                                   std::optional<NSError> error) {
            if (error || !response || response->statusCode < 200 || response->statusCode > 299)
                return completion(false);
            auto texts = readAddressList(body.value_or(Data()));
            if (!texts) return completion(false);
            std::optional<std::string> text;
            if (body && isValidUTF8(body->toString())) text = body->toString();
            CXLogger::debug("[DNSResolver] resolver domain " + domain + " got result " +
                            ScrapperAnswers::describeOptional(text));
            if (texts->empty()) return completion(true);
            // Only an address may stand in for the host name in a URL.
            auto address = addressLiteral(texts->front());
            if (!address) return completion(false);
            resolvedCached->set(domain, *address);
            completion(true);
        });
    task->resume();
}

std::optional<URLRequest> DNSResolver::makeResolveRequest(const std::string& domain) const {
    // The parts go into the query as they are: a name of other characters would change it.
    if (!isHostName(domain)) return std::nullopt;
    std::string stamp = std::to_string(static_cast<int64_t>(std::trunc(Date::now().secondsSince1970)));
    const std::string accountId = AppConstants::httpDNSAccountId();
    const std::string accessKeyId = AppConstants::httpDNSAccessKeyId();
    const std::string key =
        sha256String(accountId + AppConstants::httpDNSAccountSecret() + stamp + domain + accessKeyId);
    auto url = URL::string("https://" + AppConstants::httpDNSResolverAddress() + "/resolve?name=" + domain +
                           "&type=A&uid=" + accountId + "&ak=" + accessKeyId + "&key=" + key +
                           "&ts=" + stamp + "&short=1");
    if (!url) return std::nullopt;
    return URLRequest(*url, URLRequestCachePolicy::useProtocolCachePolicy, 2);
}

std::shared_ptr<URLSession> DNSResolver::testSession() {
    std::call_once(sessionOnce_, [this] {
        URLSessionConfiguration configuration = URLSessionConfiguration::defaultConfiguration();
        configuration.timeoutIntervalForRequest = 5;
        configuration.timeoutIntervalForResource = 5;
        testSession_ = URLSession::make(configuration);
    });
    return testSession_;
}

void DNSResolver::testTmdbImageLoadingSpeed(std::function<void()> completion) {
    getTestImageURL([this, completion](std::optional<URL> url) {
        auto done = [completion] {
            if (completion) completion();
        };
        if (!url) {
            CXLogger::info("[DNSResolver] can not get the test image URL");
            isTmdbImageAccessSlow = false;
            return done();
        }
        CXLogger::info("[DNSResolver] will test image URL " + url->absoluteString());
        URLRequest request(*url, URLRequestCachePolicy::reloadIgnoringLocalAndRemoteCacheData, 5);
        auto task = testSession()->dataTask(request, [this, done](std::optional<Data>,
                                                                  std::optional<HTTPURLResponse> response,
                                                                  std::optional<NSError> error) {
            if (error) {
                CXLogger::info("[DNSResolver] testTmdbImageLoadingSpeed occur error " +
                               error->localizedDescription());
                switchToMirror();
            } else if (response && response->statusCode >= 200 && response->statusCode <= 299) {
                CXLogger::info("[DNSResolver] testTmdbImageLoadingSpeed is ok");
                isTmdbImageAccessSlow = false;
            } else {
                CXLogger::info("[DNSResolver] testTmdbImageLoadingSpeed failed with code " +
                               std::to_string(response ? response->statusCode : 0));
                switchToMirror();
            }
            done();
        });
        task->resume();
    });
}

void DNSResolver::switchToMirror() {
    isTmdbImageAccessSlow = true;
    // Downloads under way still go to the slow host; the home screen asks again on the notice.
    ImageDownloader::shared().cancelAllDownloads();
    NotificationCenter::defaultCenter()->post(kHomeResourceChanged);
}

void DNSResolver::getTestImageURL(std::function<void(std::optional<URL>)> completion) {
    auto api = ScrapperServerApiV2::shared();
    std::string path = "movie/" + std::string(testMovie) + "?language=en-US";
    auto url = URL::string(api->apiBaseURL() + path);
    if (!url) url = URL::string("https://" + api->apiHost + "/" + api->apiPath + path);
    if (!url) return DispatchQueue::global()->async([completion] { completion(std::nullopt); });
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    signForScrapperServer(request);
    auto task = URLSession::shared()->dataTask(
        request,
        [completion](std::optional<Data> body, std::optional<HTTPURLResponse>, std::optional<NSError> error) {
            if (error) {
                CXLogger::error("getMovieInfo - Failed to get TMDB Movie info by id: " +
                                error->localizedDescription());
                return completion(std::nullopt);
            }
            if (!body) return completion(std::nullopt);
            auto poster = readTestImagePosterPath(*body);
            if (!poster) return completion(std::nullopt);
            completion(tmdbImageURL(*poster, "original"));
        });
    task->resume();
}

void DNSResolver::updateCache() {
    if (!hasDoInitResolve) return;
    Task<void>::detached([this] {
        bool resolved = awaitCompletion<bool>(
            [this](std::function<void(bool)> resume) { resolverDomains(true, std::move(resume)); });
        CXLogger::info(std::string("[DNSResolver] resolverDomains in updateCache ret is ") +
                       (resolved ? "true" : "false"));
    });
}

std::optional<std::string> DNSResolver::resolvedAddress(const std::string& hostName) const {
    auto cached = resolvedCached->get(hostName);
    if (!cached) return std::nullopt;
    return addressLiteral(*cached);
}

std::optional<std::string> DNSResolver::resolvedAuthority(const std::string& host) const {
    HostParts parts = splitHost(host);
    auto address = resolvedAddress(parts.name);
    if (!address) return std::nullopt;
    return urlHost(*address) + parts.port;
}
