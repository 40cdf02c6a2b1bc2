#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"

#include "ArdoFileProvider/Core/HEADReachability.h"
#include "ArdoFileProvider/Core/ResourceValue.h"
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"
#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/UIKit/UIApplication.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

using nlohmann::json;
using QueryItems = std::vector<std::pair<std::string, std::string>>;

std::atomic<bool> PlexServerFileProvider::isPinSignInActive{false};

namespace {

std::string lowercased(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Unreserved characters stay; everything else is escaped, so a value stays one value.
std::string percentEncoded(const std::string& text, const char* alsoKeep = "") {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (c && std::strchr(alsoKeep, c))) {
            out += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

std::optional<URL> withQuery(const std::string& text, const QueryItems& query) {
    std::string full = text;
    char separator = '?';
    for (const auto& [name, value] : query) {
        full += separator + percentEncoded(name) + "=" + percentEncoded(value);
        separator = '&';
    }
    return URL::string(full);
}

bool succeeded(const std::optional<HTTPURLResponse>& response) {
    return response && response->statusCode >= 200 && response->statusCode <= 299;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

// ---- The client -------------------------------------------------------------------------------

std::shared_ptr<PlexServerFileProvider>
PlexServerFileProvider::make(const URL& baseURL, std::optional<std::string> serverId,
                             std::optional<std::string> plexAccessToken, std::optional<std::string> accessToken,
                             std::optional<std::string> platform, std::optional<std::string> deviceName,
                             std::optional<std::string> clientId, std::optional<std::string> appVersion,
                             std::shared_ptr<URLCache> cache) {
    std::string scheme = lowercased(baseURL.scheme().value_or(""));
    if (scheme != "http" && scheme != "https") return nullptr;
    return std::make_shared<PlexServerFileProvider>(PrivateKey(), baseURL, std::move(serverId),
                                                    std::move(plexAccessToken), std::move(accessToken),
                                                    std::move(platform), std::move(deviceName), std::move(clientId),
                                                    std::move(appVersion), std::move(cache));
}

PlexServerFileProvider::PlexServerFileProvider(PrivateKey, const URL& baseURL, std::optional<std::string> serverId,
                                               std::optional<std::string> plexAccessToken,
                                               std::optional<std::string> accessToken,
                                               std::optional<std::string> platform,
                                               std::optional<std::string> deviceName,
                                               std::optional<std::string> clientId,
                                               std::optional<std::string> appVersion, std::shared_ptr<URLCache> cache)
    : HTTPFileProvider(kType, baseURL, std::nullopt, std::move(cache)),
      platform(std::move(platform)),
      deviceName(std::move(deviceName)),
      clientId(std::move(clientId)),
      appVersion(std::move(appVersion)),
      accessToken(std::move(accessToken)),
      plexAccessToken(std::move(plexAccessToken)),
      serverId(std::move(serverId)),
      requestTimeout_(PlexAccountSettings::requestTimeout()) {}

std::shared_ptr<PlexServerFileProvider> PlexServerFileProvider::decode(const ResourceValues& archive,
                                                                       std::optional<NSError>* failure) {
    auto base = resourceValue<URL>(archive, "baseURL");
    if (!base) {
        if (failure)
            *failure = NSError(NSCocoaErrorDomain, 4865 /* NSCoderValueNotFoundError */,
                               {{NSLocalizedDescriptionKey, "Base URL is not set."}});
        return nullptr;
    }
    auto provider = make(*base, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt);
    if (!provider) return nullptr;
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache")) provider->setValidatingCache(*validate);
    return provider;
}

std::shared_ptr<FileProvider> PlexServerFileProvider::copy() const {
    auto copied = make(*baseURL(), serverId, plexAccessToken, accessToken, platform, deviceName, clientId, appVersion,
                       cache());
    if (!copied) return nullptr;
    copied->mediaServerId = mediaServerId;
    copied->setUseCache(useCache());
    copied->setValidatingCache(validatingCache());
    return copied;
}

void PlexServerFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    auto probe = URL::string(trimmed(baseURL()->absoluteString()) + "/library/sections");
    if (!probe) return completionHandler(false, NSError(NSURLErrorDomain, NSURLErrorBadURL));
    probeReachabilityByHEAD(URLSession::shared(),
                            URLRequest(*probe, URLRequest::CachePolicy::useProtocolCachePolicy,
                                       PlexAccountSettings::probeTimeout()),
                            std::move(completionHandler));
}

URLRequest PlexServerFileProvider::makeRequest(const URL& url, const std::string& method) const {
    URLRequest request(url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout_);
    request.httpMethod = method;
    request.setValue("application/json", "Accept");
    request.setValue(accessToken.value_or(""), "X-Plex-Token");
    request.setValue(platform.value_or(""), "X-Plex-Platform");
    request.setValue(deviceName.value_or(""), "X-Plex-Device");
    request.setValue(clientId.value_or(""), "X-Plex-Client-Identifier");
    request.setValue(appVersion.value_or(""), "X-Plex-Version");
    request.setValue(product, "X-Plex-Product");
    return request;
}

std::optional<URL> PlexServerFileProvider::callURL(const std::string& path, const QueryItems& query) const {
    auto base = baseURL();
    if (!base) return std::nullopt;
    // The path's own "/" and ":" stay; a "?" or "#" in a key cannot start a query of its own.
    return withQuery(trimmed(base->absoluteString()) + "/" + percentEncoded(path, "/:"), query);
}

void PlexServerFileProvider::getItemMetadata(const std::string& ratingKey, ItemCompletion completion) {
    static const char* flags[] = {"includeConcerts",     "includeExtras",        "includeOnDeck",
                                  "includePopularLeaves", "includePreferences",   "includeReviews",
                                  "includeChapters",     "includeMarkers",       "includeStations",
                                  "includeExternalMedia", "asyncAugmentMetadata", "asyncCheckFiles",
                                  "asyncRefreshAnalysis", "asyncRefreshLocalMediaAgent"};
    QueryItems query;
    for (auto* flag : flags) query.emplace_back(flag, "1");
    auto url = ratingKey.empty() ? std::nullopt : callURL("library/metadata/" + ratingKey, query);
    if (!url) return completion(std::nullopt);
    auto request = makeRequest(*url, "GET");
    request.setValue("application/json", "Content-Type");
    std::string base = trimmed(baseURL()->absoluteString());
    auto token = accessToken;
    // The call holds its client until the answer is in, as callers may let go of it at once.
    session()
        ->dataTask(request,
                   [self = self(), completion, base, token](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                             std::optional<NSError>) {
                       json answer = data ? json::parse(data->toString(), nullptr, false) : json();
                       if (!answer.is_object()) {
                           if (response) say("statusCode: " + std::to_string(response->statusCode));
                           return completion(std::nullopt);
                       }
                       // A refusal is a failure even when its body looks like an answer.
                       if (!succeeded(response)) return completion(std::nullopt);
                       auto* container = member(answer, "MediaContainer");
                       if (!container || !container->is_object()) return completion(std::nullopt);
                       auto* list = member(*container, "Metadata");
                       if (!list || !list->is_array() || list->empty() || !list->front().is_object())
                           return completion(std::nullopt);
                       auto mappingBase = URL::string(base + "/");
                       if (!mappingBase) return completion(std::nullopt);
                       completion(mediaServerItemFromPlexMetadata(
                           list->front(), MediaServerPlexContext{*mappingBase, token.value_or(""), 1920, 1080}));
                   })
        ->resume();
}

void PlexServerFileProvider::send(const std::string& path, const QueryItems& query, ErrorCompletion completion) {
    auto url = callURL(path, query);
    if (!url) {
        if (completion) completion(NSError(errorDomain, NSURLErrorBadURL));
        return;
    }
    auto request = makeRequest(*url, "GET");
    request.setValue("application/json", "Content-Type");
    session()
        ->dataTask(request,
                   [self = self(), completion](std::optional<Data>, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
                       if (!completion) return;
                       if (error) return completion(error);
                       if (!succeeded(response))
                           return completion(NSError(errorDomain, response ? static_cast<long>(response->statusCode) : static_cast<long>(NSURLErrorBadServerResponse)));
                       completion(std::nullopt);
                   })
        ->resume();
}

void PlexServerFileProvider::reportTimeline(const std::string& ratingKey, int64_t time, int64_t duration,
                                            bool isPlaying, ErrorCompletion completion) {
    if (ratingKey.empty()) {
        if (completion) completion(NSError(errorDomain, NSURLErrorBadURL));
        return;
    }
    send(":/timeline",
         {{"key", "/library/metadata/" + ratingKey},
          {"ratingKey", ratingKey},
          {"identifier", libraryIdentifier},
          {"state", isPlaying ? "playing" : "stopped"},
          {"time", std::to_string(time)},
          {"duration", std::to_string(duration)}},
         std::move(completion));
}

void PlexServerFileProvider::scrobble(const std::string& ratingKey, ErrorCompletion completion) {
    if (ratingKey.empty()) {
        if (completion) completion(NSError(errorDomain, NSURLErrorBadURL));
        return;
    }
    send(":/scrobble", {{"key", ratingKey}, {"identifier", libraryIdentifier}}, std::move(completion));
}

std::shared_ptr<DispatchQueue> PlexServerFileProvider::connectionQueue() {
    static auto queue = DispatchQueue::make("com.lumora.plexServerConnection", DispatchQueue::Attributes::concurrent);
    return queue;
}
