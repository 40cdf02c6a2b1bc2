#pragma once
// Answers kept for GET requests, keyed by the request's URL. A session whose configuration
// names a cache stores every complete 200 answer to a GET in it (unless the server said
// "no-store"), and answers from it when the request's cache policy says so.
// In memory only: the least recently stored answers go first once the capacity is reached.
// Thread-safe.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/URLRequest.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct CachedURLResponse {
    HTTPURLResponse response;
    Data data;
    Date storedAt;
};

class URLCache {
public:
    static std::shared_ptr<URLCache> make(size_t memoryCapacity = 4 * 1024 * 1024);
    explicit URLCache(size_t memoryCapacity) : capacity_(memoryCapacity) {}

    std::optional<CachedURLResponse> cachedResponse(const URLRequest& request) const;
    void storeCachedResponse(CachedURLResponse cached, const URLRequest& request);
    void removeCachedResponse(const URLRequest& request);
    void removeAllCachedResponses();

    size_t memoryCapacity() const { return capacity_; }
    size_t currentMemoryUsage() const;

private:
    static std::optional<std::string> keyOf(const URLRequest& request);

    const size_t capacity_;
    mutable std::mutex mutex_;
    size_t usage_ = 0;
    std::list<std::string> order_; // oldest first
    std::unordered_map<std::string, std::pair<CachedURLResponse, std::list<std::string>::iterator>> entries_;
};
