#pragma once
// Stand-in until the metadata scraper's DNSResolver lands: the two members that image URLs read
// of it. Nothing sets them outside tests yet, so images load from the TMDB image host.

#include "Corvane_iOS/App/Foundation/ThreadSafeDictionary.h"

#include <atomic>
#include <memory>
#include <string>

struct DNSResolverStandIn {
    static DNSResolverStandIn& shared() {
        static DNSResolverStandIn instance;
        return instance;
    }
    // True while the image-speed test finds TMDB images slow to load.
    std::atomic<bool> isTmdbImageAccessSlow{false};
    // Host name to its resolved answer.
    std::shared_ptr<ThreadSafeDictionary<std::string, std::string>> resolvedCached =
        ThreadSafeDictionary<std::string, std::string>::make();
};
