#pragma once
// The resolver of the app's own hosts (the metadata proxy and the image mirror), for now its
// address cache alone: host name -> the address text of its latest answer. Empty until a
// resolver pass writes it; every reader then falls back to the host name. One instance for the
// program's life; any thread.

#include "Corvane_iOS/App/Foundation/ThreadSafeDictionary.h"

#include <atomic>
#include <memory>
#include <string>

class DNSResolver {
public:
    static DNSResolver& shared();

    // Guarded by its own concurrent queue "safe_dict": reads are synchronous, writes barriers.
    const std::shared_ptr<ThreadSafeDictionary<std::string, std::string>> resolvedCached =
        ThreadSafeDictionary<std::string, std::string>::make("safe_dict");
    // True while TMDB images load too slowly from their own host and go to the mirror. Nothing
    // sets it yet but tests: the image speed test will.
    std::atomic<bool> isTmdbImageAccessSlow{false};

private:
    DNSResolver() = default;
};
