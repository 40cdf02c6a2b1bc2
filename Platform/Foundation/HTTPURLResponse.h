#pragma once
// The final response of an HTTP load (after redirects): a plain value.

#include "Platform/Foundation/HTTPHeaderFields.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <optional>
#include <string>

struct HTTPURLResponse {
    HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headerFields = {})
        : url(std::move(url)), statusCode(statusCode), allHeaderFields(std::move(headerFields)) {}

    URL url;
    int statusCode = 0;
    HTTPHeaderFields allHeaderFields;

    std::optional<std::string> value(std::string_view forHTTPHeaderField) const {
        return headerValue(allHeaderFields, forHTTPHeaderField);
    }

    // Content-Length, or -1 when the server gave none (or not a number).
    int64_t expectedContentLength() const;
    // The media type of Content-Type, lower-cased, without parameters.
    std::optional<std::string> mimeType() const;
    // The charset parameter of Content-Type, lower-cased, unquoted.
    std::optional<std::string> textEncodingName() const;
    // The file name the server suggests: Content-Disposition's filename*
    // (RFC 5987, decoded) or filename, else the URL's last path component.
    // Returned as the server sent it: it may hold "/", ".." or be hidden;
    // callers that make a path of it must sanitise it.
    std::optional<std::string> suggestedFilename() const;

    // "not found" for 404 and so on: the reason text for a status code.
    static std::string localizedString(int forStatusCode);
};
