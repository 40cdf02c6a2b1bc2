#include "KZPlayerCore/IO/LimitPreLoadIOContext.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/CoreMedia/PageBlockCache.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/TemporaryFile.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kDefaultClusterSizeKB = 8192;
// One cluster goes through a single 32-bit read.
constexpr int64_t kMaxClusterSize = 1024 * kMiB;
// Block numbers in the log lines count 2 MiB blocks.
constexpr int64_t kLogBlock = 2 * kMiB;

std::string ratioText(int64_t hits, int64_t misses) {
    char text[32];
    double ratio = hits + misses > 0 ? 100.0 * static_cast<double>(hits) / static_cast<double>(hits + misses) : 0.0;
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

// Cluster memory in whole pages of its own, in huge pages where the kernel allows: a cluster
// is filled by one long network read, and 4 KiB first-touch faults cost more than the copy.
// Freed clusters are kept for the next context (a reopened item, the next of a play list):
// fresh pages are zeroed by the kernel as the fetch first touches them, an eighth of a fast
// link's read, and more on a loaded machine. Kept memory is bounded and given back a while
// after the last context closed.
// A kept cluster holds another file's bytes: a slot serves only what its own fetch wrote.
constexpr double kClusterIdleRelease = 5.0;
constexpr size_t kKeptClusterBytes = 192u << 20; // the player's memory tier

PageBlockCache& clusterPool() {
    static PageBlockCache& shared = PageBlockCache::make(kKeptClusterBytes, kClusterIdleRelease);
    return shared;
}

// Cluster memory that live contexts hold now (the pool's kept blocks not included).
std::atomic<size_t> gClusterBytesInUse{0};

class ClusterMemory {
public:
    static constexpr size_t kHugePage = 2 * 1024 * 1024;
    static constexpr size_t kPage = 4096;
    // From a huge page on, a length of whole huge pages: the kernel places such a mapping on a
    // huge-page boundary. A smaller cluster would waste most of one.
    explicit ClusterMemory(size_t size) : length_(roundUp(size, size >= kHugePage ? kHugePage : kPage)) {
        data_ = clusterPool().take(length_);
        if (data_ && length_ % kHugePage == 0) madvise(data_, length_, MADV_HUGEPAGE);
        if (data_) gClusterBytesInUse += length_;
    }
    ~ClusterMemory() {
        if (!data_) return;
        gClusterBytesInUse -= length_;
        clusterPool().give(length_, data_);
    }
    ClusterMemory(const ClusterMemory&) = delete;
    ClusterMemory& operator=(const ClusterMemory&) = delete;
    uint8_t* get() const { return data_; }
    size_t bytes() const { return data_ ? length_ : 0; }

private:
    static size_t roundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }
    size_t length_;
    uint8_t* data_ = nullptr;
};

struct MemCacheCluster {
    int64_t startPos = -1;
    std::unique_ptr<ClusterMemory> data;
    int64_t lastAccess = 0;
    bool valid = false;
    int64_t dataSize = 0;  // the bytes [dataFrom, dataSize) of the cluster are held
    int64_t dataFrom = 0;  // above 0 only for what a stopped fetch had around its reads
};

struct DiskCacheCluster {
    int64_t startPos = -1;
    int64_t physicalOffset = 0;
    int64_t lastAccess = 0;
    bool valid = false;
    int64_t dataSize = 0;
};

// Least recently used slot for `startPos`: the slot that already holds that
// cluster (so a cluster is never held twice), a new slot while there is
// room, the first invalid slot, else the one with the oldest access (ties
// keep the lower index).
template <class Cluster>
size_t chooseSlot(std::vector<Cluster>& clusters, int64_t maxClusters, int64_t startPos, bool& created) {
    created = false;
    for (size_t i = 0; i < clusters.size(); ++i) {
        if (clusters[i].valid && clusters[i].startPos == startPos) return i;
    }
    if (static_cast<int64_t>(clusters.size()) < maxClusters) {
        clusters.emplace_back();
        created = true;
        return clusters.size() - 1;
    }
    size_t candidate = 0;
    for (size_t i = 0; i < clusters.size(); ++i) {
        if (!clusters[i].valid) return i;
        if (clusters[i].lastAccess < clusters[candidate].lastAccess) candidate = i;
    }
    return candidate;
}

template <class Cluster>
Cluster* lookupCluster(std::vector<Cluster>& clusters, int64_t clusterSize, int64_t position) {
    int64_t start = position / clusterSize * clusterSize;
    for (auto& c : clusters) {
        if (c.valid && c.startPos == start) return &c;
    }
    return nullptr;
}

struct MemCacheManager {
    MemCacheManager(int64_t clusterSize, int64_t cacheSizeMB)
        : clusterSize(clusterSize), maxClusters(std::max<int64_t>(0, cacheSizeMB * kMiB / clusterSize)) {}

    const int64_t clusterSize;
    const int64_t maxClusters;
    std::vector<MemCacheCluster> clusters;
    int64_t accessCounter = 0;
    int64_t cacheHits = 0;
    int64_t cacheMisses = 0;
    int64_t fetchedAhead = 0;

    MemCacheCluster* lookup(int64_t position) { return lookupCluster(clusters, clusterSize, position); }
    void touch(MemCacheCluster& c) {
        c.lastAccess = ++accessCounter;
        ++cacheHits;
    }
    // The slot a fetch of the cluster at `startPos` is read straight into,
    // invalid until commit(); null without a memory tier. A replaced
    // cluster keeps its allocation: the tier never holds more than maxClusters buffers.
    MemCacheCluster* reserve(int64_t startPos) {
        if (maxClusters <= 0) return nullptr;
        bool created = false;
        MemCacheCluster& c = clusters[chooseSlot(clusters, maxClusters, startPos, created)];
        if (!c.data) c.data = std::make_unique<ClusterMemory>(static_cast<size_t>(clusterSize));
        if (!c.data->get()) return nullptr;
        c.valid = false;
        c.startPos = -1;
        c.dataSize = 0;
        c.dataFrom = 0;
        return &c;
    }
    // Takes `memory` (a cluster fetched ahead in a buffer of its own) into the slot chosen for
    // `startPos` now, invalid until commit(); `memory` gets the slot's old buffer, or none. The
    // slot is chosen when the reader reaches the cluster, so a fetch ahead evicts nothing the
    // reader used after it began.
    size_t adopt(int64_t startPos, std::unique_ptr<ClusterMemory>& memory) {
        bool created = false;
        size_t index = chooseSlot(clusters, maxClusters, startPos, created);
        MemCacheCluster& c = clusters[index];
        std::swap(c.data, memory);
        c.valid = false;
        c.startPos = -1;
        c.dataSize = 0;
        c.dataFrom = 0;
        return index;
    }
    void commit(MemCacheCluster& c, int64_t startPos, int64_t size, int64_t from = 0) {
        ++cacheMisses;
        c.startPos = startPos;
        c.dataSize = size;
        c.dataFrom = from;
        c.lastAccess = ++accessCounter;
        c.valid = true;
    }
    void release() {
        clusters.clear();
        clusters.shrink_to_fit();
    }
};

struct DiskCacheManager {
    DiskCacheManager(int64_t clusterSize, int64_t maxFileSize, int fd)
        : clusterSize(clusterSize), maxClusters(maxFileSize / clusterSize), fd(fd) {}

    const int64_t clusterSize;
    const int64_t maxClusters;
    const int fd;
    std::vector<DiskCacheCluster> clusters;
    int64_t accessCounter = 0;
    int64_t cacheHits = 0;
    int64_t cacheMisses = 0;
    int64_t nextPhysicalOffset = 0;

    DiskCacheCluster* lookup(int64_t position) { return lookupCluster(clusters, clusterSize, position); }
    void touch(DiskCacheCluster& c) {
        c.lastAccess = ++accessCounter;
        ++cacheHits;
    }
    // A slot that cannot be written in full stays invalid; its old content may be damaged.
    bool store(int64_t startPos, const uint8_t* bytes, int64_t size) {
        ++cacheMisses;
        if (size <= 0 || size > clusterSize) return false;
        bool created = false;
        DiskCacheCluster& c = clusters[chooseSlot(clusters, maxClusters, startPos, created)];
        if (created) {
            c.physicalOffset = nextPhysicalOffset;
            nextPhysicalOffset += clusterSize;
            if (nextPhysicalOffset >= maxClusters * clusterSize) nextPhysicalOffset = 0;
        }
        c.valid = false;
        c.startPos = -1;
        c.dataSize = 0;
        if (!preload::writeAll(fd, bytes, size, c.physicalOffset)) return false;
        c.startPos = startPos;
        c.dataSize = size;
        c.lastAccess = ++accessCounter;
        c.valid = true;
        return true;
    }
    // Appends to a slot that holds the start of its cluster.
    bool extend(DiskCacheCluster& c, const uint8_t* bytes, int64_t size) {
        if (size <= 0 || c.dataSize + size > clusterSize) return false;
        if (!preload::writeAll(fd, bytes, size, c.physicalOffset + c.dataSize)) return false;
        c.dataSize += size;
        c.lastAccess = ++accessCounter;
        return true;
    }
    // "Optional([ids])": the cluster numbers of all slots, ascending.
    std::string clusterList() const {
        std::vector<int64_t> ids;
        for (const auto& c : clusters) ids.push_back(c.startPos > 0 ? c.startPos / clusterSize : 0);
        std::sort(ids.begin(), ids.end());
        std::string out = "Optional([";
        for (size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
        return out + "])";
    }
};

// Bytes of a cluster that have arrived: sorted, disjoint, merged offset ranges.
class Arrived {
public:
    void add(int64_t begin, int64_t end) {
        if (end <= begin) return;
        // The first range that touches or follows [begin, end); those it reaches merge into it.
        auto it = std::find_if(ranges_.begin(), ranges_.end(), [&](const auto& r) { return r.second >= begin; });
        if (it == ranges_.end() || it->first > end) {
            ranges_.insert(it, {begin, end});
            return;
        }
        it->first = std::min(it->first, begin);
        it->second = std::max(it->second, end);
        auto next = it + 1;
        while (next != ranges_.end() && next->first <= it->second) {
            it->second = std::max(it->second, next->second);
            next = ranges_.erase(next);
        }
    }
    // Bytes held from `offset` on without a gap.
    int64_t from(int64_t offset) const {
        for (auto [b, e] : ranges_)
            if (b <= offset && offset < e) return e - offset;
        return 0;
    }
    // The first missing offset at or after `offset` below `limit`, wrapping to the start; -1 when
    // nothing below `limit` is missing.
    int64_t firstGap(int64_t offset, int64_t limit) const {
        for (int pass = 0; pass < 2; ++pass, offset = 0) {
            int64_t at = offset;
            for (auto [b, e] : ranges_)
                if (b <= at && at < e) at = e;
            if (at < limit) return at;
        }
        return -1;
    }
    // Where the hole that starts at `offset` ends (the next range, or `limit`).
    int64_t gapEnd(int64_t offset, int64_t limit) const {
        for (auto [b, e] : ranges_)
            if (b > offset) return std::min(b, limit);
        return limit;
    }
    bool complete(int64_t limit) const { return firstGap(0, limit) < 0; }
    // The range holding `offset`, else the first one; empty when nothing arrived.
    std::pair<int64_t, int64_t> around(int64_t offset) const {
        for (auto [b, e] : ranges_)
            if (b <= offset && offset < e) return {b, e};
        return ranges_.empty() ? std::pair<int64_t, int64_t>{0, 0} : ranges_.front();
    }

private:
    std::vector<std::pair<int64_t, int64_t>> ranges_;
};

}  // namespace

// Steps of the fetch behind the reader; above FFmpeg's 32 KiB buffer, so
// they are read straight into the cluster. A reader that catches up sleeps
// until the step is in: the step grows to what the link brings in a few
// milliseconds, so a fast link wakes it rarely and a slow one soon.
constexpr int64_t kFillStep = 128 * 1024;
constexpr int64_t kMaxFillStep = 2 * 1024 * 1024;
constexpr double kFillStepSeconds = 0.004;

// The cluster being fetched behind the reader. An uncached read starts it at its own
// position; the worker fetches from there to the cluster's end, then the part before it (or
// first wherever a later read waits), while the read returns once its bytes are in. The
// memory slot stays invalid until the cluster is whole and the owner's queue commits it.
// Guarded by `mutex`, except the slot's bytes: the worker writes only where nothing has
// arrived yet, the reader copies only what has.
//
// A sequential reader finds the next cluster already on its way: the owner hands the fill
// the cluster after it (`next`, fetched into a spare buffer of one cluster), and the same
// worker goes straight on to it once its own cluster is whole, without a hand-off at the edge.
struct LimitPreLoadIOContext::Fill {
    size_t slot = 0;            // in the memory tier, reserved for this cluster
    std::unique_ptr<ClusterMemory> memory;  // a cluster fetched ahead, until it takes a slot
    uint8_t* data = nullptr;    // the slot's bytes
    int64_t start = 0;          // media position of the cluster
    int64_t limit = 0;          // bytes the cluster will hold
    bool sizeKnown = false;     // a short body is then a cut transfer, not the end

    std::mutex mutex;
    std::condition_variable changed;
    Arrived arrived;
    int64_t lastRead = 0;       // where the reader last took bytes
    bool readerWaits = false;
    int64_t wanted = -1;        // the first byte a waiting read lacks; -1: none
    int64_t wantedSize = 0;
    int64_t fetchFrom = -1;     // the network call under way, [fetchFrom, fetchTo); -1: none
    int64_t fetchTo = -1;
    bool stop = false;          // the owner ends the fetch
    bool finished = false;
    int error = 0;              // why the worker stopped early
    Fill* next = nullptr;       // the cluster after this one, for the worker to go on to
    bool wentOn = false;        // the worker went on to `next`
};

// A read-ahead step under way on its own thread. The worker owns the network source and the
// read-ahead buffer until `finished`; the owner's queue commits the bytes to the disk tier.
struct LimitPreLoadIOContext::ReadAhead {
    Step step;
    uint8_t* buffer = nullptr;
    int32_t fetched = 0;  // written by the worker before `finished`
    std::atomic<bool> finished{false};
    std::thread worker;
};

namespace {
// Set on the workers: their network calls run ahead of the reader.
thread_local bool tFetchAhead = false;
}  // namespace

struct LimitPreLoadIOContext::Impl {
    NetworkSource inner;
    // Whether the source opened: a worker that connects again replaces inner while the reader's
    // thread asks, so the reader looks here rather than at the pointer.
    bool opened = false;
    AVIOInterruptCB ownerInterrupt{};
    // Breaks off the worker's network call: the fetch is stopped, or a read
    // waits for bytes elsewhere in the cluster.
    std::atomic<bool> breakOff{false};
    // A read on the owner's queue waits for the network (the fetch behind it, or its own call).
    std::atomic<bool> readerWaits{false};
    // The source's progress, for the owner's stall watch: when it last delivered
    // kLeastProgressBytes, and its byte count then (written by whichever thread runs the source's
    // calls, one at a time). `idle`: the last request ended by itself, so the next one begins a
    // new count; a request broken off for another goes on counting.
    std::atomic<double> progressAt{0};
    int64_t progressBytes = 0;
    std::atomic<bool> idle{true};
    // The fill's network call under way (on its worker): it lands at `from` in the cluster, the
    // bytes the source had buffered first, then what its byte count adds. A step is large on a
    // fast link, and a stall amid one would otherwise hold back what had come before it.
    struct Call {
        Fill* fill = nullptr;
        int64_t from = 0;
        int64_t size = 0;
        int64_t buffered = 0;
        int64_t bytesAtStart = 0;
        int64_t published = 0;
    } call;
    std::unique_ptr<Fill> fill;
    // The cluster after the fill, fetched ahead by the same worker; it takes its memory slot
    // when the reader gets there.
    std::unique_ptr<Fill> ahead;
    std::unique_ptr<ClusterMemory> spare;  // the buffer of the next cluster fetched ahead
    std::thread fillWorker;                // runs `fill`, then `ahead`
    std::unique_ptr<ReadAhead> readAhead;
    // The options the source was opened with, for opening it again after a broken connection.
    OwnedAVDictionary sourceOptions;
    bool reconnects = false;
    std::mutex endedMutex;
    std::function<void()> fetchEnded;  // under endedMutex
    std::optional<MemCacheManager> memCacheManager;
    std::optional<DiskCacheManager> diskCacheManager;
    std::optional<TemporaryFile> cacheFile;
    AvBuffer clusterBuffer;
    preload::ReadAheadBuffer loadMoreBuffer;
};

LimitPreLoadIOContext::LimitPreLoadIOContext(URL url, OwnedAVDictionary avOptions, int64_t maxSize,
                                             int64_t cacheSizeMB, int64_t clusterSizeKB, bool enableDiskCache,
                                             const AVIOInterruptCB& interrupt)
    : url_(std::move(url)),
      cacheSizeMB_(cacheSizeMB),
      clusterSizeKB_(clusterSizeKB),
      clusterSize_(clusterSizeKB * 1024),
      impl_(std::make_unique<Impl>()),
      maxFileSize_(std::max<int64_t>(0, maxSize) * kMiB),
      enableDiskCache_(enableDiskCache) {
    if (clusterSizeKB <= 0 || clusterSize_ > kMaxClusterSize) {
        KZLogger::error("Invalid cluster size " + std::to_string(clusterSizeKB) + "KB, using " +
                        std::to_string(kDefaultClusterSizeKB) + "KB");
        clusterSizeKB_ = kDefaultClusterSizeKB;
        clusterSize_ = kDefaultClusterSizeKB * 1024;
    }
    impl_->memCacheManager.emplace(clusterSize_, cacheSizeMB_);
    clusterPool().retain();
    setBufferSize(32768);
    impl_->loadMoreBuffer.reserve(minReadFileSize_);
    openInnerContext(std::move(avOptions), interrupt);
    // Nothing reads the source yet: its size as the response head gave it, answered later
    // while a fetch runs on it.
    if (impl_->inner) {
        headSize_ = avio_size(impl_->inner.get());
        streamed_ = !(impl_->inner->seekable & AVIO_SEEKABLE_NORMAL);
    }
    initializeDiskCache();
    preload::log("MemCache initialized: cache_size=" + std::to_string(cacheSizeMB_) + "MB, cluster_size=" +
                 std::to_string(clusterSizeKB_) + "KB, max_clusters=" +
                 std::to_string(impl_->memCacheManager->maxClusters));
}

LimitPreLoadIOContext::~LimitPreLoadIOContext() { close(); }

int LimitPreLoadIOContext::interrupted(void* opaque) {
    auto* impl = static_cast<Impl*>(opaque);
    // FFmpeg asks between the socket's reads, and every 0.1 s while one waits.
    noteProgress(*impl);
    publishArrived(*impl);
    if (impl->breakOff.load(std::memory_order_relaxed)) return 1;
    // Nobody waits for a fetch ahead of the reader: the owner's stall watch does not see it,
    // so a stalled server holds up none of what is cached. A close breaks it off.
    if (tFetchAhead && !impl->readerWaits.load()) return 0;
    const AVIOInterruptCB& owner = impl->ownerInterrupt;
    return owner.callback ? owner.callback(owner.opaque) : 0;
}

void LimitPreLoadIOContext::noteProgress(Impl& impl) {
    // Null while the source opens or closes.
    AVIOContext* inner = impl.inner.get();
    if (!inner) return;
    int64_t bytes = inner->bytes_read;
    if (bytes < impl.progressBytes || bytes - impl.progressBytes >= kLeastProgressBytes) {
        impl.progressBytes = bytes;
        impl.progressAt = Clock::currentTime();
    }
}

void LimitPreLoadIOContext::publishArrived(Impl& impl) {
    Impl::Call& call = impl.call;
    AVIOContext* inner = impl.inner.get();
    if (!call.fill || !inner || !impl.readerWaits.load(std::memory_order_relaxed)) return;
    // avio_read copies what the source had buffered, then reads straight on; between the
    // socket's reads, its byte count has grown by what it put after that.
    int64_t written = std::min(call.size, call.buffered + inner->bytes_read - call.bytesAtStart);
    if (written <= call.published) return;
    Fill& f = *call.fill;
    std::lock_guard lock(f.mutex);
    f.arrived.add(call.from, call.from + written);
    call.published = written;
    if (f.readerWaits) f.changed.notify_all();
}

void LimitPreLoadIOContext::beginRequest() {
    if (!impl_->opened || !impl_->idle.exchange(false)) return;
    impl_->progressBytes = impl_->inner->bytes_read;
    impl_->progressAt = Clock::currentTime();
}

std::optional<double> LimitPreLoadIOContext::networkSilence() const {
    if (!impl_->readerWaits.load()) return std::nullopt;
    return std::max(0.0, Clock::currentTime() - impl_->progressAt.load());
}

void LimitPreLoadIOContext::openInnerContext(OwnedAVDictionary options, const AVIOInterruptCB& interrupt) {
    impl_->ownerInterrupt = interrupt;
    // A broken connection is made again here rather than by FFmpeg's http reader: that one
    // goes on asking a server that refuses it, backing off, until the stall bound ends the
    // play as a timeout, while a refusal is known at once.
    // Only FFmpeg's http reader opens at an offset.
    AVDictionary* raw = options.release();
    std::string scheme = url_.scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (const AVDictionaryEntry* entry = av_dict_get(raw, "reconnect", nullptr, 0);
        entry && (scheme == "http" || scheme == "https"))
        impl_->reconnects = std::atoi(entry->value) != 0;
    if (impl_->reconnects) av_dict_set(&raw, "reconnect", "0", 0);
    AVDictionary* kept = nullptr;
    av_dict_copy(&kept, raw, 0);
    impl_->sourceOptions.reset(kept);
    options.reset(raw);
    impl_->inner = preload::openNetworkSource(url_.absoluteString(), std::move(options),
                                              AVIOInterruptCB{&LimitPreLoadIOContext::interrupted, impl_.get()},
                                              openError_);
    impl_->opened = impl_->inner != nullptr;
    if (!impl_->inner) {
        KZLogger::trackPreload("Failed to open inner URLContext for: " + url_.absoluteString() +
                               ", error: " + std::to_string(openError_));
    }
}

void LimitPreLoadIOContext::initializeDiskCache() {
    if (!enableDiskCache_) return;
    if (maxFileSize_ / clusterSize_ < 1) {
        KZLogger::trackPreload("Disk cache of " + std::to_string(maxFileSize_) +
                               " bytes holds no cluster; disk cache disabled");
        return;
    }
    impl_->cacheFile = preload::openCacheFile();
    if (!impl_->cacheFile) return;
    int fd = impl_->cacheFile->fd();
    if (ftruncate(fd, maxFileSize_) != 0) {
        KZLogger::trackPreload("Failed to pre-allocate cache file to " + std::to_string(maxFileSize_) + " bytes");
    } else {
        KZLogger::trackPreload("Pre-allocated cache file: " + std::to_string(maxFileSize_) + " bytes");
    }
    impl_->diskCacheManager.emplace(clusterSize_, maxFileSize_, fd);
    KZLogger::trackPreload("DiskCache initialized: max_size=" + std::to_string(maxFileSize_ / kMiB) +
                           "MB, cluster_size=" + std::to_string(clusterSizeKB_) +
                           "KB, max_clusters=" + std::to_string(impl_->diskCacheManager->maxClusters));
}

int64_t LimitPreLoadIOContext::clusterStart(int64_t position) const { return position / clusterSize_ * clusterSize_; }

size_t LimitPreLoadIOContext::keptClusterBytes() {
    return clusterPool().keptBytes();
}

size_t LimitPreLoadIOContext::clusterBytesInUse() {
    return gClusterBytesInUse.load();
}

size_t LimitPreLoadIOContext::memoryInUse() const {
    auto clusterBytes = [](const std::unique_ptr<ClusterMemory>& memory) {
        return memory ? memory->bytes() : 0;
    };
    size_t total = clusterBytes(impl_->spare);
    if (impl_->memCacheManager)
        for (const auto& c : impl_->memCacheManager->clusters)
            total += clusterBytes(c.data);
    if (impl_->fill) total += clusterBytes(impl_->fill->memory);
    if (impl_->ahead) total += clusterBytes(impl_->ahead->memory);
    if (impl_->clusterBuffer) total += static_cast<size_t>(clusterSize_);
    total += static_cast<size_t>(std::max<int64_t>(0, impl_->loadMoreBuffer.capacity()));
    return total;
}

bool LimitPreLoadIOContext::hasNetworkSource() const { return impl_->opened; }
bool LimitPreLoadIOContext::hasDiskCache() const { return impl_->diskCacheManager.has_value(); }

uint8_t* LimitPreLoadIOContext::loadMoreBuffer() const { return impl_->loadMoreBuffer.data(); }

void LimitPreLoadIOContext::setMinReadFileSize(int64_t size) {
    if (size <= 0 || size > INT32_MAX) return;
    // The buffer always holds one whole step, and a step under way reads into it.
    stopReadAhead();
    if (!closed_ && !impl_->loadMoreBuffer.reserve(size)) return;
    minReadFileSize_ = size;
}

LimitPreLoadIOContext::CacheStatistics LimitPreLoadIOContext::memoryCacheStatistics() const {
    const auto& m = *impl_->memCacheManager;
    return {m.clusterSize, m.maxClusters, static_cast<int64_t>(m.clusters.size()), m.cacheHits, m.cacheMisses,
            m.accessCounter, m.fetchedAhead};
}

std::optional<LimitPreLoadIOContext::CacheStatistics> LimitPreLoadIOContext::diskCacheStatistics() const {
    if (!impl_->diskCacheManager) return std::nullopt;
    const auto& d = *impl_->diskCacheManager;
    return CacheStatistics{d.clusterSize, d.maxClusters, static_cast<int64_t>(d.clusters.size()),
                           d.cacheHits, d.cacheMisses, d.accessCounter};
}

void LimitPreLoadIOContext::startFill(int64_t start, size_t slot, int32_t size, std::pair<int64_t, int64_t> held) {
    auto fill = std::make_unique<Fill>();
    fill->arrived.add(held.first, held.second);
    fill->slot = slot;
    fill->data = impl_->memCacheManager->clusters[slot].data->get();
    fill->start = start;
    fill->sizeKnown = isTrueEOF_;
    fill->limit = isTrueEOF_ ? std::min(clusterSize_, end_ - start) : clusterSize_;
    fill->wanted = logicalPos_ - start;
    fill->wantedSize = size;
    Fill* raw = fill.get();
    impl_->fill = std::move(fill);
    if (impl_->fillWorker.joinable()) impl_->fillWorker.join();
    beginRequest();
    impl_->fillWorker = std::thread([this, raw] {
        tFetchAhead = true;
        int64_t step = kFillStep;
        for (Fill* f = raw; f;) f = runFill(*f, step);
    });
}

void LimitPreLoadIOContext::tellFillTheSize() {
    Fill* f = impl_->fill.get();
    // A cluster that holds the end finds it by itself; one before it now knows that a short
    // body is a cut transfer, and that the next cluster may be fetched ahead.
    if (!f || f->start + clusterSize_ > end_) return;
    std::lock_guard lock(f->mutex);
    f->sizeKnown = true;
}

void LimitPreLoadIOContext::planAhead() {
    Fill* f = impl_->fill.get();
    if (!f || impl_->ahead || !f->sizeKnown || f->limit != clusterSize_) return;
    const int64_t next = f->start + clusterSize_;
    if (next >= end_ || impl_->memCacheManager->lookup(next)) return;
    const int64_t size = std::min(clusterSize_, end_ - next);
    if (impl_->diskCacheManager) {
        if (DiskCacheCluster* held = impl_->diskCacheManager->lookup(next); held && held->dataSize >= size) return;
    }
    {
        std::lock_guard lock(f->mutex);
        if (f->finished) return;
    }
    if (!impl_->spare) impl_->spare = std::make_unique<ClusterMemory>(static_cast<size_t>(clusterSize_));
    if (!impl_->spare->get()) return;
    auto ahead = std::make_unique<Fill>();
    ahead->memory = std::move(impl_->spare);
    ahead->data = ahead->memory->get();
    ahead->start = next;
    ahead->sizeKnown = true;
    ahead->limit = size;
    std::lock_guard lock(f->mutex);
    if (f->finished) {
        impl_->spare = std::move(ahead->memory);
        return;
    }
    f->next = ahead.get();
    impl_->ahead = std::move(ahead);
}

void LimitPreLoadIOContext::promoteAhead() {
    Fill& a = *impl_->ahead;
    MemCacheManager& mem = *impl_->memCacheManager;
    a.slot = mem.adopt(a.start, a.memory);
    ++mem.fetchedAhead;
    impl_->spare = std::move(a.memory);
    impl_->fill = std::move(impl_->ahead);
}

LimitPreLoadIOContext::Fill* LimitPreLoadIOContext::runFill(Fill& f, int64_t& step) {
    int64_t at = -1;  // where the open request delivers next, in the cluster
    std::unique_lock lock(f.mutex);
    while (!f.stop) {
        // A waiting read goes first unless the open request is about to reach it.
        int64_t from = -1, size = step;
        bool soon = at >= 0 && f.wanted >= at && f.wanted < at + kFillStep;
        if (f.wanted >= 0 && f.wanted < f.limit && f.arrived.from(f.wanted) == 0 && !soon) {
            from = f.wanted;
            size = std::max<int64_t>(1, f.wantedSize);
        } else {
            from = f.arrived.firstGap(std::max<int64_t>(at, 0), f.limit);
        }
        if (from < 0) break;  // whole
        size = std::min(size, f.arrived.gapEnd(from, f.limit) - from);
        f.fetchFrom = from;
        f.fetchTo = from + size;
        lock.unlock();

        int n = 0;
        if (f.start + from != innerPos_) {
            int64_t moved = seekSource(impl_->inner.get(), f.start + from);
            if (moved >= 0) innerPos_ = f.start + from;
            else n = static_cast<int>(moved);
        }
        if (n == 0) {
            auto began = std::chrono::steady_clock::now();
            AVIOContext* inner = impl_->inner.get();
            impl_->call = {&f, from, size, std::min<int64_t>(inner->buf_end - inner->buf_ptr, size), inner->bytes_read, 0};
            n = readSource(f.data + from, static_cast<int>(size));
            impl_->call.fill = nullptr;
            if (n > 0) innerPos_ += n;
            // Before the reader sees these bytes: their time is the server's, not the reader's.
            noteProgress(*impl_);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            if (n == size && size >= kFillStep / 2) {
                double rate = static_cast<double>(size) / std::max(seconds, 1e-6);
                step = std::clamp(static_cast<int64_t>(rate * kFillStepSeconds) / kFillStep * kFillStep, kFillStep,
                                  kMaxFillStep);
            }
        }

        lock.lock();
        f.fetchFrom = f.fetchTo = -1;
        if (n > 0) {
            f.arrived.add(from, from + n);
            at = from + n;
            if (f.readerWaits) f.changed.notify_all();
        }
        if (n == size) continue;
        if (impl_->breakOff.load(std::memory_order_relaxed)) {
            // Broken off for a read elsewhere: the request is given up, the source starts clean.
            if (f.stop) break;
            impl_->breakOff = false;
            impl_->inner->error = 0;
            impl_->inner->eof_reached = 0;
            at = -1;
            continue;
        }
        AVIOContext* inner = impl_->inner.get();
        int cause = n < 0 ? n : inner->error;
        if ((cause == 0 || cause == AVERROR_EOF) && !f.sizeKnown) {
            // Without a known size, asking once more tells the true end (nothing
            // more) from a cut transfer (an error now).
            lock.unlock();
            inner->eof_reached = 0;
            uint8_t probe = 0;
            int again = avio_read(inner, &probe, 1);
            noteProgress(*impl_);
            lock.lock();
            if (again > 0) {
                f.data[at < 0 ? from : at] = probe;  // the body went on after all
                ++innerPos_;
                if (at < 0) at = from;
                f.arrived.add(at, at + 1);
                ++at;
                f.changed.notify_all();
                continue;
            }
            // Broken off meanwhile: the loop sees it on its next call.
            if (again < 0 && impl_->breakOff.load(std::memory_order_relaxed)) continue;
            if (again < 0 && again != AVERROR_EOF) cause = again;
        }
        if (cause != 0 && cause != AVERROR_EOF) {
            f.error = cause;
        } else if (f.sizeKnown) {
            f.error = AVERROR(EIO);  // the known size says the transfer was cut
        } else {
            f.limit = std::max<int64_t>(0, n > 0 ? at : from);  // the end of the media
            at = -1;
            continue;
        }
        break;
    }
    f.finished = true;
    Fill* next = nullptr;
    if (!f.stop && f.error == 0 && f.limit == clusterSize_ && f.arrived.complete(f.limit)) next = f.next;
    f.wentOn = next != nullptr;
    if (!next && !f.stop) impl_->idle = true;
    f.changed.notify_all();
    lock.unlock();
    notifyFetchEnded();
    return next;
}

int32_t LimitPreLoadIOContext::readFromFill(uint8_t* buffer, int32_t size) {
    Fill& f = *impl_->fill;
    int64_t offset = logicalPos_ - f.start;
    std::unique_lock lock(f.mutex);
    while (true) {
        int64_t have = f.arrived.from(offset);
        int64_t need = std::min<int64_t>(size, f.limit - offset);
        if (need > 0 && (have >= need || (have > 0 && f.finished))) {
            f.wanted = -1;
            f.lastRead = offset;
            int32_t count = static_cast<int32_t>(std::min<int64_t>(have, size));
            std::memcpy(buffer, f.data + offset, static_cast<size_t>(count));
            logicalPos_ += count;
            setUrlPos(logicalPos_);
            return count;
        }
        if (f.finished) {
            if (f.error) return f.error;
            return need <= 0 ? AVERROR_EOF : AVERROR(EIO);
        }
        f.wanted = offset + have;
        f.wantedSize = need - have;
        // A call that will not bring these bytes soon is broken off.
        bool coming = f.fetchFrom >= 0 && f.wanted >= f.fetchFrom && f.wanted < f.fetchTo + kFillStep;
        if (f.fetchFrom >= 0 && !coming) impl_->breakOff = true;
        f.readerWaits = true;
        impl_->readerWaits = true;
        f.changed.wait(lock);
        impl_->readerWaits = false;
        f.readerWaits = false;
    }
}

void LimitPreLoadIOContext::joinFillWorker() {
    if (impl_->fillWorker.joinable()) impl_->fillWorker.join();
    impl_->breakOff = false;
    // The last request may have been broken off: the source starts clean.
    impl_->inner->error = 0;
    impl_->inner->eof_reached = 0;
}

void LimitPreLoadIOContext::keepFill(Fill& f) {
    MemCacheManager& mem = *impl_->memCacheManager;
    if (f.error == 0 && f.limit > 0 && f.arrived.complete(f.limit)) {
        mem.commit(mem.clusters[f.slot], f.start, f.limit);
        if (impl_->diskCacheManager) impl_->diskCacheManager->store(f.start, f.data, f.limit);
        preload::log("Network read: loaded cluster at " + std::to_string(f.start) + ", size " +
                     std::to_string(f.limit) + " bytes");
    } else {
        // Stopped or failed: the bytes around the last read stay, where a
        // demuxer comes back to (those before a stall still play). After a
        // failure the next read past them asks again with a request of its own.
        if (f.error != 0) innerPos_ = -1;
        auto [from, to] = f.arrived.around(f.lastRead);
        if (to > from) mem.commit(mem.clusters[f.slot], f.start, to, from);
    }
}

void LimitPreLoadIOContext::settleFill() {
    if (Fill* f = impl_->fill.get()) {
        bool wentOn = false;
        {
            std::lock_guard lock(f->mutex);
            if (!f->finished) return;
            wentOn = f->wentOn;
        }
        // A worker that went on is busy with the cluster ahead; else it is done.
        if (!wentOn) joinFillWorker();
        keepFill(*f);
        impl_->fill.reset();
        if (!wentOn && impl_->ahead) {
            impl_->spare = std::move(impl_->ahead->memory);
            impl_->ahead.reset();
        }
    }
    if (impl_->ahead && clusterStart(logicalPos_) == impl_->ahead->start) promoteAhead();
}

void LimitPreLoadIOContext::endFills(bool stopCurrent) {
    Fill* f = impl_->fill.get();
    Fill* a = impl_->ahead.get();
    if (!f && !a) return;
    // Without a fill, an ahead left is the one its worker went on to.
    bool aheadRuns = !f;
    if (f) {
        std::lock_guard lock(f->mutex);
        f->next = nullptr;
        aheadRuns = f->wentOn;
        if (stopCurrent) {
            f->stop = true;
            impl_->breakOff = true;
        }
    }
    if (a && aheadRuns) {
        std::lock_guard lock(a->mutex);
        a->stop = true;
        impl_->breakOff = true;
    }
    joinFillWorker();
    if (f) keepFill(*f);
    impl_->fill.reset();
    // A cluster fetched ahead that the reader has not reached is not kept: taking a slot for
    // it would evict a cluster the reader may come back to.
    if (a) {
        impl_->spare = std::move(a->memory);
        impl_->ahead.reset();
    }
}

void LimitPreLoadIOContext::stopFill() {
    // Every use of the network source on this queue comes here first: a read-ahead step gives it up.
    stopReadAhead();
    endFills(true);
}

int64_t LimitPreLoadIOContext::seekSource(AVIOContext* inner, int64_t position) {
    if (!streamed_) {
        int64_t moved = avio_seek(inner, position, SEEK_SET);
        // FFmpeg refuses an answer that does not start at the byte asked for (-1) and goes on
        // with the request it had: a server that ignores Range even though it says it takes ranges.
        if (moved != -1 || innerPos_ < 0) return moved;
        KZLogger::warning("The server ignores byte ranges: seeking by reading on");
        streamed_ = true;
        // Not seekable, the context reads on to a position ahead.
        inner->seekable = 0;
    }
    // A server that answers every request with its body from the start (Range ignored, said
    // to be taken or not, or a chunked answer): a position ahead is reached by reading on.
    if (innerPos_ >= 0 && position >= innerPos_) return avio_seek(inner, position, SEEK_SET);
    if (innerPos_ < 0)
        if (int64_t moved = avio_seek(inner, position, SEEK_SET); moved >= 0) return moved;
    // One behind, by a request from the start read on to it; a body without a length may not
    // come the same again.
    if (headSize_ <= 0) return AVERROR(ENOSYS);
    preload::log("The source cannot go back to position " + std::to_string(position) + ": reading it again from the start");
    innerPos_ = -1;
    int64_t restarted = avio_seek(inner, 0, SEEK_SET);
    if (restarted < 0) return restarted;
    innerPos_ = 0;
    return avio_seek(inner, position, SEEK_SET);
}

namespace {
// What a server answers when it is there but will not serve the media: asking again changes nothing.
bool refusedByTheServer(int error) {
    return error == AVERROR(ECONNREFUSED) || error == AVERROR_HTTP_BAD_REQUEST || error == AVERROR_HTTP_UNAUTHORIZED ||
           error == AVERROR_HTTP_FORBIDDEN || error == AVERROR_HTTP_NOT_FOUND || error == AVERROR_HTTP_OTHER_4XX;
}
// FFmpeg's own bound on the wait before a reconnect.
constexpr int kMostReconnectDelay = 120;
}  // namespace

int LimitPreLoadIOContext::readSource(uint8_t* buffer, int size) {
    int total = 0;
    int delay = 0;  // seconds before the next try, doubling as FFmpeg's reconnects do
    const int64_t callFrom = impl_->call.from;
    while (true) {
        AVIOContext* inner = impl_->inner.get();
        const int n = avio_read(inner, buffer + total, size - total);
        if (n > 0) {
            total += n;
            delay = 0;
        }
        if (total == size) return total;
        const int cause = n < 0 ? n : inner->error;
        // Only a body cut short of the length its answer gave is asked for again: the end, a
        // call broken off for another read and the owner's interrupt are answered as they are.
        // A source that cannot seek could only start over.
        const int64_t reached = innerPos_ + total;
        if (!impl_->reconnects || streamed_ || headSize_ <= 0 || reached >= headSize_ || cause == AVERROR_EXIT ||
            impl_->breakOff.load() || interrupted(impl_.get()))
            return total > 0 ? total : n;
        KZLogger::warning("The connection to " + url_.host().value_or(url_.absoluteString()) + " broke off at byte " +
                          std::to_string(reached) + " (" + preload::errorText(cause) + "): connecting again");
        int error = 0;
        while (true) {
            // Slept in steps, so that the owner's interrupt (its stall bound, a close) ends the wait.
            const double until = Clock::currentTime() + delay;
            bool stop = false;
            while (!(stop = interrupted(impl_.get()) != 0) && Clock::currentTime() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (stop) return total > 0 ? total : cause;
            error = reopenSource(reached);
            if (error >= 0) break;
            if (refusedByTheServer(error) || delay > kMostReconnectDelay) {
                KZLogger::error("Cannot connect to " + url_.host().value_or(url_.absoluteString()) + " again: " +
                                preload::errorText(error));
                impl_->inner->error = error;
                return total > 0 ? total : error;
            }
            delay = 1 + 2 * delay;
        }
        delay = 1 + 2 * delay;
        // The fill's call goes on in the new source: its bytes land after those already read.
        if (Impl::Call& call = impl_->call; call.fill)
            call = {call.fill, callFrom + total, size - total, 0, impl_->inner->bytes_read, 0};
    }
}

int LimitPreLoadIOContext::reopenSource(int64_t position) {
    AVDictionary* options = nullptr;
    av_dict_copy(&options, impl_->sourceOptions.get(), 0);
    // FFmpeg refuses an answer that does not start at the offset asked for.
    av_dict_set_int(&options, "offset", position, 0);
    int error = 0;
    NetworkSource source = preload::openNetworkSource(url_.absoluteString(), OwnedAVDictionary(options),
                                                      AVIOInterruptCB{&LimitPreLoadIOContext::interrupted, impl_.get()},
                                                      error);
    if (!source) return error < 0 ? error : AVERROR(EIO);
    if (!(source->seekable & AVIO_SEEKABLE_NORMAL)) return AVERROR(EIO);
    // The context counts from the offset, as the one it replaces did.
    source->pos = position;
    impl_->inner = std::move(source);
    impl_->progressBytes = impl_->inner->bytes_read;
    return 0;
}

void LimitPreLoadIOContext::waitForFill() { endFills(false); }

int32_t LimitPreLoadIOContext::readFromNetwork(int64_t position, int32_t size, uint8_t* buffer) {
    if (!impl_->opened) return openError_ < 0 ? openError_ : AVERROR(EIO);
    stopReadAhead();
    waitForFill();
    beginRequest();
    // The owner's queue waits on this call itself.
    impl_->readerWaits = true;
    int result = 0;
    if (position != innerPos_) {
        preload::log("Seeking network to position " + std::to_string(position) + "[" +
                     std::to_string(position / kLogBlock) + "]");
        int64_t moved = seekSource(impl_->inner.get(), position);
        if (moved < 0) result = static_cast<int32_t>(moved);
        else innerPos_ = position;
    }
    if (result == 0) {
        result = readSource(buffer, size);
        if (result > 0) innerPos_ += result;
    }
    noteProgress(*impl_);
    impl_->readerWaits = false;
    impl_->idle = true;
    return result;
}

int32_t LimitPreLoadIOContext::custom_read(uint8_t* buffer, int32_t size) {
    if (!buffer || size < 1) return 0;
    if (closed_) return AVERROR(EINVAL);
    // With the size known, a read at or past the end needs no network.
    if (isTrueEOF_ && logicalPos_ >= end_) return AVERROR_EOF;

    settleReadAhead();
    // A read that needs the bytes of the step under way takes what the step has: bytes that
    // arrived before a stall are served, not asked for again.
    if (ReadAhead* step = impl_->readAhead.get();
        step && logicalPos_ >= step->step.fetchAt && logicalPos_ < step->step.fetchAt + step->step.want)
        stopReadAhead();
    settleFill();
    if (Fill* f = impl_->fill.get(); f && clusterStart(logicalPos_) == f->start) {
        planAhead();
        return readFromFill(buffer, size);
    }

    if (auto* disk = impl_->diskCacheManager ? &*impl_->diskCacheManager : nullptr) {
        if (DiskCacheCluster* match = disk->lookup(logicalPos_)) {
            disk->touch(*match);
            int64_t offset = logicalPos_ - match->startPos;
            if (offset < match->dataSize) {
                size_t want = static_cast<size_t>(std::min<int64_t>(match->dataSize - offset, size));
                ssize_t n = pread(disk->fd, buffer, want, match->physicalOffset + offset);
                if (n > 0) {
                    logicalPos_ += n;
                    setUrlPos(logicalPos_);
                    if (preload::logEnabled()) {
                        preload::log("DiskCache hit: read " + std::to_string(n) + " bytes at position " +
                                     std::to_string(logicalPos_ - n));
                    }
                    return static_cast<int32_t>(n);
                }
            }
        }
        if (preload::logEnabled()) {
            preload::log("DiskCache miss@[#" + std::to_string(logicalPos_ / kLogBlock) + "/" +
                         std::to_string(logicalPos_) + "]: cached disk ids is: " + disk->clusterList());
        }
    }

    MemCacheManager& mem = *impl_->memCacheManager;
    std::pair<int64_t, int64_t> held{0, 0};
    if (MemCacheCluster* match = mem.lookup(logicalPos_)) {
        mem.touch(*match);
        int64_t offset = logicalPos_ - match->startPos;
        int64_t available = match->dataSize - offset;
        if (available >= 1 && offset >= match->dataFrom) {
            int32_t count = static_cast<int32_t>(std::min<int64_t>(available, size));
            std::memcpy(buffer, match->data->get() + offset, static_cast<size_t>(count));
            if (preload::logEnabled()) {
                preload::log("MemCache hit: read " + std::to_string(count) + " bytes at position " +
                             std::to_string(logicalPos_));
            }
            logicalPos_ += count;
            setUrlPos(logicalPos_);
            return count;
        }
        // Part of the cluster is held (a stopped fetch's bytes around its reads): the fetch below
        // starts at this read and keeps them, so the read waits for its own bytes only. Where
        // the network stands at the held part's end no seek is needed, so a stream that cannot
        // seek back reads on, and the fetch tells the true end from a cut transfer.
        held = {match->dataFrom, match->dataSize};
    }

    int64_t start = clusterStart(logicalPos_);
    // Only one fetch runs; the slot it fills must not be handed out again.
    stopFill();
    if (!impl_->opened) return openError_ < 0 ? openError_ : AVERROR(EIO);
    // The cluster goes straight into its memory slot, fetched behind this
    // read; without a memory tier the cluster is fetched before the read
    // returns, into the read's buffer or a cluster buffer.
    MemCacheCluster* before = mem.lookup(start);
    MemCacheCluster* slot = mem.reserve(start);
    if (slot) {
        // The slot that held part of the cluster keeps its bytes.
        if (slot != before) held = {0, 0};
        startFill(start, static_cast<size_t>(slot - mem.clusters.data()), size, held);
        planAhead();
        return readFromFill(buffer, size);
    }
    // A read from a cluster's start that takes a whole cluster gets it straight into its own
    // buffer: nothing is kept in memory that a copy would serve later.
    const bool direct = logicalPos_ == start && size >= clusterSize_;
    if (!direct && !impl_->clusterBuffer) impl_->clusterBuffer = preload::allocate(clusterSize_);
    uint8_t* cluster = direct ? buffer : impl_->clusterBuffer.get();
    if (!cluster) return AVERROR(ENOMEM);
    int32_t n = readFromNetwork(start, static_cast<int32_t>(clusterSize_), cluster);
    if (n < 1) {
        if (n == 0) n = AVERROR_EOF;
        KZLogger::error("read from network failed: error " + preload::errorText(n));
        return n;
    }
    // A short cluster is the end of the media, unless the known size says
    // the connection gave out early: such a cluster is not kept.
    bool complete = n == clusterSize_ || !isTrueEOF_ || start + n >= end_;
    if (complete && impl_->diskCacheManager) impl_->diskCacheManager->store(start, cluster, n);
    preload::log("Network read: loaded cluster at " + std::to_string(start) + ", size " + std::to_string(n) +
                 " bytes");
    int64_t offset = logicalPos_ - start;
    int64_t remaining = n - offset;
    if (remaining < 1) {
        // Past what the network delivered: the end, or a truncated transfer.
        return complete ? AVERROR_EOF : AVERROR(EIO);
    }
    int32_t count = static_cast<int32_t>(std::min<int64_t>(remaining, size));
    if (!direct) std::memcpy(buffer, cluster + offset, static_cast<size_t>(count));
    logicalPos_ += count;
    setUrlPos(logicalPos_);
    if (preload::logEnabled()) {
        preload::log("custom_read: read " + std::to_string(count) + " bytes at position " +
                     std::to_string(logicalPos_ - count));
    }
    return count;
}

int64_t LimitPreLoadIOContext::custom_seek(int64_t offset, int32_t whence) {
    if (preload::logEnabled()) {
        preload::log("custom_seek called with pos: " + std::to_string(offset) + ", whence: " +
                     std::to_string(whence) + ", current logical pos: " + std::to_string(logicalPos_));
    }
    switch (whence) {
    case SEEK_CUR:
        offset += logicalPos_;
        break;
    case SEEK_END:
        if (!isTrueEOF_) {
            preload::log("custom_seek: unknown seek operation");
            return -1;
        }
        offset += end_;
        break;
    case AVSEEK_SIZE: {
        if (!impl_->opened) return openError_ < 0 ? openError_ : AVERROR(EIO);
        // A running fetch is not stopped for the size: the response head that opened the source
        // told it (FFmpeg asks while the first cluster still arrives, and a stop there would make
        // the next read wait for a whole cluster).
        if (impl_->fill || impl_->ahead || impl_->readAhead) {
            if (isTrueEOF_) return end_;
            if (headSize_ > 0) {
                end_ = std::max(end_, headSize_);
                isTrueEOF_ = true;
                tellFillTheSize();
                return end_;
            }
        }
        stopFill();
        int64_t size = avio_seek(impl_->inner.get(), offset, AVSEEK_SIZE);
        // A failed query is reported as such: the size stays unknown and the
        // end-of-media flag is not set.
        if (size < 0) return size;
        end_ = std::max(end_, size);
        isTrueEOF_ = true;
        return end_;
    }
    case SEEK_SET:
        break;
    default:
        preload::log("custom_seek: unknown seek operation");
        return -1;
    }
    if (offset < 0) {
        preload::log("custom_seek: unknown seek operation");
        return -1;
    }
    // Such a server sends its body from the start to every request: without a length it may
    // not send the same again, so a seek back to bytes no longer held is refused rather than
    // answered with whatever bytes come next. With one the source reads it again (seekSource).
    if (streamed_ && headSize_ <= 0 && offset < logicalPos_ && !holds(offset)) {
        preload::log("custom_seek: the source cannot go back to position " + std::to_string(offset));
        return AVERROR(ENOSYS);
    }
    logicalPos_ = offset;
    setUrlPos(offset);
    if (preload::logEnabled()) preload::log("custom_seek: successful seek to position " + std::to_string(offset));
    return offset;
}

bool LimitPreLoadIOContext::holds(int64_t position) {
    if (Fill* f = impl_->fill.get(); f && clusterStart(position) == f->start) {
        std::lock_guard lock(f->mutex);
        if (f->arrived.from(position - f->start) > 0) return true;
    }
    if (impl_->diskCacheManager)
        if (DiskCacheCluster* match = impl_->diskCacheManager->lookup(position);
            match && position - match->startPos < match->dataSize)
            return true;
    MemCacheCluster* match = impl_->memCacheManager->lookup(position);
    return match && position - match->startPos >= match->dataFrom && position - match->startPos < match->dataSize;
}

LimitPreLoadIOContext::Step LimitPreLoadIOContext::planStep() {
    Step step;
    step.answer = -1;
    if (!impl_->loadMoreBuffer.data()) {
        KZLogger::error("loadMore: buffer not allocated");
        return step;
    }
    if (!impl_->diskCacheManager) {
        KZLogger::info("loadMore: disk cache disabled");
        return step;
    }
    DiskCacheManager& disk = *impl_->diskCacheManager;
    int64_t position = urlPos();
    preload::log("loadMore: start at pos: " + std::to_string(position));

    // Walk over what the disk already holds, cluster by cluster, counting
    // only the bytes a slot really has.
    DiskCacheCluster* partial = nullptr;
    while (position < end_) {
        DiskCacheCluster* match = disk.lookup(position);
        if (!match || position - match->startPos >= match->dataSize) {
            partial = match;
            break;
        }
        disk.touch(*match);
        position = match->startPos + match->dataSize;
        setLoadedSize(position - logicalPos_);
        preload::log("loadMore: cluster already in disk cache, advanced to " + std::to_string(position));
        if (match->dataSize < clusterSize_) {
            partial = match;
            break;
        }
    }
    step.answer = 0;
    if (position >= end_) {
        preload::log("loadMore: reached EOF, preloadPos: " + std::to_string(position) + ", end: " +
                     std::to_string(end_));
        return step;
    }
    if (position - logicalPos_ >= maxFileSize_ / 2) {
        preload::log("loadMore: already cached enough, urlPos: " + std::to_string(urlPos()) + ", logicalPos: " +
                     std::to_string(logicalPos_) + ", maxFileSize: " + std::to_string(maxFileSize_));
        return step;
    }

    step.start = clusterStart(position);
    // A slot holding the first part of this cluster grows from its end;
    // otherwise the step starts at the cluster's first byte.
    step.extending = partial && partial->startPos == step.start && partial->dataSize < clusterSize_;
    step.fetchAt = step.extending ? step.start + partial->dataSize : step.start;
    int64_t room = clusterSize_ - (step.fetchAt - step.start);
    step.want = static_cast<int32_t>(std::min({minReadFileSize_, impl_->loadMoreBuffer.capacity(), room}));
    step.ready = true;
    return step;
}

int32_t LimitPreLoadIOContext::commitStep(const Step& step, int32_t n) {
    if (n < 1) {
        preload::log("loadMore: failed to read from network at " + std::to_string(step.fetchAt));
        return n == 0 ? 0 : n;
    }
    DiskCacheManager& disk = *impl_->diskCacheManager;
    // The slot grown by the step must still end where the step began.
    DiskCacheCluster* partial = disk.lookup(step.start);
    bool stored = false;
    if (!step.extending) {
        stored = disk.store(step.start, impl_->loadMoreBuffer.data(), n);
    } else if (partial && partial->startPos + partial->dataSize == step.fetchAt) {
        stored = disk.extend(*partial, impl_->loadMoreBuffer.data(), n);
    }
    if (!stored) {
        preload::log("loadMore: failed to write cluster at " + std::to_string(step.start) + " to the disk cache");
        return AVERROR(EIO);
    }
    // The reader may have moved on meanwhile; what it passed needs no read-ahead.
    setUrlPos(std::max(step.fetchAt + n, logicalPos_));
    setLoadedSize(std::max<int64_t>(0, urlPos() - logicalPos_));
    preload::log("loadMore: preloaded cluster at " + std::to_string(step.start) + "[" +
                 std::to_string(step.start / kLogBlock) + "], size " + std::to_string(n) +
                 " bytes, loadedSize: " + std::to_string(loadedSize()));
    return n;
}

int32_t LimitPreLoadIOContext::loadMore() {
    stopReadAhead();
    // The cluster still arriving behind the last read goes to the disk first.
    waitForFill();
    Step step = planStep();
    if (!step.ready) return step.answer;
    return commitStep(step, readFromNetwork(step.fetchAt, step.want, impl_->loadMoreBuffer.data()));
}

int32_t LimitPreLoadIOContext::loadMoreInBackground(std::function<void()> ended) {
    if (closed_) return -1;
    {
        // Set before looking whether the fetch under way has ended: an end after the look calls it.
        std::lock_guard lock(impl_->endedMutex);
        impl_->fetchEnded = std::move(ended);
    }
    if (ReadAhead* step = impl_->readAhead.get()) {
        if (!step->finished.load()) return kLoadMorePending;
        step->worker.join();
        int32_t answer = commitStep(step->step, step->fetched);
        impl_->readAhead.reset();
        return answer;
    }
    // The clusters that arrived behind the last read go to the disk first; one fetched ahead
    // of the reader is let go, as the step needs the network source.
    for (Fill* f : {impl_->fill.get(), impl_->ahead.get()}) {
        if (!f) continue;
        std::lock_guard lock(f->mutex);
        if (!f->finished) return kLoadMorePending;
    }
    settleFill();
    if (Fill* f = impl_->fill.get()) {
        std::lock_guard lock(f->mutex);
        if (!f->finished) return kLoadMorePending;
    }
    waitForFill();
    Step plan = planStep();
    if (!plan.ready) return plan.answer;
    if (!impl_->opened) return openError_ < 0 ? openError_ : AVERROR(EIO);
    auto step = std::make_unique<ReadAhead>();
    step->step = plan;
    step->buffer = impl_->loadMoreBuffer.data();
    ReadAhead* raw = step.get();
    impl_->readAhead = std::move(step);
    beginRequest();
    raw->worker = std::thread([this, raw] { runReadAhead(*raw); });
    return kLoadMorePending;
}

void LimitPreLoadIOContext::runReadAhead(ReadAhead& step) {
    tFetchAhead = true;
    int n = 0;
    if (step.step.fetchAt != innerPos_) {
        int64_t moved = seekSource(impl_->inner.get(), step.step.fetchAt);
        if (moved >= 0) innerPos_ = step.step.fetchAt;
        else n = static_cast<int>(moved);
    }
    // A call broken off for a read keeps what it had fetched.
    if (n == 0) n = readSource(step.buffer, step.step.want);
    if (n > 0) innerPos_ += n;
    noteProgress(*impl_);
    if (!impl_->breakOff.load()) impl_->idle = true;
    step.fetched = n;
    step.finished = true;
    notifyFetchEnded();
}

void LimitPreLoadIOContext::settleReadAhead() {
    ReadAhead* step = impl_->readAhead.get();
    if (!step || !step->finished.load()) return;
    step->worker.join();
    commitStep(step->step, step->fetched);
    impl_->readAhead.reset();
}

void LimitPreLoadIOContext::stopReadAhead() {
    ReadAhead* step = impl_->readAhead.get();
    if (!step) return;
    impl_->breakOff = true;
    step->worker.join();
    impl_->breakOff = false;
    // The request was broken off: the source starts clean.
    impl_->inner->error = 0;
    impl_->inner->eof_reached = 0;
    if (!closed_) commitStep(step->step, step->fetched);
    impl_->readAhead.reset();
}

void LimitPreLoadIOContext::notifyFetchEnded() {
    std::function<void()> ended;
    {
        std::lock_guard lock(impl_->endedMutex);
        ended = impl_->fetchEnded;
    }
    if (ended) ended();
}

void LimitPreLoadIOContext::close() {
    if (closed_) return;
    stopFill();
    {
        std::lock_guard lock(impl_->endedMutex);
        impl_->fetchEnded = nullptr;
    }
    closed_ = true;
    impl_->clusterBuffer.reset();
    impl_->spare.reset();
    impl_->loadMoreBuffer.release();
    const auto& mem = *impl_->memCacheManager;
    KZLogger::trackPreload("MemCache stats: hits=" + std::to_string(mem.cacheHits) + ", misses=" +
                           std::to_string(mem.cacheMisses) + ", hit_ratio=" +
                           ratioText(mem.cacheHits, mem.cacheMisses) + "%");
    if (const auto& disk = impl_->diskCacheManager) {
        KZLogger::trackPreload("DiskCache stats: hits=" + std::to_string(disk->cacheHits) + ", misses=" +
                               std::to_string(disk->cacheMisses) + ", hit_ratio=" +
                               ratioText(disk->cacheHits, disk->cacheMisses) + "%");
    }
    impl_->memCacheManager->release();
    clusterPool().release();
    impl_->diskCacheManager.reset();
    impl_->cacheFile.reset();
    impl_->opened = false;
    impl_->inner.reset();
}
