#pragma once
// How large a folder's PROPFIND answer may be. The whole answer is held and read as one XML
// tree, which takes several times its size in memory, so a server that answers without end
// (or with a few gigabytes) must be stopped. A setting in the standard user defaults:
// - "webDavMaximumListingBytes" (integer): the most bytes of one listing answer, after any
//   decompression. Default 128 MiB, some 400 000 entries of an nginx or Apache listing.
// A listing past it fails with NSURLErrorDataLengthExceedsMaximum whose description and
// URLErrorLimitKey name the setting. Any thread.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSessionConfiguration.h"

#include <cstdint>
#include <optional>
#include <string>

namespace WebDAVListingLimit {

inline constexpr const char* maximumListingBytesKey = "webDavMaximumListingBytes";
inline constexpr int64_t defaultMaximumListingBytes = int64_t(128) << 20;

// The setting, or the default when it is absent or not a positive number.
int64_t maximumListingBytes();

// The listing's error for a load that stopped at `limit` bytes, in place of the session's; none
// for any other error, and when the session's own bound (`sessionLimit`) was the smaller one.
std::optional<NSError> listingError(const NSError& loadError, int64_t limit, int64_t sessionLimit,
                                    const std::string& path);

// The most one listing's load may take as a whole (ListingDeadline), from the request timeout
// it runs with; set as the task's maximumDuration.
double listingDeadline(const URLSessionConfiguration& configuration, const URLRequest& request);

// The listing's error for a load the session ended at that deadline, or for one stopped at
// `limit` bytes (listingError); none for any other error.
std::optional<NSError> listingFailure(const NSError& loadError, int64_t limit, int64_t sessionLimit,
                                      double deadline, const std::string& path);

} // namespace WebDAVListingLimit
