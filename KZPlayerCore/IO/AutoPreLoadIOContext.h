#pragma once
// The IO object that reads remote media through a cache file. Every byte
// fetched from the network is appended to a nameless file in the app's
// cache folder, and an index keyed by media position says where each
// fetched range lies in it. Reads and seeks are served from the file when
// the range is there, else from the network; loadMore() fetches ahead of the
// read position in 32 MiB steps.
//
// The file is capped at `cacheFileLimit` bytes. At the cap nothing more is
// cached: reads still get their bytes from the network (uncached), ranges
// already cached keep being served, and loadMore() answers 0 (nothing to do)
// where the next step would need the network.
//
// Runs on the player item's queue, one call at a time; loadedSize() and
// urlPos() may be read from any thread. close() releases everything and
// destruction closes too.

#include "KZPlayerCore/IO/AVLTree.h"
#include "KZPlayerCore/IO/AbstractAVIO.h"
#include "KZPlayerCore/IO/PreLoadProtocol.h"
#include "KZPlayerCore/IO/PreloadSupport.h"
#include "Platform/Foundation/URL.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct AVIOInterruptCB;

class AutoPreLoadIOContext : public AbstractAVIO, public PreLoadProtocol {
public:
    // One cached range: `size` bytes of the media from `logicalPos`, stored
    // in the cache file from `physicalPos`. Bytes never move once written.
    struct CacheEntry {
        int64_t logicalPos = 0;
        int64_t physicalPos = 0;
        int64_t size = 0;
        bool operator==(const CacheEntry&) const = default;
    };
    using CacheTree = AVLTree<int64_t, std::shared_ptr<CacheEntry>>;

    static constexpr int64_t defaultCacheFileLimit = int64_t{2048} * 1024 * 1024;

    // Opens the cache file and the network source at once; never fails (see
    // hasCacheFile() and openError()). `avOptions` is consumed.
    AutoPreLoadIOContext(URL url, OwnedAVDictionary avOptions, const AVIOInterruptCB& interrupt,
                         int64_t cacheFileLimit = defaultCacheFileLimit);
    ~AutoPreLoadIOContext() override;

    int32_t custom_read(uint8_t* buffer, int32_t size) override;
    int64_t custom_seek(int64_t offset, int32_t whence) override;
    void close() override;

    int64_t minReadFileSize() const override { return minReadFileSize_; }
    void setMinReadFileSize(int64_t size) override;
    int64_t loadedSize() const override { return loadedSize_.load(std::memory_order_relaxed); }
    int64_t urlPos() const override { return urlPos_.load(std::memory_order_relaxed); }
    uint8_t* loadMoreBuffer() const override;
    int32_t loadMore() override;

    // Appends fetched bytes to the cache file and indexes them at `position`.
    // False when nothing was cached (no file, the cap, a failed write).
    bool addEntry(const uint8_t* buffer, int64_t size, int64_t position);
    // Up to `size` bytes at `position`: from the file when cached (never
    // past the end of one cached range), else from the network.
    int32_t cacheRead(uint8_t* buffer, int32_t size, int64_t position);
    int64_t cacheSeek(int64_t pos, int32_t whence);

    const URL& url() const { return url_; }
    int64_t logicalPos() const { return logicalPos_; }
    int64_t end() const { return end_; }
    bool isTrueEOF() const { return isTrueEOF_; }
    int64_t cacheHit() const { return cacheHit_; }
    int64_t cacheMiss() const { return cacheMiss_; }
    // Bytes written to the cache file so far.
    int64_t cachedBytes() const { return fileEnd_; }
    int64_t cacheFileLimit() const { return cacheFileLimit_; }
    const CacheTree& cacheTree() const { return cacheTree_; }
    bool hasCacheFile() const;
    bool hasNetworkSource() const;
    int openError() const { return openError_; }

private:
    struct Impl;
    void initializeCache();
    void openInnerContext(OwnedAVDictionary options, const AVIOInterruptCB& interrupt);
    std::shared_ptr<CacheEntry> lookup(int64_t position) const;
    int64_t sizeQuery(int64_t pos);
    void setUrlPos(int64_t value) { urlPos_.store(value, std::memory_order_relaxed); }
    void setLoadedSize(int64_t value) { loadedSize_.store(value, std::memory_order_relaxed); }

    URL url_;
    std::unique_ptr<Impl> impl_;
    CacheTree cacheTree_;
    int64_t logicalPos_ = 0;
    int64_t innerPos_ = 0;
    int64_t fileEnd_ = 0;
    int64_t end_ = 0;
    bool isTrueEOF_ = false;
    int64_t cacheHit_ = 0;
    int64_t cacheMiss_ = 0;
    std::atomic<int64_t> loadedSize_{0};
    std::atomic<int64_t> urlPos_{0};
    int64_t minReadFileSize_ = 32 * 1024 * 1024;
    int64_t cacheFileLimit_;
    int openError_ = 0;
};
