/*
 * Computes the time limit for a folder listing and builds the error for passing it. Both error
 * functions finish in the same helper, so the marker key and the wording agree whether the error
 * is newly made or converted from a session's.
 */
#include "ArdoFileProvider/Core/ListingDeadline.h"

#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Foundation/URLError.h"

#include <cstdio>

namespace {

void describe(NSError& failure, const std::string& path, double seconds) {
    // %g drops trailing zeros, so 600.0 reads "600"; its output at default precision fits well
    // within 32 bytes.
    char text[32];
    snprintf(text, sizeof text, "%g", seconds);
    failure.userInfo[URLErrorDeadlineKey] = "listing";
    failure.userInfo[NSLocalizedDescriptionKey] = "The folder listing of " +
                                                  (path.empty() ? std::string("/") : path) +
                                                  " did not end within " + text + " s.";
}

} // namespace

namespace ListingDeadline {

double seconds(double requestTimeout) {
    return requestTimeout * requestTimeouts;
}

NSError error(const std::string& path, double seconds, const std::optional<URL>& url) {
    NSError failure = urlError(NSURLErrorTimedOut, url);
    describe(failure, path, seconds);
    return failure;
}

std::optional<NSError> listingError(const NSError& loadError, const std::string& path, double seconds) {
    if (loadError.domain != NSURLErrorDomain || loadError.code != NSURLErrorTimedOut) return std::nullopt;
    auto which = loadError.userInfo.find(URLErrorDeadlineKey);
    // An ordinary request timeout has the same domain and code, so only this marker tells a load
    // ended at its maximum duration apart.
    if (which == loadError.userInfo.end() || which->second != "maximumDuration") return std::nullopt;
    // Copying keeps the session's other user info; describe then replaces the marker and the
    // description.
    NSError failure = loadError;
    describe(failure, path, seconds);
    return failure;
}

} // namespace ListingDeadline
