/*
 * Recognises headers that carry credentials, compares the origins of two URLs, and converts
 * between header text and an ordered list of name and value pairs. Names and origins are compared
 * without regard to case.
 */
#include "Platform/Foundation/CredentialedAddress.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

} // namespace

bool CredentialedAddress::isCredentialHeader(std::string_view name) {
    std::string lower = lowercased(name);
    // Beyond the exact names, substrings match too, so "X-Auth-Token" counts.
    return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
           lower.find("token") != std::string::npos || lower.find("auth") != std::string::npos ||
           // Drives that sign requests with an app id and a secret key in headers of their own.
           lower == "appid" || lower.find("secret") != std::string::npos;
}

bool CredentialedAddress::hasCredential(const Headers& headers) {
    return std::any_of(headers.begin(), headers.end(),
                       [](const auto& field) { return isCredentialHeader(field.first); });
}

bool CredentialedAddress::sameOrigin(const URL& a, const URL& b) {
    auto port = [](const URL& url) {
        if (url.port()) return *url.port();
        return lowercased(url.scheme().value_or("")) == "https" ? 443 : 80;
    };
    return lowercased(a.scheme().value_or("")) == lowercased(b.scheme().value_or("")) &&
           lowercased(a.host().value_or("")) == lowercased(b.host().value_or("")) && port(a) == port(b);
}

CredentialedAddress::Headers CredentialedAddress::parseHeaderLines(std::string_view text) {
    Headers headers;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Accepts lines ending in LF as well as CRLF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        size_t colon = line.find(':');
        // Lines without a colon or without a name are skipped. The first colon splits, so "A: b:c"
        // gives "A" and "b:c".
        if (colon == std::string_view::npos || colon == 0) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

// Ends each field with CRLF, the last included, but adds no blank line after them.
std::string CredentialedAddress::headerLines(const Headers& headers) {
    std::string text;
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text;
}
