#pragma once
// The IO object through which the player core reads remote media by default.
// The media is split into clusters aligned to the cluster size; every
// network read for the demuxer fetches a whole cluster. The read itself
// returns once its own bytes have arrived: a worker thread fetches the rest
// of the cluster behind it (from the read's position to the cluster's end,
// then its start, or first wherever a later read waits), and the cluster
// joins the cache when it is whole. A read elsewhere stops that worker; what it
// had fetched around the last read stays in the memory tier. The owner's
// interrupt callback is called from that worker only while a read waits for
// it: a fetch ahead of the reader that meets a stalled server holds up
// nothing (a close breaks it off). Fetched clusters stay
// in a memory cache of a fixed number of clusters and, when enabled, in a
// disk cache (one file of `maxSize` MiB, split into cluster slots); both
// replace the least recently used cluster first. loadMore() reads ahead into
// the disk cache only; loadMoreInBackground() takes that step on a worker
// thread, so the reader goes on serving what is cached meanwhile (a read that
// needs the network breaks the step off and keeps what it had fetched).
//
// A reader going on into the next cluster finds it already arriving: while
// it reads a cluster, the same worker fetches the following one into a
// spare cluster buffer, which takes its memory slot (evicting the least
// recently used cluster then) when the reader gets there.
//
// Memory use is bounded by the memory clusters (fetches land in them
// directly; without a memory tier, one cluster buffer for reads of less
// than a cluster, a larger read taking its cluster in its own buffer), the
// spare cluster of the one fetched ahead, plus the read-ahead buffer. Runs on the player item's queue, one call at a
// time; loadedSize() and urlPos() may be read from any thread. close()
// releases everything and destruction closes too; the memory clusters go to
// a process-wide store that the next context takes them from, bounded to one
// default memory tier and given back a few seconds after the last context
// closed.

#include "KZPlayerCore/IO/AbstractAVIO.h"
#include "KZPlayerCore/IO/PreLoadProtocol.h"
#include "KZPlayerCore/IO/PreloadSupport.h"
#include "Platform/Foundation/URL.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct AVIOContext;
struct AVIOInterruptCB;

class LimitPreLoadIOContext : public AbstractAVIO, public PreLoadProtocol {
public:
    // Counters of one cache tier.
    struct CacheStatistics {
        int64_t clusterSize = 0;
        int64_t maxClusters = 0;
        int64_t clusters = 0;  // slots in use (valid or not)
        int64_t cacheHits = 0;
        int64_t cacheMisses = 0;  // store requests
        int64_t accessCounter = 0;
        int64_t fetchedAhead = 0;  // clusters the reader found fetched ahead of it
    };

    // Opens the network source at once; never fails. Without a source every
    // network read fails with the open's error. `avOptions` is consumed.
    // maxSize: disk cache in MiB; cacheSizeMB: memory cache in MiB;
    // clusterSizeKB: cluster size in KiB. A tier too small for one cluster is
    // left out.
    LimitPreLoadIOContext(URL url, OwnedAVDictionary avOptions, int64_t maxSize, int64_t cacheSizeMB,
                          int64_t clusterSizeKB, bool enableDiskCache, const AVIOInterruptCB& interrupt);
    ~LimitPreLoadIOContext() override;

    int32_t custom_read(uint8_t* buffer, int32_t size) override;
    int64_t custom_seek(int64_t offset, int32_t whence) override;
    void close() override;
    bool isSeekable() const override { return !streamed_; }

    int64_t minReadFileSize() const override { return minReadFileSize_; }
    void setMinReadFileSize(int64_t size) override;
    int64_t loadedSize() const override { return loadedSize_.load(std::memory_order_relaxed); }
    int64_t urlPos() const override { return urlPos_.load(std::memory_order_relaxed); }
    uint8_t* loadMoreBuffer() const override;
    int32_t loadMore() override;
    int32_t loadMoreInBackground(std::function<void()> ended) override;
    // Counted across the requests that follow one another without an idle spell (a fetch
    // broken off for a read elsewhere, the cluster after the reader's): the server's silence
    // began where its bytes stopped, whichever request was waiting for them.
    std::optional<double> networkSilence() const override;

    // `size` bytes of the media at `position` into `buffer`, straight from
    // the network source; waits for all of them, the end or an error.
    int32_t readFromNetwork(int64_t position, int32_t size, uint8_t* buffer);
    // Waits until the cluster being fetched behind the last read is whole (it
    // then joins the cache) or its fetch failed.
    void waitForFill();

    const URL& url() const { return url_; }
    int64_t cacheSizeMB() const { return cacheSizeMB_; }
    int64_t clusterSizeKB() const { return clusterSizeKB_; }
    int64_t maxFileSize() const { return maxFileSize_; }
    bool enableDiskCache() const { return enableDiskCache_; }
    int64_t logicalPos() const { return logicalPos_; }
    int64_t end() const { return end_; }
    bool isTrueEOF() const { return isTrueEOF_; }
    // The FFmpeg error of opening the network source; 0 when it is open.
    int openError() const { return openError_; }
    bool hasNetworkSource() const;
    bool hasDiskCache() const;

    CacheStatistics memoryCacheStatistics() const;
    // Bytes of cluster memory kept for the next context now.
    static size_t keptClusterBytes();
    // Bytes of cluster memory that open contexts hold now, across the process.
    static size_t clusterBytesInUse();
    // Bytes of this context's own buffers now: its clusters (memory tier, the one fetched
    // ahead, the spare), the cluster buffer of small reads and the read-ahead buffer.
    size_t memoryInUse() const;
    std::optional<CacheStatistics> diskCacheStatistics() const;

private:
    struct Impl;
    struct Fill;
    struct ReadAhead;
    // The next read-ahead step: where it fetches, and how much. `ready` is false when there is
    // nothing to fetch (`answer` says why).
    struct Step {
        bool ready = false;
        int32_t answer = 0;
        int64_t start = 0;    // the cluster
        int64_t fetchAt = 0;  // a slot holding the cluster's first part grows from its end
        int32_t want = 0;
        bool extending = false;
    };
    Step planStep();
    // Stores what a step fetched in the disk tier; answers as loadMore() does.
    int32_t commitStep(const Step& step, int32_t fetched);
    void runReadAhead(ReadAhead& step);
    // A step that ended is committed; one under way goes on.
    void settleReadAhead();
    // Breaks off the step under way, committing what it had fetched.
    void stopReadAhead();
    // Tells the owner that the fetch on the worker ended (called on that worker).
    void notifyFetchEnded();
    // A request of the network source begins (on the owner's queue): after an idle spell the
    // silence counts from now.
    void beginRequest();
    // On the thread that runs the source's calls: notes what the source delivered.
    static void noteProgress(Impl& impl);
    // On the fill's worker, amid a network call: the bytes that call has brought so far reach a
    // read waiting for them.
    static void publishArrived(Impl& impl);
    static int interrupted(void* impl);
    int32_t readFromFill(uint8_t* buffer, int32_t size);
    // The byte at `position` is at hand without the network (a tier, or the cluster arriving).
    bool holds(int64_t position);
    // `held`: the part of the cluster the slot already holds, [from, to).
    void startFill(int64_t start, size_t slot, int32_t size, std::pair<int64_t, int64_t> held);
    // The size just became known: the fetch under way learns it.
    void tellFillTheSize();
    // Hands the fill the next cluster to fetch once its own is whole (a sequential reader).
    void planAhead();
    // The reader reached the cluster fetched ahead: it takes its memory slot.
    void promoteAhead();
    // Fetches one cluster on the worker; answers the cluster it goes on to, if any.
    Fill* runFill(Fill& fill, int64_t& step);
    // A finished fetch behind the reader joins the cache; a running one goes on.
    void settleFill();
    // Stops the fetch behind the reader, keeping what it had from the cluster's start.
    void stopFill();
    // Ends the fetch ahead of the reader and waits for the worker; `stopCurrent` breaks off
    // the cluster behind the reader too (else it is fetched whole first).
    void endFills(bool stopCurrent);
    void joinFillWorker();
    void keepFill(Fill& fill);
    void openInnerContext(OwnedAVDictionary options, const AVIOInterruptCB& interrupt);
    // Moves the source to `position` (avio_seek). Where the server ignores the range (a server
    // that says it takes ranges is believed until it answers one with the whole body), a
    // position ahead is reached by reading on and one behind by reading the body again from
    // its start (only with a length), and the source counts as streamed from then on.
    int64_t seekSource(AVIOContext* inner, int64_t position);
    // avio_read on the source, on the thread that runs its calls. A body cut short of the length
    // its answer gave is asked for again from where it broke off (backing off between tries,
    // until the owner's interrupt); a server that refuses the connection, or answers that it
    // will not serve the media, ends the read at once with that error.
    int readSource(uint8_t* buffer, int size);
    // Opens the source again at `position` in place of the broken one: 0, or the FFmpeg error.
    int reopenSource(int64_t position);
    void initializeDiskCache();
    int64_t clusterStart(int64_t position) const;
    void setUrlPos(int64_t value) { urlPos_.store(value, std::memory_order_relaxed); }
    void setLoadedSize(int64_t value) { loadedSize_.store(value, std::memory_order_relaxed); }

    URL url_;
    int64_t cacheSizeMB_;
    int64_t clusterSizeKB_;
    int64_t clusterSize_;
    std::unique_ptr<Impl> impl_;
    int64_t logicalPos_ = 0;
    int64_t innerPos_ = 0;
    int64_t end_ = 0;
    bool isTrueEOF_ = false;
    std::atomic<int64_t> loadedSize_{0};
    std::atomic<int64_t> urlPos_{0};
    int64_t minReadFileSize_ = 2 * 1024 * 1024;
    int64_t maxFileSize_;
    bool enableDiskCache_;
    int openError_ = 0;
    int64_t headSize_ = -1;  // the size the source's open said; -1: not told
    // The server answered without ranges (chunked, or Range ignored): nothing before the
    // source's position can be fetched again. Written by the thread that owns the source.
    std::atomic<bool> streamed_{false};
    bool closed_ = false;
};
