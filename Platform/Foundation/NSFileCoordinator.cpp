/*
 * Checks that a file URL names something the process can read, then runs the accessor with that
 * same URL before returning; no lock is taken.
 */
#include "Platform/Foundation/NSFileCoordinator.h"

#include "Platform/Foundation/CocoaError.h"

#include <unistd.h>

std::optional<NSError> NSFileCoordinator::coordinateReadingItemAtURL(const URL& url, unsigned,
                                                                     const std::function<void(const URL&)>& accessor) {
    if (!url.isFileURL() || ::access(url.path().c_str(), R_OK) != 0)
        return NSError("NSCocoaErrorDomain", NSFileReadNoSuchFileError,
                       {{"NSLocalizedDescription", "The file could not be read."}});
    // An empty accessor still counts as success.
    if (accessor) accessor(url);
    return std::nullopt;
}
