// The reading of play URLs, apart from the routing so that it can be tried on any URL alone.
#include "Corvane_iOS/App/Launch/AppURLRouter.h"

#include "Platform/Foundation/URLComponents.h"

// Text that does not parse gives a fixed placeholder instead of the raw string, which could still
// hold a password or token.
std::string AppURLRouter::redactedForLog(const URL& url) {
    auto components = URLComponents::string(url.absoluteString());
    if (!components) return "<unreadable url>";
    components->setUser(std::nullopt);
    components->setPassword(std::nullopt);
    components->setQuery(std::nullopt);
    components->setFragment(std::nullopt);
    return components->string();
}

std::optional<OpenWithParams> AppURLRouter::parseOpenLumoraURL(const URL& url, std::string* rejection) {
    // Returns std::nullopt so that a failing check can fill `rejection`, which may be null, and
    // leave the function in one statement.
    auto reject = [&](std::string text) {
        if (rejection) *rejection = std::move(text);
        return std::nullopt;
    };
    auto components = URLComponents::string(url.absoluteString());
    if (!components) return reject("Invalid URL: " + redactedForLog(url));
    if (components->scheme.value_or("") != "open-lumora" ||
        components->host().value_or("") != "x-callback-url" || components->path() != "/open")
        return reject("Invalid API endpoint: " + redactedForLog(url));
    auto items = components->queryItems().value_or(std::vector<URLQueryItem>{});
    OpenWithParams params;
    bool haveURL = false;
    // The first "url" item decides. If it has no value or an empty one, the loop stops with
    // haveURL still false and the request is rejected, even if a later "url" item has a value.
    for (auto& item : items) {
        if (item.name == "url" && !haveURL) {
            if (!item.value || item.value->empty()) break;
            params.urlString = *item.value;
            haveURL = true;
        }
    }
    if (!haveURL) return reject("Bad request: " + redactedForLog(url) + ", missing url parameter");
    // A repeated name keeps its last value: "sub=a&sub=b" leaves "b". An item without a value is
    // skipped, so it does not clear an earlier one.
    for (auto& item : items) {
        if (!item.value) continue;
        if (item.name == "sub")
            params.subtitleString = item.value;
        else if (item.name == "on-success")
            params.onSuccess = item.value;
        else if (item.name == "on-failed")
            params.onFailed = item.value;
    }
    if (auto refusal = params.refusal())
        return reject("Refused play request " + redactedForLog(url) + ": " + *refusal);
    return params;
}
