// The played mark the players send until the watched-state calls land (issue 90). Spoken over
// HTTP to the server at baseURL; completions run on the shared session's queue. Tokens are sent, never logged.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"

#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <nlohmann/json.hpp>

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
[[maybe_unused]] std::string onServer(const std::string& base, const std::string& path) {
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) return path;
    return base + (path.empty() || path.front() == '/' ? "" : "/") + path;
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

void MediaServerFileProvider::post(const std::string& path, const std::string& body, ErrorCompletion completion) {
    auto url = URL::string(trimmedBase(baseURL()) + path);
    if (!url) {
        if (completion) completion(NSError("MediaServerErrorDomain", -1));
        return;
    }
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout());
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

void MediaServerFileProvider::markPlayed(const std::string& itemId, ErrorCompletion completion) {
    post("/Users/" + percentEncoded(userId().value_or("")) + "/PlayedItems/" + percentEncoded(itemId), "{}",
         std::move(completion));
}
