#pragma once
// The writers that apply media items fetched from the cloud to the library store: items created
// on another device are saved with their TMDB movie or show information, and stored items take
// the fields of newer cloud copies, re-linked to other movie or show information when another
// device moved their metadata. Nothing they write is pushed back to the cloud.
//
// Both entries return at once; the batch runs on the store's saveCloudMediaItemToLocalQueue
// (concurrent: batches may overlap, their row work is serialised by the context), and the
// completion is called there exactly once: false when an item was left unapplied or a save
// failed, so that the caller keeps its change token and the next pull brings the item again.
//
// TMDB answers are awaited off the store's context, each for at most `timeout` seconds of the
// shared clock, with a holder of its own: an answer that comes after its wait has ended is
// dropped whole. The rows are then written in one short block, so other readers of the store
// never wait behind the metadata server.

#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/TMDBMovieInfo.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LocalDBManager;
class MediaItemEntity;
class ScrapperServerApiV2;
struct NSError;

class CloudMediaItemWriters {
public:
    static constexpr double tmdbAnswerTimeout = 30.0;
    using Completion = std::function<void(bool applied)>;

    // Show records of one batch by tvInfoCacheKey: later episodes of a season reuse the first
    // answer that came in time. Any thread.
    class TVInfoCache {
    public:
        std::optional<TMDBTVInfo> get(const std::string& key) const;
        void set(const std::string& key, std::optional<TMDBTVInfo> record); // none removes the key
        size_t count() const;

    private:
        mutable std::mutex mutex_;
        std::map<std::string, TMDBTVInfo> records_;
    };
    // "1399 - 2": the show's TMDB id, " - ", the season number.
    static std::string tvInfoCacheKey(int64_t tmdbTVId, int64_t seasonNumber);

    // The store must outlive every batch it was given (wait for the completions). The client
    // is the shared metadata-proxy client unless one is given.
    explicit CloudMediaItemWriters(LocalDBManager& store,
                                   std::shared_ptr<ScrapperServerApiV2> client = nullptr);

    // Items the library does not hold yet. An id this run has already taken is dropped as a
    // repeat; an item whose file source is neither cached nor stored is left unapplied (and not
    // remembered, so that a later delivery is judged again).
    void saveCloudMediaItemsToLocal(std::vector<CloudSyncMediaItem> items, Completion completion,
                                    double timeout = tmdbAnswerTimeout);
    // Newer copies of stored items. Rows missing here, or whose updateDate equals the cloud's, are
    // left alone; items whose enabled state differs switch their whole file source first and then
    // take their other fields like the rest.
    void updateCloudMediaItemsToLocal(std::vector<CloudSyncMediaItem> items, Completion completion,
                                      double timeout = tmdbAnswerTimeout);

    // What a re-link links the item to: a plain video needs no answer; `none` is a movie or show
    // whose record did not come (failed, undecodable, excluded or late).
    struct RelinkMetadata {
        enum class Kind { plainVideo, movie, tv, none };
        Kind kind = Kind::none;
        std::optional<TMDBMovieInfo> movie;
        std::optional<TMDBTVInfo> tv;
    };
    // Off the context: the record the cloud item's TMDB ids name (the movie id wins), from the
    // cache or awaited from the proxy.
    RelinkMetadata fetchRelinkMetadata(const CloudSyncMediaItem& item, TVInfoCache& tvInfoCache,
                                       double timeout) const;
    // Inside a block on the store's context, after the row's plain fields and before its season
    // and episode numbers are written: the old season goes when the row was its only file (not
    // when the record names the show and season it has), the row is linked to a stored or new
    // movie or show, and it takes the cloud's metadataUpdateDate. Without a record the row keeps
    // its links and its old date, so that the next delivery tries again. Saves nothing; the
    // error of a failed look-up (the caller gives the item's write up).
    std::optional<NSError> relinkMediaItemMetadata(const CloudSyncMediaItem& item, MediaItemEntity& row,
                                                   const RelinkMetadata& metadata);

private:
    void saveBatch(const std::vector<CloudSyncMediaItem>& items, double timeout,
                   const Completion& completion);
    void updateBatch(const std::vector<CloudSyncMediaItem>& items, double timeout,
                     const std::shared_ptr<std::atomic<bool>>& recentlyPlayedChanged,
                     const Completion& completion);
    // One stored item; false when a read or the save failed. An item whose file source was
    // switched keeps the state the switch gave it.
    bool updateMediaItemFromCloud(const CloudSyncMediaItem& item, TVInfoCache& tvInfoCache, size_t index,
                                  size_t batchCount, bool switchedWithSource,
                                  std::atomic<bool>& recentlyPlayedChanged, double timeout);
    std::optional<TMDBMovieInfo> awaitMovieInfo(int64_t tmdbID, double timeout, bool& inTime) const;
    std::optional<TMDBTVInfo> awaitTVInfo(int64_t tmdbID, int64_t seasonNumber, double timeout,
                                          bool& inTime) const;

    LocalDBManager& store_;
    std::shared_ptr<ScrapperServerApiV2> client_;
};
