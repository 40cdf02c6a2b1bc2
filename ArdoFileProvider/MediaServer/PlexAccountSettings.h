#pragma once
// Where the Plex account service and its sign-in page live, and the bounds of the account
// flows. Settings in the standard user defaults, read at each use, so a moved service can be
// followed without a new build and tests can point the flows at a loopback service:
// - "plexAccountServiceOrigin" (text): origin of the PIN and resource requests.
//   Default "https://plex.tv".
// - "plexSignInPageOrigin" (text): origin of the sign-in page. Default "https://app.plex.tv".
// - "plexSignInTimeLimit" (seconds): a PIN nobody links ends the sign-in after this long.
//   Default 600.
// - "plexProbeTimeout" (seconds): the bound of one address probe. Default 10.
// - "plexHTTPSGracePeriod" (seconds): how long a plain-http winner waits for an https address
//   of the same server still being tried. Default 2.
// - "plexRefusePlainHTTP" (Boolean): never choose a plain-http address. Default false.
// - "plexRequestTimeout" (seconds): the bound of each server request. Default 60.
// - "plexOpenServerWait" (seconds): how long opening a saved server waits for an address.
//   Default 30.
// Any thread.

#include <string>

namespace PlexAccountSettings {

inline constexpr const char* accountServiceOriginKey = "plexAccountServiceOrigin";
inline constexpr const char* signInPageOriginKey = "plexSignInPageOrigin";
inline constexpr const char* signInTimeLimitKey = "plexSignInTimeLimit";
inline constexpr const char* probeTimeoutKey = "plexProbeTimeout";
inline constexpr const char* httpsGracePeriodKey = "plexHTTPSGracePeriod";
inline constexpr const char* refusePlainHTTPKey = "plexRefusePlainHTTP";
inline constexpr const char* requestTimeoutKey = "plexRequestTimeout";
inline constexpr const char* openServerWaitKey = "plexOpenServerWait";

// Both without a trailing "/".
std::string accountServiceOrigin();
std::string signInPageOrigin();
double signInTimeLimit();
double probeTimeout();
double httpsGracePeriod();
bool refusePlainHTTP();
double requestTimeout();
double openServerWait();

} // namespace PlexAccountSettings
