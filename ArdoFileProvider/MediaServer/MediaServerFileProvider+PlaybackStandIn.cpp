// The calls the launcher and the players make until the media-server calls land: item
// detail and playback information and reports (issue 89), the item reading (issue 88).
// Spoken over HTTP to the server at baseURL in the servers' documented shapes; completions
// run on the shared session's queue. Tokens are sent, never logged.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"

#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

using nlohmann::json;

namespace {

std::string percentEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

std::string trimmedBase(const std::optional<URL>& base) {
    std::string text = base ? base->absoluteString() : "";
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// A server's address for `path`: absolute ones as given, others under the server.
std::string onServer(const std::string& base, const std::string& path) {
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) return path;
    return base + (path.empty() || path.front() == '/' ? "" : "/") + path;
}

std::optional<std::string> text(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_integer()) return std::to_string(found->get<int64_t>());
    return std::nullopt;
}

std::optional<double> number(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

const json& array(const json& object, const char* key) {
    static const json empty = json::array();
    auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

int64_t ticks(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * 10'000'000.0));
}

std::optional<NSError> failure(const std::optional<HTTPURLResponse>& response, const std::optional<NSError>& error) {
    if (error) return error;
    if (!response || response->statusCode < 200 || response->statusCode > 299)
        return NSError("MediaServerErrorDomain", response ? response->statusCode : -1);
    return std::nullopt;
}

// The client's own identity and its token header, from the fields as they are now.
void setIdentity(URLRequest& request, const MediaServerFileProvider& client) {
    request.setValue(client.escapedAuthorizationHeader(), "X-Emby-Authorization");
    if (auto token = client.accessToken()) request.setValue(*token, "X-Emby-Token");
}

} // namespace

void MediaServerFileProvider::getItem(const std::string& id,
                                      std::function<void(std::optional<MediaServerItem>)> completion) {
    std::string base = trimmedBase(baseURL());
    auto url = URL::string(base + "/Users/" + percentEncoded(userId().value_or("")) + "/Items/" + percentEncoded(id));
    if (!url) return completion(std::nullopt);
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    setIdentity(request, *this);
    URLSession::shared()
        ->dataTask(request,
                   [completion, base, query = authQueryParams(), funOS = isFunOS()](
                       std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
                       if (failure(response, error) || !data) return completion(std::nullopt);
                       auto mappingURL = URL::string(base + "/");
                       if (!mappingURL) return completion(std::nullopt);
                       // Links opened without headers carry the identity as query items.
                       MediaServerEmbyContext context{*mappingURL, query, funOS};
                       completion(mediaServerItemFromEmbyJSON(json::parse(data->toString(), nullptr, false), context));
                   })
        ->resume();
}

void MediaServerFileProvider::getIntroTimestamps(
    const std::string& episodeId, std::function<void(std::optional<JellyfinIntroTimestamps>)> completion) {
    auto url = URL::string(trimmedBase(baseURL()) + "/Episode/" + percentEncoded(episodeId) + "/IntroTimestamps");
    if (!url) return completion(std::nullopt);
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    setIdentity(request, *this);
    URLSession::shared()
        ->dataTask(request,
                   [completion](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
                       if (failure(response, error) || !data) return completion(std::nullopt);
                       json answer = json::parse(data->toString(), nullptr, false);
                       if (!answer.is_object()) return completion(std::nullopt);
                       JellyfinIntroTimestamps stamps;
                       stamps.episodeId = text(answer, "EpisodeId").value_or("");
                       auto valid = answer.find("Valid");
                       stamps.valid = valid != answer.end() && valid->is_boolean() && valid->get<bool>();
                       stamps.introStart = number(answer, "IntroStart");
                       stamps.introEnd = number(answer, "IntroEnd");
                       stamps.showSkipPromptAt = number(answer, "ShowSkipPromptAt");
                       stamps.hideSkipPromptAt = number(answer, "HideSkipPromptAt");
                       completion(stamps);
                   })
        ->resume();
}

void MediaServerFileProvider::getPlaybackInfo(
    const std::string& itemId, const std::optional<std::string>& mediaSourceId,
    const std::optional<std::string>& container,
    std::function<void(std::optional<std::string>, std::optional<URL>)> completion) {
    std::string base = trimmedBase(baseURL());
    auto url = URL::string(base + "/Items/" + percentEncoded(itemId) + "/PlaybackInfo?UserId=" +
                           percentEncoded(userId().value_or("")));
    if (!url) return completion(std::nullopt, std::nullopt);
    json ask = json::object();
    if (mediaSourceId) ask["MediaSourceId"] = *mediaSourceId;
    if (container) ask["Container"] = *container;
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    request.httpMethod = "POST";
    request.httpBody = Data(ask.dump());
    request.setValue("application/json", "Content-Type");
    setIdentity(request, *this);
    URLSession::shared()
        ->dataTask(request,
                   [completion, base, mediaSourceId](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                                     std::optional<NSError> error) {
                       if (failure(response, error) || !data) return completion(std::nullopt, std::nullopt);
                       json answer = json::parse(data->toString(), nullptr, false);
                       if (!answer.is_object()) return completion(std::nullopt, std::nullopt);
                       auto session = text(answer, "PlaySessionId");
                       std::optional<URL> stream;
                       for (auto& source : array(answer, "MediaSources")) {
                           if (!source.is_object()) continue;
                           if (mediaSourceId && text(source, "Id") != mediaSourceId) continue;
                           auto path = text(source, "DirectStreamUrl");
                           if (!path) path = text(source, "TranscodingUrl");
                           if (path) stream = URL::string(onServer(base, *path));
                           break;
                       }
                       completion(session, stream);
                   })
        ->resume();
}

void MediaServerFileProvider::post(const std::string& path, const std::string& body, ErrorCompletion completion) {
    auto url = URL::string(trimmedBase(baseURL()) + path);
    if (!url) {
        if (completion) completion(NSError("MediaServerErrorDomain", -1));
        return;
    }
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    request.httpMethod = "POST";
    request.httpBody = Data(body);
    request.setValue("application/json", "Content-Type");
    setIdentity(request, *this);
    URLSession::shared()
        ->dataTask(request,
                   [completion](std::optional<Data>, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
                       if (completion) completion(failure(response, error));
                   })
        ->resume();
}

void MediaServerFileProvider::reportPlaybackStart(const std::string& itemId, const std::string& mediaSourceId,
                                                  const std::string& playSessionId, double position,
                                                  ErrorCompletion completion) {
    json body{{"ItemId", itemId},
              {"MediaSourceId", mediaSourceId},
              {"PlaySessionId", playSessionId},
              {"PositionTicks", ticks(position)}};
    post("/Sessions/Playing", body.dump(), std::move(completion));
}

void MediaServerFileProvider::reportPlaybackProgress(const std::string& itemId, const std::string& mediaSourceId,
                                                     const std::string& playSessionId, bool paused, double position,
                                                     double runTime, ErrorCompletion completion) {
    json body{{"ItemId", itemId},
              {"MediaSourceId", mediaSourceId},
              {"PlaySessionId", playSessionId},
              {"IsPaused", paused},
              {"PositionTicks", ticks(position)},
              {"RunTimeTicks", ticks(runTime)}};
    post("/Sessions/Playing/Progress", body.dump(), std::move(completion));
}

void MediaServerFileProvider::reportPlaybackStopped(const std::string& itemId, const std::string& mediaSourceId,
                                                    const std::string& playSessionId, double position,
                                                    ErrorCompletion completion) {
    json body{{"ItemId", itemId},
              {"MediaSourceId", mediaSourceId},
              {"PlaySessionId", playSessionId},
              {"PositionTicks", ticks(position)}};
    post("/Sessions/Playing/Stopped", body.dump(), std::move(completion));
}
