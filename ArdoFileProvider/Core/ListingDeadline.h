#pragma once
// How long one folder listing may take as a whole (a PROPFIND answer, an FTP LIST or MLSD),
// whatever its pace. Each wait for the server is bounded by the request timeout, but a server
// that sends a line every few seconds never lets that fire, and would hold the listing (and
// the screen or scan waiting on it) for as long as it likes. Past the deadline the listing fails
// with NSURLErrorTimedOut, URLErrorDeadlineKey "listing", saying what did not end. Any thread.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>

namespace ListingDeadline {

// Ten request timeouts: ten minutes at the default 60 s. A folder of 100 000 entries (10 to
// 20 MB of listing) comes well within it over a link of 1 Mbit/s; a server sending one line a
// second would need days to reach the listings' size bounds.
inline constexpr double requestTimeouts = 10;

// The deadline of a listing whose waits are bounded by `requestTimeout` seconds.
double seconds(double requestTimeout);

// "The folder listing of <path> did not end within <seconds> s."
NSError error(const std::string& path, double seconds, const std::optional<URL>& url);

// The listing's error for a load the session ended at the task's maximumDuration, in place of
// the session's; none for any other error.
std::optional<NSError> listingError(const NSError& loadError, const std::string& path, double seconds);

} // namespace ListingDeadline
