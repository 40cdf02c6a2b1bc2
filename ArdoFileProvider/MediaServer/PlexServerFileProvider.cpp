/*
 * Turns calls on one Plex server into HTTP requests and their answers into items or errors. Reads
 * go through readBody, mostly by way of read, which parses the JSON; changes go through transfer,
 * often by way of send. Both paths build their address with callURL and their headers with
 * makeRequest. When readBody or transfer returns false, nothing was sent and no callback will run,
 * so the caller has to complete by itself; after true, the outcome arrives through the callbacks.
 * The mapping root and image links are set up once, in the constructor.
 */
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"

#include "ArdoFileProvider/Core/HEADReachability.h"
#include "ArdoFileProvider/Core/ResourceValue.h"
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"
#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "ArdoFileProvider/MediaServer/PlexAnswer.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/PercentEncoding.h"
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

// One flag for the whole process, not one per client; being atomic, it can be read and set from
// different threads without a lock.
std::atomic<bool> PlexServerFileProvider::isPinSignInActive{false};

namespace {

std::string lowercased(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Names and values are escaped one by one, so a value "a&b" goes out as a%26b and cannot split
// into two items. Without items no "?" is added. Gives nullopt if the text does not form a URL.
std::optional<URL> withQuery(const std::string& text, const QueryItems& query) {
    std::string full = text;
    char separator = '?';
    for (const auto& [name, value] : query) {
        full += separator + percentEncodedUnreserved(name) + "=" + percentEncodedUnreserved(value);
        separator = '&';
    }
    return URL::string(full);
}

// The root ends in exactly one slash, whatever the base address ended in.
std::optional<URL> mappingRootOf(const std::optional<URL>& base) {
    return base ? URL::string(trimmed(base->absoluteString()) + "/") : std::nullopt;
}

bool succeeded(const std::optional<HTTPURLResponse>& response) {
    return response && response->statusCode >= 200 && response->statusCode <= 299;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushed at once, because output to a pipe or file is otherwise held back in a buffer.
    std::fflush(stdout);
}

} // namespace

// ---- The client -------------------------------------------------------------------------------

std::shared_ptr<PlexServerFileProvider>
PlexServerFileProvider::make(const URL& baseURL, std::optional<std::string> serverId,
                             std::optional<std::string> plexAccessToken, std::optional<std::string> accessToken,
                             std::optional<std::string> platform, std::optional<std::string> deviceName,
                             std::optional<std::string> clientId, std::optional<std::string> appVersion,
                             std::shared_ptr<URLCache> cache) {
    // The scheme is compared in lower case, so "HTTPS" is accepted too. An address without a
    // scheme, or with another one, gives no client, and callers must check for null.
    std::string scheme = lowercased(baseURL.scheme().value_or(""));
    if (scheme != "http" && scheme != "https") return nullptr;
    return std::make_shared<PlexServerFileProvider>(PrivateKey(), baseURL, std::move(serverId),
                                                    std::move(plexAccessToken), std::move(accessToken),
                                                    std::move(platform), std::move(deviceName), std::move(clientId),
                                                    std::move(appVersion), std::move(cache));
}

// The parameters are moved from by the time the image links are built, which is why those read
// this->accessToken and mappingRoot_. Members are initialised in the order of their declaration,
// so both must be declared before imageLinks_. The request timeout is read once here; a later
// change of the setting reaches new clients, not this one.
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
      requestTimeout_(PlexAccountSettings::requestTimeout()),
      mappingRoot_(mappingRootOf(this->baseURL())),
      imageLinks_(mappingRoot_ ? std::make_shared<const PlexImageLinks>(
                                     MediaServerPlexContext{*mappingRoot_, this->accessToken.value_or("")})
                               : nullptr) {}

// Restores the base address and the two cache switches. Tokens, ids and device details are not
// taken from the archive, and while the access token is missing, readBody turns down every read.
std::shared_ptr<PlexServerFileProvider> PlexServerFileProvider::decode(const ResourceValues& archive,
                                                                       std::optional<NSError>* failure) {
    auto base = resourceValue<URL>(archive, "baseURL");
    if (!base) {
        // The failure pointer is optional; a caller that passes null just gets the null result.
        if (failure)
            *failure = NSError(NSCocoaErrorDomain, 4865 /* NSCoderValueNotFoundError */,
                               {{NSLocalizedDescriptionKey, "Base URL is not set."}});
        return nullptr;
    }
    auto provider = make(*base, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt);
    // A base address that make refuses ends here, with failure left as the caller passed it.
    if (!provider) return nullptr;
    // A switch missing from the archive leaves the new client's own default in place.
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache")) provider->setValidatingCache(*validate);
    return provider;
}

std::shared_ptr<FileProvider> PlexServerFileProvider::copy() const {
    auto copied = make(*baseURL(), serverId, plexAccessToken, accessToken, platform, deviceName, clientId, appVersion,
                       cache());
    if (!copied) return nullptr;
    // make has no parameter for the media server id or the cache switches, so they are carried
    // over afterwards. A new property that make does not take must be added here, or copies will
    // lose it.
    copied->mediaServerId = mediaServerId;
    copied->setUseCache(useCache());
    copied->setValidatingCache(validatingCache());
    return copied;
}

// The probe builds its own request and does not use makeRequest, so it carries neither the token
// nor the client headers. It also has a timeout of its own, apart from that of the normal calls.
void PlexServerFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    auto probe = URL::string(trimmed(baseURL()->absoluteString()) + "/library/sections");
    if (!probe) return completionHandler(false, NSError(NSURLErrorDomain, NSURLErrorBadURL));
    probeReachabilityByHEAD(URLSession::shared(),
                            URLRequest(*probe, URLRequest::CachePolicy::useProtocolCachePolicy,
                                       PlexAccountSettings::probeTimeout()),
                            std::move(completionHandler));
}

// The headers shared by reads and changes. The token travels as a header, so it does not appear in
// the addresses that callURL builds. Values that are not set are sent as empty strings.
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
    return withQuery(trimmed(base->absoluteString()) + "/" + percentEncodedUnreserved(path, "/:"), query);
}

std::optional<MediaServerPlexContext> PlexServerFileProvider::mappingContext(int64_t width,
                                                                             int64_t height) const {
    // Without a root no item can be mapped, and callers take nullopt as the sign not to send the
    // request. A missing token does not stop the context and is put in as an empty string.
    if (!mappingRoot_) return std::nullopt;
    return MediaServerPlexContext{*mappingRoot_, accessToken.value_or(""), width, height};
}

// Sends a request and reports just response and error; the body is dropped. The status is not
// judged here, so a 404 arrives as an ordinary response and each completion must check it. Unlike
// readBody, this does not ask for a token first.
bool PlexServerFileProvider::transfer(const std::string& method, const std::string& path,
                                      const QueryItems& query, ResponseCompletion completion) {
    auto url = callURL(path, query);
    if (!url) return false;
    auto request = makeRequest(*url, method);
    request.setValue("application/json", "Content-Type");
    // The call holds its client until the answer is in, as callers may let go of it at once.
    session()
        ->dataTask(request,
                   [self = self(), completion = std::move(completion)](
                       std::optional<Data>, std::optional<HTTPURLResponse> response,
                       std::optional<NSError> error) { completion(std::move(response), std::move(error)); })
        ->resume();
    return true;
}

// Puts the JSON step in front of readBody and keeps its contract: on false, neither callback will
// run.
bool PlexServerFileProvider::read(const std::string& path, const QueryItems& query, AnswerCompletion answer,
                                  std::function<void()> failed) {
    auto object = [answer = std::move(answer)](const Data& data) {
        json body = JSONSerialization::parsed(data);
        // A body that is not a JSON object, a bare array for instance, is handed back as
        // unreadable, so readBody calls failed. Once answer has run, the read counts as done, and
        // answer must have completed in each of its branches.
        if (!body.is_object()) return false;
        answer(body);
        return true;
    };
    return readBody(path, query, std::move(object), std::move(failed));
}

// After true, the outcome is either an answer that returned true or a call of failed. An answer
// that returns false is followed by failed, so it must not have completed anything before.
bool PlexServerFileProvider::readBody(const std::string& path, const QueryItems& query, BodyCompletion answer,
                                      std::function<void()> failed) {
    // Items map their image addresses with the token; without one nothing could be shown.
    if (!accessToken || accessToken->empty()) return false;
    auto url = callURL(path, query);
    if (!url) return false;
    auto request = makeRequest(*url, "GET");
    request.setValue("application/json", "Content-Type");
    session()
        ->dataTask(
            request,
            [self = self(), answer = std::move(answer), failed = std::move(failed)](
                std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<NSError>) {
                // A refusal is a failure even when its body looks like an answer: an
                // empty list would read as an emptied library.
                if (!data || !succeeded(response) || !answer(*data)) {
                    // Without a response there is no status to print. A 200 can appear here too,
                    // when the body was missing or answer could not read it.
                    if (response) say("statusCode: " + std::to_string(response->statusCode));
                    failed();
                }
            })
        ->resume();
    return true;
}

// Serves two calls with one request: getItemMetadata wants the item itself, getOnDeckItem the next
// episode nested in the show's answer. Both need the same flags, as includeOnDeck is what asks for
// the nested entry.
void PlexServerFileProvider::readMetadata(const std::string& ratingKey, bool onDeck,
                                          ItemCompletion completion) {
    static const char* flags[] = {"includeConcerts",      "includeExtras",
                                  "includeOnDeck",        "includePopularLeaves",
                                  "includePreferences",   "includeReviews",
                                  "includeChapters",      "includeMarkers",
                                  "includeStations",      "includeExternalMedia",
                                  "asyncAugmentMetadata", "asyncCheckFiles",
                                  "asyncRefreshAnalysis", "asyncRefreshLocalMediaAgent"};
    QueryItems query;
    for (auto* flag : flags)
        query.emplace_back(flag, "1");
    auto context = mappingContext(1920, 1080);
    auto answer = [completion, context, onDeck](const json& body) {
        auto* list = plexAnswerAt(body, {"MediaContainer", "Metadata"});
        // Even a single item comes as a list. It must be checked for emptiness before front() is
        // called, which is undefined on an empty array.
        if (!list || !list->is_array() || list->empty()) return completion(std::nullopt);
        // Nothing on deck is no "OnDeck" in the show's answer.
        auto* metadata = onDeck ? plexAnswerAt(list->front(), {"OnDeck", "Metadata"}) : &list->front();
        // A show with nothing on deck ends here with nullopt, the same result as a failed read, so
        // callers cannot tell the two apart.
        if (!metadata || !metadata->is_object()) return completion(std::nullopt);
        completion(mediaServerItemFromPlexMetadata(*metadata, *context));
    };
    // The context is checked before the request goes out, because answer dereferences it without a
    // test of its own.
    if (ratingKey.empty() || !context ||
        !read("library/metadata/" + ratingKey, query, answer, [completion] { completion(std::nullopt); }))
        completion(std::nullopt);
}

void PlexServerFileProvider::getItemMetadata(const std::string& ratingKey, ItemCompletion completion) {
    readMetadata(ratingKey, false, std::move(completion));
}

// The counterpart of sendForFlag for callers that want the reason: nullopt means success, anything
// else is the error.
void PlexServerFileProvider::send(const std::string& method, const std::string& path, const QueryItems& query,
                                  ErrorCompletion completion) {
    auto done = [completion](std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
        if (!completion) return;
        // A transport error comes first and is passed on unchanged. A refusal becomes an error
        // with the status as its code, so 401 gives code 401 in errorDomain; with neither error
        // nor response, the code is NSURLErrorBadServerResponse.
        if (error) return completion(error);
        if (!succeeded(response))
            return completion(NSError(errorDomain, response
                                                       ? static_cast<long>(response->statusCode)
                                                       : static_cast<long>(NSURLErrorBadServerResponse)));
        completion(std::nullopt);
    };
    if (!transfer(method, path, query, done) && completion)
        completion(NSError(errorDomain, NSURLErrorBadURL));
}

void PlexServerFileProvider::reportTimeline(const std::string& ratingKey, int64_t time, int64_t duration,
                                            bool isPlaying, ErrorCompletion completion) {
    if (ratingKey.empty()) {
        if (completion) completion(NSError(errorDomain, NSURLErrorBadURL));
        return;
    }
    // The item is named twice, as a full path in key and bare in ratingKey: for 42 these are
    // /library/metadata/42 and 42. There are just two states, so a pause is reported as "stopped"
    // as well. Time and duration go out as given, without conversion.
    send("GET", ":/timeline",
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
    // Here key is the bare rating key, not the path that reportTimeline sends under the same name.
    send("GET", ":/scrobble", {{"key", ratingKey}, {"identifier", libraryIdentifier}}, std::move(completion));
}

std::shared_ptr<DispatchQueue> PlexServerFileProvider::connectionQueue() {
    // Made on the first call and shared by all callers; C++ guarantees that this happens once,
    // even when threads race. The queue is concurrent, so blocks on it can overlap and must guard
    // the state they share.
    static auto queue = DispatchQueue::make("com.lumora.plexServerConnection", DispatchQueue::Attributes::concurrent);
    return queue;
}
