/*
 * Keeps answers in a map for lookup and their keys in a list for age. Each map entry holds its
 * key's position in the list, so an entry can leave both without a search. Storing and removing
 * update map, list and byte count under one lock, which keeps the three in step.
 */
#include "Platform/Foundation/URLCache.h"

std::shared_ptr<URLCache> URLCache::make(size_t memoryCapacity) {
    return std::make_shared<URLCache>(memoryCapacity);
}

std::optional<std::string> URLCache::keyOf(const URLRequest& request) {
    if (!request.url) return std::nullopt;
    // An empty method counts as GET.
    if (!request.httpMethod.empty() && request.httpMethod != "GET") return std::nullopt;
    return request.url->absoluteString();
}

std::optional<CachedURLResponse> URLCache::cachedResponse(const URLRequest& request) const {
    auto key = keyOf(request);
    if (!key) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(*key);
    if (it == entries_.end()) return std::nullopt;
    return it->second.first;
}

void URLCache::storeCachedResponse(CachedURLResponse cached, const URLRequest& request) {
    auto key = keyOf(request);
    if (!key) return;
    std::lock_guard lock(mutex_);
    // The old answer leaves before the size check, so its bytes aren't counted twice, and a new
    // answer too large to keep still displaces it.
    if (auto it = entries_.find(*key); it != entries_.end()) {
        usage_ -= it->second.first.data.size();
        order_.erase(it->second.second);
        entries_.erase(it);
    }
    // An answer larger than the whole cache is not kept at all.
    if (cached.data.size() > capacity_) return;
    usage_ += cached.data.size();
    order_.push_back(*key);
    entries_.emplace(*key, std::make_pair(std::move(cached), std::prev(order_.end())));
    // With capacity 100 and answers of 60 and 30 held, storing 50 makes 140; dropping the 60
    // leaves 80 and the loop stops. The newest answer fits alone, so it survives.
    while (usage_ > capacity_ && !order_.empty()) {
        auto oldest = entries_.find(order_.front());
        usage_ -= oldest->second.first.data.size();
        entries_.erase(oldest);
        order_.pop_front();
    }
}

void URLCache::removeCachedResponse(const URLRequest& request) {
    auto key = keyOf(request);
    if (!key) return;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(*key);
    if (it == entries_.end()) return;
    usage_ -= it->second.first.data.size();
    order_.erase(it->second.second);
    entries_.erase(it);
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    order_.clear();
    usage_ = 0;
}

size_t URLCache::currentMemoryUsage() const {
    std::lock_guard lock(mutex_);
    return usage_;
}
