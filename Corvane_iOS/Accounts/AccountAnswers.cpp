/*
 * Turns text from the drives' services into values: a URL's query into name-value pairs, a token
 * endpoint's body into a credential or an error text, and JSON into a log line with its token
 * fields masked. Nothing is kept between calls, so the functions can be used in any order.
 * queryItem reads through queryItems, and maskedTokens lets mask work on a copy, which leaves the
 * caller's JSON as it was.
 */
#include "Corvane_iOS/Accounts/AccountRequests.h"

#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/PercentEncoding.h"

#include <nlohmann/json.hpp>

// The readers of what the drives' services send back, apart from the requests so that they
// can be fuzzed on their own.
namespace AccountRequests {

namespace {

// A query value as a form writes it: "+" for a space, then percent escapes; text with a broken
// escape is taken as it stands.
std::string decoded(std::string_view text) {
    // Plus signs are turned into spaces before the escapes are read, so an escaped plus survives:
    // "a+b%2Bc" becomes "a b+c".
    std::string spaced(text);
    for (auto& c : spaced)
        if (c == '+') c = ' ';
    return removingPercentEncoding(spaced).value_or(spaced);
}

// Edits in place and goes down through objects and arrays. A value under one of the four names is
// replaced whole, whatever its type; the names must match in case.
void mask(nlohmann::json& value) {
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (key == "access_token" || key == "refresh_token" || key == "accessToken" ||
                key == "refreshToken")
                member = "<masked>";
            else
                mask(member);
        }
    } else if (value.is_array()) {
        for (auto& member : value)
            mask(member);
    }
}

} // namespace

std::string percentEncoded(std::string_view text, std::string_view keep) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, so the two table indexes stay within 0 to 15: byte 0xE4 gives "%E4", where
    // a negative char would index before the table.
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     keep.find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> queryItems(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> items;
    auto start = url.find('?');
    if (start == std::string::npos) return items;
    auto end = url.find('#', start);
    std::string_view query(url.data() + start + 1, (end == std::string::npos ? url.size() : end) - start - 1);
    // "x?code=a%20b&&k=1=2&flag#top" gives code "a b", k "1=2" and flag with an empty value: the
    // empty part is dropped and only the first "=" splits.
    while (!query.empty()) {
        auto amp = query.find('&');
        auto part = query.substr(0, amp);
        if (!part.empty()) {
            auto eq = part.find('=');
            items.emplace_back(decoded(part.substr(0, eq)),
                               eq == std::string_view::npos ? std::string() : decoded(part.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

// The first match wins when a name is repeated. A name without a value gives an empty string, not
// none.
std::optional<std::string> queryItem(const std::string& url, const std::string& name) {
    for (auto& [key, value] : queryItems(url))
        if (key == name) return value;
    return std::nullopt;
}

std::string maskedTokens(const nlohmann::json& value) {
    auto copy = value;
    mask(copy);
    return copy.dump();
}

OAuth2Result readTokenAnswer(int status, const std::string& body) {
    auto failure = [](std::string description) { return OAuth2Result{std::nullopt, std::move(description)}; };
    auto json = JSONSerialization::parsed(body);
    // A body that is not JSON parses to a discarded value, which is no object, so it ends here
    // even with status 200.
    if (status < 200 || status > 299 || !json.is_object() || !json.contains("access_token")) {
        std::string description = "The token endpoint answered with status " + std::to_string(status);
        if (json.is_object()) {
            auto text = [&](const char* key) {
                return json.contains(key) && json[key].is_string() ? json[key].get<std::string>()
                                                                   : std::string();
            };
            // The description goes before the code: status 400 with "invalid_grant" and the
            // description "expired" gives "... status 400: expired".
            if (auto detail = text("error_description"); !detail.empty())
                description += ": " + detail;
            else if (auto code = text("error"); !code.empty())
                description += ": " + code;
        }
        return failure(description);
    }
    if (!json["access_token"].is_string()) return failure("The token endpoint's answer has no access token");
    OAuth2Credential credential;
    credential.accessToken = json["access_token"].get<std::string>();
    if (json.contains("refresh_token") && json["refresh_token"].is_string())
        credential.refreshToken = json["refresh_token"].get<std::string>();
    if (json.contains("expires_in")) {
        const auto& expires = json["expires_in"];
        std::optional<double> seconds;
        if (expires.is_number())
            seconds = expires.get<double>();
        else if (expires.is_string()) {
            // Some services send the number as text.
            try {
                // "3600" puts the expiry one hour ahead. Text that holds no number leaves the
                // seconds unset, and the credential is still returned.
                seconds = std::stod(expires.get<std::string>());
            } catch (...) {
            }
        }
        if (seconds) credential.expireDate = Date::now() + *seconds;
    }
    return OAuth2Result{std::move(credential), {}};
}

} // namespace AccountRequests
