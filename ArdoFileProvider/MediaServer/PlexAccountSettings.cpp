/*
 * Reads the account settings from the standard user defaults at each call and caches nothing, so a
 * changed setting counts from the next call on. Two helpers turn missing or unusable values into
 * the defaults given beside each key.
 */
#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"

#include "Platform/Foundation/UserDefaults.h"

namespace PlexAccountSettings {
namespace {

// An empty text counts as not set. Trailing slashes are all removed, so a value ending in "//"
// loses both and callers can append a path that starts with "/".
std::string origin(const char* key, const char* fallback) {
    std::string value = UserDefaults::standard()->string(key).value_or("");
    if (value.empty()) value = fallback;
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

// A stored value that is not a positive number keeps the default.
double seconds(const char* key, double fallback) {
    if (!UserDefaults::standard()->object(key)) return fallback;
    double value = UserDefaults::standard()->doubleForKey(key);
    // A stored 0 or -5 gives the fallback, and so does NaN, because it fails every comparison.
    return value > 0 ? value : fallback;
}

} // namespace

std::string accountServiceOrigin() { return origin(accountServiceOriginKey, "https://plex.tv"); }
std::string signInPageOrigin() { return origin(signInPageOriginKey, "https://app.plex.tv"); }
double signInTimeLimit() { return seconds(signInTimeLimitKey, 600); }
double probeTimeout() { return seconds(probeTimeoutKey, 10); }
double httpsGracePeriod() { return seconds(httpsGracePeriodKey, 2); }
bool refusePlainHTTP() { return UserDefaults::standard()->boolForKey(refusePlainHTTPKey); }
double requestTimeout() { return seconds(requestTimeoutKey, 60); }
double openServerWait() { return seconds(openServerWaitKey, 30); }

} // namespace PlexAccountSettings
