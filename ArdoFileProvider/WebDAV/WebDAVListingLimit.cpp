/*
 * Works out the size and time bounds of a listing and turns a load error caused by one of them
 * into an error that tells the caller which bound was hit. The caller fixes both bounds before the
 * load and passes the same values back when it fails, so the text matches what was in force. For
 * errors with another cause the result is none, and the caller keeps the original.
 */
#include "ArdoFileProvider/WebDAV/WebDAVListingLimit.h"

#include "ArdoFileProvider/Core/ListingDeadline.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/UserDefaults.h"

namespace WebDAVListingLimit {

int64_t maximumListingBytes() {
    auto defaults = UserDefaults::standard();
    if (!defaults->object(maximumListingBytesKey)) return defaultMaximumListingBytes;
    int64_t value = defaults->integer(maximumListingBytesKey);
    // Zero or a negative number falls back to the default, so the setting can't switch the bound
    // off.
    return value > 0 ? value : defaultMaximumListingBytes;
}

std::optional<NSError> listingError(const NSError& loadError, int64_t limit, int64_t sessionLimit,
                                    const std::string& path) {
    // With a listing limit of 200 and a session limit of 100, the session's bound is the one that
    // was hit, so the error is not the listing's.
    if (loadError.domain != NSURLErrorDomain || loadError.code != NSURLErrorDataLengthExceedsMaximum ||
        limit > sessionLimit)
        return std::nullopt;
    auto which = loadError.userInfo.find(URLErrorLimitKey);
    // The session's own, smaller bound or its bound on decompression stays as it is.
    if (which == loadError.userInfo.end() || which->second != "maximumBufferedBodyBytes") return std::nullopt;
    // Working on a copy keeps the domain and code, so checks for
    // NSURLErrorDataLengthExceedsMaximum still match.
    NSError error = loadError;
    error.userInfo[URLErrorLimitKey] = maximumListingBytesKey;
    error.userInfo[NSLocalizedDescriptionKey] = "The listing of " + path + " is larger than " +
                                                maximumListingBytesKey + " (" + std::to_string(limit) +
                                                " bytes).";
    return error;
}

double listingDeadline(const URLSessionConfiguration& configuration, const URLRequest& request) {
    // A request still at the default interval counts as having no timeout of its own, and the
    // session's applies.
    const double requestTimeout = request.timeoutInterval != URLRequest::defaultTimeoutInterval
                                      ? request.timeoutInterval
                                      : configuration.timeoutIntervalForRequest;
    return ListingDeadline::seconds(requestTimeout);
}

std::optional<NSError> listingFailure(const NSError& loadError, int64_t limit, int64_t sessionLimit,
                                      double deadline, const std::string& path) {
    if (auto late = ListingDeadline::listingError(loadError, path, deadline)) return late;
    return listingError(loadError, limit, sessionLimit, path);
}

} // namespace WebDAVListingLimit
