#include "Corvane_iOS/PlayLauncher/MediaServerClientStandIns.h"

#include "Corvane_iOS/Accounts/SharedUtils.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

using nlohmann::json;
using MediaServerJSON::number;
using MediaServerJSON::objectList;
using MediaServerJSON::text;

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

// The item readers' base: the server address with one trailing "/".
std::optional<URL> mappingBase(const std::string& trimmed) {
    return URL::string(trimmed + "/");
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

} // namespace

// ---- Emby, Jellyfin, fnOS ------------------------------------------------------------------

std::string MediaServerFileProvider::escapedAuthorizationHeader(const std::optional<std::string>& token) {
    auto quoted = [](const std::string& value) {
        std::string out;
        for (char c : value) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\r' || c == '\n') continue;
            out += c;
        }
        return out;
    };
    std::string header = "MediaBrowser Client=\"Lumora\", Device=\"Linux\", DeviceId=\"" +
                         quoted(SharedUtils::deviceIdentifier().value_or("")) + "\", Version=\"" +
                         quoted(SharedUtils::appVersion()) + "\"";
    if (token && !token->empty()) header += ", Token=\"" + quoted(*token) + "\"";
    return header;
}

void MediaServerFileProvider::getItem(const std::string& id,
                                      std::function<void(std::optional<MediaServerItem>)> completion) {
    std::string base = trimmedBase(baseURL);
    auto url = URL::string(base + "/Users/" + percentEncoded(userId.value_or("")) + "/Items/" + percentEncoded(id));
    if (!url) return completion(std::nullopt);
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    request.setValue(escapedAuthorizationHeader(accessToken), "X-Emby-Authorization");
    URLSession::shared()
        ->dataTask(request,
                   [completion, base, token = accessToken](std::optional<Data> data,
                                                           std::optional<HTTPURLResponse> response,
                                                           std::optional<NSError> error) {
                       if (failure(response, error) || !data) return completion(std::nullopt);
                       auto object = json::parse(data->toString(), nullptr, false);
                       auto mappingURL = mappingBase(base);
                       if (!mappingURL) return completion(std::nullopt);
                       // Links opened without headers carry the token as the servers accept it.
                       MediaServerEmbyContext context{*mappingURL, {}, false};
                       if (token && !token->empty()) context.authQueryParams = {{"X-Emby-Token", *token}, {"api_key", *token}};
                       completion(mediaServerItemFromEmbyJSON(object, context));
                   })
        ->resume();
}

void MediaServerFileProvider::getIntroTimestamps(
    const std::string& episodeId, std::function<void(std::optional<JellyfinIntroTimestamps>)> completion) {
    auto url = URL::string(trimmedBase(baseURL) + "/Episode/" + percentEncoded(episodeId) + "/IntroTimestamps");
    if (!url) return completion(std::nullopt);
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    request.setValue(escapedAuthorizationHeader(accessToken), "X-Emby-Authorization");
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
    std::string base = trimmedBase(baseURL);
    auto url = URL::string(base + "/Items/" + percentEncoded(itemId) + "/PlaybackInfo?UserId=" +
                           percentEncoded(userId.value_or("")));
    if (!url) return completion(std::nullopt, std::nullopt);
    json ask = json::object();
    if (mediaSourceId) ask["MediaSourceId"] = *mediaSourceId;
    if (container) ask["Container"] = *container;
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    request.httpMethod = "POST";
    request.httpBody = Data(ask.dump());
    request.setValue("application/json", "Content-Type");
    request.setValue(escapedAuthorizationHeader(accessToken), "X-Emby-Authorization");
    URLSession::shared()
        ->dataTask(request,
                   [completion, base, mediaSourceId](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                                     std::optional<NSError> error) {
                       if (failure(response, error) || !data) return completion(std::nullopt, std::nullopt);
                       json answer = json::parse(data->toString(), nullptr, false);
                       if (!answer.is_object()) return completion(std::nullopt, std::nullopt);
                       auto session = text(answer, "PlaySessionId");
                       std::optional<URL> stream;
                       for (const json* entry : objectList(answer, "MediaSources")) {
                           const json& source = *entry;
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
    auto url = URL::string(trimmedBase(baseURL) + path);
    if (!url) {
        if (completion) completion(NSError("MediaServerErrorDomain", -1));
        return;
    }
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    request.httpMethod = "POST";
    request.httpBody = Data(body);
    request.setValue("application/json", "Content-Type");
    request.setValue(escapedAuthorizationHeader(accessToken), "X-Emby-Authorization");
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

void MediaServerFileProvider::markPlayed(const std::string& itemId, ErrorCompletion completion) {
    post("/Users/" + percentEncoded(userId.value_or("")) + "/PlayedItems/" + percentEncoded(itemId), "{}",
         std::move(completion));
}
