#pragma once
// How the write calls and the queries of the media-server client judge one exchange.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"

#include <optional>
#include <string>

// The transport error, or the "http error" for a status of 300 or more: a refused action is
// never reported as done.
inline std::optional<NSError> mediaServerCallError(const std::optional<HTTPURLResponse>& response,
                                                   const std::optional<NSError>& error) {
    if (error) return error;
    if (!response) return urlError(NSURLErrorBadServerResponse, std::nullopt);
    if (response->statusCode >= 300) return MediaServerFileProvider::httpStatusError(response->statusCode);
    return std::nullopt;
}

// The error to give with an answer that could not be read: the exchange's own, else a bad answer.
inline NSError mediaServerUnreadableAnswer(const std::optional<HTTPURLResponse>& response,
                                           const std::optional<NSError>& error) {
    if (auto failed = mediaServerCallError(response, error)) return *failed;
    return urlError(NSURLErrorBadServerResponse, std::nullopt);
}

// An item id as one path segment; none for an empty id, "." and "..".
inline std::optional<std::string> mediaServerIdSegment(const std::string& id) {
    if (id.empty()) return std::nullopt;
    return MediaServerFileProvider::pathSegment(id);
}
