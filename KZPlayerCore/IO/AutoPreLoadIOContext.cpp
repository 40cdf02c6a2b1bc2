#include "KZPlayerCore/IO/AutoPreLoadIOContext.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/Foundation/TemporaryFile.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <unistd.h>

struct AutoPreLoadIOContext::Impl {
    NetworkSource inner;
    std::optional<TemporaryFile> cacheFile;
    preload::ReadAheadBuffer loadMoreBuffer;
    bool closed = false;
};

AutoPreLoadIOContext::AutoPreLoadIOContext(URL url, OwnedAVDictionary avOptions, const AVIOInterruptCB& interrupt,
                                           int64_t cacheFileLimit)
    : url_(std::move(url)), impl_(std::make_unique<Impl>()), cacheFileLimit_(std::max<int64_t>(0, cacheFileLimit)) {
    setBufferSize(32768);
    impl_->loadMoreBuffer.reserve(minReadFileSize_);
    initializeCache();
    openInnerContext(std::move(avOptions), interrupt);
}

AutoPreLoadIOContext::~AutoPreLoadIOContext() { close(); }

void AutoPreLoadIOContext::initializeCache() {
    impl_->cacheFile = preload::openCacheFile();
}

void AutoPreLoadIOContext::openInnerContext(OwnedAVDictionary options, const AVIOInterruptCB& interrupt) {
    // The media URL itself: FFmpeg's protocols pick the scheme from it.
    impl_->inner = preload::openNetworkSource(url_.absoluteString(), std::move(options), interrupt, openError_);
    if (!impl_->inner) {
        KZLogger::trackPreload("Failed to open inner URLContext for: " + url_.absoluteString() +
                               ", error: " + std::to_string(openError_));
    }
}

bool AutoPreLoadIOContext::hasCacheFile() const { return impl_->cacheFile.has_value(); }
bool AutoPreLoadIOContext::hasNetworkSource() const { return impl_->inner != nullptr; }
uint8_t* AutoPreLoadIOContext::loadMoreBuffer() const { return impl_->loadMoreBuffer.data(); }

void AutoPreLoadIOContext::setMinReadFileSize(int64_t size) {
    if (size <= 0 || size > INT32_MAX) return;
    if (!impl_->closed && !impl_->loadMoreBuffer.reserve(size)) return;
    minReadFileSize_ = size;
}

std::shared_ptr<AutoPreLoadIOContext::CacheEntry> AutoPreLoadIOContext::lookup(int64_t position) const {
    // The exact entry if there is one, else the one starting closest below.
    auto node = cacheTree_.floor(position);
    return node && node->payload ? *node->payload : nullptr;
}

bool AutoPreLoadIOContext::addEntry(const uint8_t* buffer, int64_t size, int64_t position) {
    if (!impl_->cacheFile || size <= 0) return false;
    int64_t start = fileEnd_;
    if (start + size > cacheFileLimit_) {
        if (preload::logEnabled()) {
            preload::log("Cache file full (" + std::to_string(fileEnd_) + " bytes), not caching " +
                         std::to_string(size) + " bytes at position:" + std::to_string(position));
        }
        return false;
    }
    if (!preload::writeAll(impl_->cacheFile->fd(), buffer, size, start)) {
        // Nothing is indexed, so the next append may reuse the same space.
        preload::log("Failed to write to cache file");
        return false;
    }
    fileEnd_ = start + size;

    std::shared_ptr<CacheEntry> entry = lookup(position);
    if (entry && entry->logicalPos + entry->size == position && entry->physicalPos + entry->size == start) {
        entry->size += size;
        if (preload::logEnabled()) {
            preload::log("Merged " + std::to_string(size) + " bytes into existing entry at position:" +
                         std::to_string(position));
        }
        return true;
    }
    auto fresh = std::make_shared<CacheEntry>(CacheEntry{position, start, size});
    if (!cacheTree_.insert(position, fresh)) {
        // A range already starts here: keep whichever covers more, so every
        // fetched byte stays reachable through the index.
        if (entry && entry->logicalPos == position && entry->size < size) {
            entry->physicalPos = start;
            entry->size = size;
        }
    }
    if (preload::logEnabled()) {
        preload::log("Created new cache entry: logical:" + std::to_string(position) + " physical:" +
                     std::to_string(start) + " size:" + std::to_string(size));
    }
    return true;
}

int32_t AutoPreLoadIOContext::cacheRead(uint8_t* buffer, int32_t size, int64_t position) {
    if (impl_->cacheFile) {
        if (std::shared_ptr<CacheEntry> entry = lookup(position)) {
            int64_t offset = position - entry->logicalPos;
            if (offset < entry->size) {
                size_t want = static_cast<size_t>(std::min<int64_t>(entry->size - offset, size));
                ssize_t n = pread(impl_->cacheFile->fd(), buffer, want, entry->physicalPos + offset);
                if (n > 0) {
                    ++cacheHit_;
                    return static_cast<int32_t>(n);
                }
            }
        }
    }

    // With the size known, nothing past the end is worth a request.
    if (isTrueEOF_ && position >= end_) return AVERROR_EOF;
    ++cacheMiss_;
    if (!impl_->inner) return openError_ < 0 ? openError_ : AVERROR(EIO);
    if (position != innerPos_) {
        int64_t result = avio_seek(impl_->inner.get(), position, SEEK_SET);
        if (result < 0) {
            preload::log("Failed to perform internal seek");
            return static_cast<int32_t>(result);
        }
        preload::log("Inner URL Seeked to " + std::to_string(result));
        innerPos_ = result;
    }
    int result = avio_read(impl_->inner.get(), buffer, size);
    if (result == AVERROR_EOF && size > 0) {
        // The end before the size the server announced is a cut transfer.
        if (isTrueEOF_ && end_ > 0 && innerPos_ < end_) return AVERROR(EIO);
        isTrueEOF_ = true;
        end_ = std::max(end_, innerPos_);
    }
    if (result > 0) {
        innerPos_ += result;
        addEntry(buffer, result, position);
    }
    return result;
}

int32_t AutoPreLoadIOContext::custom_read(uint8_t* buffer, int32_t size) {
    if (!buffer || size < 1) return 0;
    if (impl_->closed) return AVERROR(EINVAL);
    int32_t n = cacheRead(buffer, size, logicalPos_);
    if (preload::logEnabled()) {
        preload::log("custom_read called with size: " + std::to_string(size) + ", logical position: " +
                     std::to_string(logicalPos_) + ", bytes read: " + std::to_string(n));
    }
    if (n > 0) logicalPos_ += n;
    setUrlPos(logicalPos_);
    // FFmpeg reads 0 as the end of the media; say so in its own terms.
    return n == 0 ? AVERROR_EOF : n;
}

int64_t AutoPreLoadIOContext::custom_seek(int64_t offset, int32_t whence) { return cacheSeek(offset, whence); }

int64_t AutoPreLoadIOContext::sizeQuery(int64_t pos) {
    if (!impl_->inner) return openError_ < 0 ? openError_ : AVERROR(EIO);
    AVIOContext* inner = impl_->inner.get();
    int64_t result = avio_seek(inner, pos, AVSEEK_SIZE);
    if (result <= 0) {
        result = avio_seek(inner, -1, SEEK_END);
        if (avio_seek(inner, innerPos_, SEEK_SET) < 0) {
            preload::log("Inner protocol failed to seekback end: " + std::to_string(result));
        }
    }
    if (result > 0) isTrueEOF_ = true;
    end_ = std::max(end_, result);
    return result;
}

int64_t AutoPreLoadIOContext::cacheSeek(int64_t pos, int32_t whence) {
    if (preload::logEnabled()) {
        preload::log("cacheSeek called with pos: " + std::to_string(pos) + ", whence: " + std::to_string(whence));
    }
    switch (whence) {
    case AVSEEK_SIZE:
        return sizeQuery(pos);
    case SEEK_CUR:
        pos += logicalPos_;
        break;
    case SEEK_END:
        if (!isTrueEOF_) {
            preload::log("Unknown seek, possible m3u8?");
            return -1;
        }
        pos += end_;
        break;
    case SEEK_SET:
        break;
    default:
        preload::log("Unknown seek, possible m3u8?");
        return -1;
    }
    if (pos < 0 || pos >= end_) {
        preload::log("Unknown seek, possible m3u8?");
        return -1;
    }
    logicalPos_ = pos;
    setUrlPos(pos);
    setLoadedSize(0);
    return pos;
}

int32_t AutoPreLoadIOContext::loadMore() {
    if (!impl_->loadMoreBuffer.data()) {
        KZLogger::error("loadMore: buffer not allocated");
        return -1;
    }
    int64_t start = urlPos();
    if (isTrueEOF_ && start >= end_) {
        preload::log("loadMore: reached EOF during preloading");
        return 0;
    }
    if (fileEnd_ >= cacheFileLimit_ || !impl_->cacheFile) {
        // Nothing new can be kept: only walk what is already cached.
        std::shared_ptr<CacheEntry> entry = lookup(start);
        if (!entry || start - entry->logicalPos >= entry->size) {
            preload::log("loadMore: cache file full, nothing to preload");
            return 0;
        }
    }
    int32_t want = static_cast<int32_t>(std::min(minReadFileSize_, impl_->loadMoreBuffer.capacity()));
    int32_t n = cacheRead(impl_->loadMoreBuffer.data(), want, start);
    if (n > 0) {
        preload::log("loadMore: preloaded " + std::to_string(n) + " bytes, urlPos: " + std::to_string(start) +
                     ", bytes read :" + std::to_string(n));
        setUrlPos(start + n);
        setLoadedSize(start + n - logicalPos_);
        return n;
    }
    if (n == AVERROR_EOF) {
        preload::log("loadMore: reached EOF during preloading");
        return 0;
    }
    if (n == 0) return 0;
    preload::log("loadMore: failed to preload data, error: " + std::to_string(n));
    return n;
}

void AutoPreLoadIOContext::close() {
    if (impl_->closed) return;
    impl_->closed = true;
    char ratio[32];
    int64_t total = cacheHit_ + cacheMiss_;
    std::snprintf(ratio, sizeof ratio, "%.1f", total > 0 ? 100.0 * static_cast<double>(cacheHit_) / total : 0.0);
    KZLogger::trackPreload("Cache Statistics - Hits: " + std::to_string(cacheHit_) + ", Misses: " +
                           std::to_string(cacheMiss_) + ", Hit Ratio: " + ratio + "%");
    cacheTree_ = CacheTree();
    impl_->cacheFile.reset();
    impl_->inner.reset();
    impl_->loadMoreBuffer.release();
}
