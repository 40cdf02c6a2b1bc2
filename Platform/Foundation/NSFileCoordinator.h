#pragma once
// Coordinated reading of a file: the accessor runs, on the calling thread, with the URL to read
// through. There are no other processes' presenters to wait for here, so the coordination is
// the check that the item can be read at all. Any thread.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <optional>

class NSFileCoordinator {
public:
    // The accessor is not run, and an error comes back, for a URL that is no file URL or names
    // nothing readable.
    std::optional<NSError> coordinateReadingItemAtURL(const URL& url, unsigned options,
                                                      const std::function<void(const URL&)>& accessor);
};
