/*
 * Writes media items fetched from the cloud into the library, as new rows or as changes to stored
 * ones, and looks up their movie or show details through the scraper client on the way. Both entry
 * points queue a batch on the same store queue, where each lookup blocks until its answer or a
 * time-out. Applies in flight share one counter in the sync engine, which must go up and down in
 * pairs because the last one to end lets the screen sleep and announces the finish. The completion
 * receives false when something was left unapplied, such as after a failed store read or write.
 */
#include "Corvane_iOS/Sync/CloudMediaItemWriters.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <set>

namespace {

constexpr const char* kLog = "[LocalDBManager+Cloud] ";
constexpr size_t kItemsPerWrite = 500;

// One request's answer. The reply and the end of the wait exclude each other: a reply that
// finds the wait over is dropped, so a late answer reaches neither a stored item nor a cache.
template <class Record> class AnswerHolder {
public:
    void deliver(std::optional<Record> record) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            record_ = std::move(record);
            answered_ = true;
        }
        semaphore_.signal();
    }
    // Waits up to `timeout` seconds of the shared clock; true when the answer came in time.
    bool await(double timeout, std::optional<Record>& record) {
        // The result of the wait is not used: answered_, read under the lock, decides. A reply
        // that lands between the time-out and the lock therefore still counts as in time.
        waitOnClock(semaphore_, timeout);
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (answered_) record = std::move(record_);
        return answered_;
    }

private:
    std::mutex mutex_;
    DispatchSemaphore semaphore_{0};
    std::optional<Record> record_;
    // Kept apart from record_ because an answer may itself be empty: "answered, no record" and "no
    // answer" lead callers to different outcomes.
    bool answered_ = false;
    bool closed_ = false;
};

// Brings a number into the range of a 16-bit column, so that it can be compared with what the
// store kept: 40000 becomes 32767, and 3 stays 3.
int64_t clamped16(int64_t value) {
    return std::clamp<int64_t>(value, INT16_MIN, INT16_MAX);
}

// Swift's printing of an optional id and of a list of texts, as the skip line has always read.
std::string printedOptional(const std::optional<UUID>& id) {
    return id ? "Optional(" + id->uuidString() + ")" : "nil";
}
// Two sources print as ["A: <id>", "B: <id>"], and an empty list prints as [].
std::string printedList(const std::vector<FileSource>& sources) {
    std::string text = "[";
    for (size_t i = 0; i < sources.size(); ++i)
        text += (i ? ", \"" : "\"") + sources[i].name + ": " + sources[i].id.uuidString() + "\"";
    return text + "]";
}

// Copies the show's identity, texts and images onto the item itself; the full show record travels
// beside the item to the store.
void copyShowFields(MediaItem& item, const MediaItemTVInfo& show) {
    item.tvInfoId = show.id;
    item.tvInfoTmdbId = show.tmdbID;
    item.tvInfoName = show.name;
    item.tvInfoOverview = show.overview;
    item.tvInfoPosterImage = show.posterImage;
    item.tvInfoBackdropImage = show.backdropImage;
}

void post(const char* name) {
    NotificationCenter::defaultCenter()->post(name);
}

// The end of one cloud apply; the last one in flight lets the screen sleep again.
bool endCloudApply() {
    // With two applies in flight the first to end takes the counter from 2 to 1 and gets false;
    // the second takes it to 0 and gets true. Callers use true as the sign to announce the finish.
    if (--SyncEngine::shared().syncingItemCount_ >= 1) return false;
    CXUtils::allowScreenSleepIfIdle();
    return true;
}

} // namespace

// ---- TV cache --------------------------------------------------------------------------------

std::optional<TMDBTVInfo> CloudMediaItemWriters::TVInfoCache::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = records_.find(key);
    if (found == records_.end()) return std::nullopt;
    return found->second;
}

// An empty record clears the key, so a season whose latest answer was empty is asked for again
// instead of being served from an older answer.
void CloudMediaItemWriters::TVInfoCache::set(const std::string& key, std::optional<TMDBTVInfo> record) {
    std::lock_guard lock(mutex_);
    if (record)
        records_[key] = std::move(*record);
    else
        records_.erase(key);
}

size_t CloudMediaItemWriters::TVInfoCache::count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

// Show 12 with season 3 gives "12 - 3". The separator keeps it apart from show 1 with season 23,
// and the season is part of the key because each request is made for one season.
std::string CloudMediaItemWriters::tvInfoCacheKey(int64_t tmdbTVId, int64_t seasonNumber) {
    return std::to_string(tmdbTVId) + " - " + std::to_string(seasonNumber);
}

// A null client selects the shared one, so client_ takes its value from the argument only when
// there is one.
CloudMediaItemWriters::CloudMediaItemWriters(LocalDBManager& store,
                                             std::shared_ptr<ScrapperServerApiV2> client)
    : store_(store), client_(client ? std::move(client) : ScrapperServerApiV2::shared()) {}

// Turns the client's callback into a blocking call. An empty result has two meanings, told apart
// by inTime: false means no answer came before the time-out, true means the answer held no record.
// The holder is shared because the callback may run after this method has returned.
std::optional<TMDBMovieInfo> CloudMediaItemWriters::awaitMovieInfo(int64_t tmdbID, double timeout,
                                                                   bool& inTime) const {
    auto holder = std::make_shared<AnswerHolder<TMDBMovieInfo>>();
    client_->getMovieInfo(
        tmdbID, [holder](std::optional<TMDBMovieInfo> record) { holder->deliver(std::move(record)); });
    std::optional<TMDBMovieInfo> record;
    inTime = holder->await(timeout, record);
    return record;
}

// Works as awaitMovieInfo does, but for one season of a show; inTime must be read here too before
// an empty result is taken for an answer.
std::optional<TMDBTVInfo> CloudMediaItemWriters::awaitTVInfo(int64_t tmdbID, int64_t seasonNumber,
                                                             double timeout, bool& inTime) const {
    auto holder = std::make_shared<AnswerHolder<TMDBTVInfo>>();
    client_->getTVInfoWithSeasonNumber(
        tmdbID, seasonNumber, false,
        [holder](std::optional<TMDBTVInfo> record) { holder->deliver(std::move(record)); });
    std::optional<TMDBTVInfo> record;
    inTime = holder->await(timeout, record);
    return record;
}

// ---- New items -------------------------------------------------------------------------------

void CloudMediaItemWriters::saveCloudMediaItemsToLocal(std::vector<CloudSyncMediaItem> items,
                                                       Completion completion, double timeout) {
    // The queued block works on its own copy of the writers and owns the items, so neither has to
    // outlive this call at the caller's side.
    auto writers = *this;
    store_.saveCloudMediaItemToLocalQueue->async(
        [writers, items = std::move(items), completion = std::move(completion), timeout]() mutable {
            writers.saveBatch(items, timeout, completion);
        });
}

// Runs on the save queue in three stages: drop items already taken and find each one's file
// source, convert the rest and fetch their details, then store them in shares. Kept entries point
// into the batch, so it must stay alive and unchanged until the end.
void CloudMediaItemWriters::saveBatch(const std::vector<CloudSyncMediaItem>& items, double timeout,
                                      const Completion& completion) {
    struct Kept {
        const CloudSyncMediaItem* item;
        std::optional<FileSource> source;
        bool sourceKnown;
    };
    const auto cached = SyncEngine::shared().cachedFileSources();
    auto& taken = *store_.newCloudSyncMediaItemIds;
    std::vector<Kept> kept;
    for (const auto& item : items) {
        // An early test that spares the source lookup for known ids. It does not reserve the id;
        // the append further down does.
        if (taken.contains(item.id)) continue;
        std::optional<FileSource> source;
        bool known = true;
        if (item.fileSourceID) {
            auto hit = std::find_if(cached.begin(), cached.end(),
                                    [&](const FileSource& s) { return s.id == *item.fileSourceID; });
            if (hit != cached.end()) {
                source = *hit;
            } else {
                // The engine's list may be older than the store: a stored source is as good.
                auto stored = store_.fetchFileSource(*item.fileSourceID);
                if (stored.ok() && *stored) source = **stored;
                // A failed read and an absent source count alike here: the item is not applied
                // now, and its id stays free.
                known = source.has_value();
            }
        }
        // An item left unapplied is not remembered, so the next delivery is judged again. The
        // test and the append are one step: of two batches with one id, one takes it.
        if (known && !taken.appendIfAbsent(item.id)) continue;
        // Entries with an unknown source are kept as well, because the loop below logs them and
        // turns the batch's result to false. Dropped here, they would let the batch report
        // success.
        kept.push_back({&item, std::move(source), known});
    }
    if (kept.empty()) {
        CXLogger::info(std::string(kLog) +
                       "saveCloudMediaItemsToLocal, no need to save duplicated cloud media items");
        completion(true);
        return;
    }

    // Raised only after the early return above, so a batch with nothing to do leaves counter and
    // screen alone. From here on the code must reach endCloudApply, or the counter would never
    // return to zero.
    ++SyncEngine::shared().syncingItemCount_;
    CXUtils::keepScreenAwake();
    post(kCloudSyncStart);
    const size_t n = kept.size();
    CXLogger::info(std::string(kLog) + "saveCloudMediaItemsToLocal " + std::to_string(n));
    TVInfoCache tvInfoCache;
    auto& scrapper = MediaScrapper::shared();
    scrapper.foundFileCount += static_cast<int64_t>(n);
    post(kScrapperChanged);

    bool applied = true;
    // Items ready to store, written together: one transaction instead of one per item. They
    // are written before any wait on the proxy, so a slow answer holds back no finished item.
    std::vector<MediaItem> ready;
    // ready, readyTVInfos and readyIds run in parallel: index i means the same item in each. They
    // are filled and cleared together, and the store's results are read by the same index.
    std::vector<std::optional<MediaItemTVInfo>> readyTVInfos;
    std::vector<UUID> readyIds;
    // Stores the collected items and empties the lists. Each result has two levels: an empty outer
    // value means the item was not stored, an empty inner one that it was stored but there is no
    // tile to hand to the scraper. Failed items still count as finished, so the progress moves on.
    auto writeReady = [&] {
        if (ready.empty()) return;
        auto saved = store_.saveNewCloudMediaItems(ready, readyTVInfos);
        for (size_t i = 0; i < saved.size(); ++i) {
            if (!saved[i]) {
                // Not stored: the id is given back, so that the next delivery saves it.
                applied = false;
                taken.remove(readyIds[i]);
            } else if (*saved[i]) {
                scrapper.setMediaItemUpdate(MediaScrapper::UserInfo{{"newDisplayMediaItem", **saved[i]}});
            }
            ++scrapper.finishedFileCount;
            post(kScrapperChanged);
        }
        ready.clear();
        readyTVInfos.clear();
        readyIds.clear();
    };
    for (const auto& entry : kept) {
        const auto& cloud = *entry.item;
        if (!entry.sourceKnown) {
            CXLogger::info(std::string(kLog) + "file source not exist, " +
                           printedOptional(cloud.fileSourceID) + " " + std::to_string(n) + " " +
                           printedList(cached));
            applied = false;
            continue;
        }
        MediaItem item = cloud.toMediaItem();
        // The file source's switch overrides the item's own. An item that names no file source
        // keeps the value from its conversion.
        if (entry.source) item.isEnable = entry.source->isEnable;
        std::optional<MediaItemTVInfo> tvInfo;
        // Used only when an answer came without a record. After a time-out the item is stored as
        // converted, without details and without the failure mark, since nothing is known about
        // the title then.
        auto markFailed = [&] {
            item.type = MediaType::Video;
            item.isScrapedFailed = true;
        };
        // A movie id wins over a show id when an item carries both.
        if (cloud.tmdbMovieId) {
            writeReady();
            bool inTime = false;
            auto record = awaitMovieInfo(*cloud.tmdbMovieId, timeout, inTime);
            if (!inTime)
                CXLogger::error(std::string(kLog) + "get tmdb movie info time out " +
                                std::to_string(*cloud.tmdbMovieId));
            else if (record)
                item.movieInfo = MediaItemMovieInfo::fromTmdbMovie(*record);
            else
                markFailed();
        } else if (cloud.tmdbTVId) {
            // A negative season stands for an unknown one and is looked up as season 1; season 0
            // is kept. Only the lookup and its cache key use this number, the item's own season
            // stays as it is.
            const int64_t season = item.seasonNumber >= 0 ? item.seasonNumber : 1;
            const auto key = tvInfoCacheKey(*cloud.tmdbTVId, season);
            // A hit needs neither a request nor an early write: ten episodes of one season cost
            // one request once the first has been answered with a record.
            if (auto hit = tvInfoCache.get(key)) {
                tvInfo = MediaItemTVInfo::fromTmdbTV(*hit);
                copyShowFields(item, *tvInfo);
            } else {
                writeReady();
                bool inTime = false;
                auto record = awaitTVInfo(*cloud.tmdbTVId, season, timeout, inTime);
                if (!inTime) {
                    CXLogger::error(std::string(kLog) + "get tmdb tv info time out " +
                                    std::to_string(*cloud.tmdbTVId));
                } else if (record) {
                    tvInfo = MediaItemTVInfo::fromTmdbTV(*record);
                    copyShowFields(item, *tvInfo);
                    // Last use of the record, which is moved away here. Time-outs and empty
                    // answers are not cached, so the next episode of that season asks again.
                    tvInfoCache.set(key, std::move(record));
                } else {
                    markFailed();
                }
            }
        }

        ready.push_back(std::move(item));
        readyTVInfos.push_back(std::move(tvInfo));
        readyIds.push_back(cloud.id);
        // Bounded, so the store's other users wait for no more than one share of the batch.
        if (ready.size() >= kItemsPerWrite) writeReady();
    }
    // Writes the remainder: of 1200 items without lookups, two shares of 500 have gone out in the
    // loop and 200 are left for this call.
    writeReady();

    // The scraper's counts are shared by applies in flight, so they are reset only when the last
    // one ends; an earlier reset would wipe the progress of the others.
    if (endCloudApply()) {
        scrapper.foundFileCount = 0;
        scrapper.finishedFileCount = 0;
        post(kCloudSyncFinished);
    }
    SharedSettings::setLastCloudSyncDate(Date::now());
    // Reads the date back instead of asking the clock again, so both settings hold the same
    // moment.
    SharedSettings::setLastCorvaneUpdateDate(SharedSettings::lastCloudSyncDate());
    completion(applied);
}

// ---- Updated items ---------------------------------------------------------------------------

void CloudMediaItemWriters::updateCloudMediaItemsToLocal(std::vector<CloudSyncMediaItem> items,
                                                         Completion completion, double timeout) {
    // Raised before the block is queued, so the time spent waiting behind other batches counts as
    // syncing too and the screen stays awake. updateBatch lowers it again.
    ++SyncEngine::shared().syncingItemCount_;
    CXUtils::keepScreenAwake();
    // A change of one or two items is applied without announcing a start.
    if (items.size() > 2) post(kCloudSyncStart);
    auto recentlyPlayedChanged = std::make_shared<std::atomic<bool>>(false);
    auto writers = *this;
    store_.saveCloudMediaItemToLocalQueue->async([writers, items = std::move(items),
                                                  completion = std::move(completion), timeout,
                                                  recentlyPlayedChanged]() mutable {
        writers.updateBatch(items, timeout, recentlyPlayedChanged, completion);
    });
}

// Sorts the changed items by the first difference found, switches whole file sources, then writes
// the items one by one. The sorting sets only the order, the log counts and who owns the enabled
// flag: an item with new progress and new metadata lands in the progress group, yet gets both
// written, because updateMediaItemFromCloud compares it afresh.
void CloudMediaItemWriters::updateBatch(const std::vector<CloudSyncMediaItem>& items, double timeout,
                                        const std::shared_ptr<std::atomic<bool>>& recentlyPlayedChanged,
                                        const Completion& completion) {
    TVInfoCache tvInfoCache;
    bool applied = true;
    std::vector<const CloudSyncMediaItem*> switched, progress, metadata, other;
    for (const auto& item : items) {
        auto stored = store_.fetchMediaItemForCloudSyncValidate(item.id);
        if (!stored.ok()) {
            applied = false;
            continue;
        }
        // Items not in the library, or already carrying this update date, need no work. Only
        // equality is tested; which side is newer is not judged here.
        if (!*stored || (*stored)->updateDate == item.updateDate) continue;
        const auto& snapshot = **stored;
        // An absent switch also counts as a difference, and is read as "enabled" when the source
        // is switched below.
        if (!item.isEnable || *item.isEnable != snapshot.isEnable)
            switched.push_back(&item);
        else if (item.progress != snapshot.progress || !item.watched || *item.watched != snapshot.watched)
            progress.push_back(&item);
        else if (item.metadataUpdateDate != snapshot.metadataUpdateDate)
            metadata.push_back(&item);
        else
            other.push_back(&item);
    }
    const std::string prefix = std::string(kLog) + "Update Media Item From iCloud: ";
    CXLogger::info(prefix + "enable/disable media items " + std::to_string(switched.size()));

    // The first item of a file source decides its direction and date.
    std::set<UUID> handled;
    for (const auto* item : switched) {
        // The set lets one item per source through: with three switched items of the same source,
        // the store is asked once and the other two are skipped here.
        if (!item->fileSourceID || !handled.insert(*item->fileSourceID).second) continue;
        bool done = item->isEnable.value_or(true)
                        ? store_.enableMediaItems(*item->fileSourceID, item->updateDate)
                        : store_.disableMediaItems(*item->fileSourceID, item->updateDate);
        if (!done) applied = false;
    }

    std::vector<const CloudSyncMediaItem*> combined = progress;
    combined.insert(combined.end(), metadata.begin(), metadata.end());
    combined.insert(combined.end(), other.begin(), other.end());
    CXLogger::info(prefix + "updated media items progress " + std::to_string(progress.size()));
    CXLogger::info(prefix + "updated media items metadata " + std::to_string(metadata.size()));
    CXLogger::info(prefix + "updated media items other properties " + std::to_string(other.size()));
    CXLogger::info(prefix + "updated media items " + std::to_string(combined.size()));
    // The switched items keep the rest of their change too: the change token moves on, so
    // what is not written now would be lost. Their enabled state stays the file source's.
    const size_t switchedFrom = combined.size();
    // Must follow the reading of switchedFrom: with six items combined so far it is 6, so indexes
    // from 6 on are the switched ones. A failed item does not stop the loop; it only turns the
    // batch's result to false.
    combined.insert(combined.end(), switched.begin(), switched.end());
    for (size_t i = 0; i < combined.size(); ++i)
        if (!updateMediaItemFromCloud(*combined[i], tvInfoCache, i, combined.size(), i >= switchedFrom,
                                      *recentlyPlayedChanged, timeout))
            applied = false;

    // Sent once for the batch, however many items changed what the recently played list shows.
    if (*recentlyPlayedChanged) post(kRecentlyPlayedUpdated);
    if (endCloudApply()) post(kCloudSyncFinished);
    completion(applied);
}

// Works in three steps: read the stored metadata date, fetch details if it differs, then write
// everything in one block on the context. False means the store could not be read or written; an
// item that is no longer stored gives true, as there is nothing to update.
bool CloudMediaItemWriters::updateMediaItemFromCloud(const CloudSyncMediaItem& item, TVInfoCache& tvInfoCache,
                                                     size_t index, size_t batchCount, bool switchedWithSource,
                                                     std::atomic<bool>& recentlyPlayedChanged,
                                                     double timeout) {
    auto context = store_.managedContext();
    // A short look first: whether the metadata moved, so that the fetch runs off the context.
    bool failed = false, found = false;
    std::optional<Date> storedMetadataDate;
    context->performAndWait([&] {
        auto row = store_.fetchMediaItemEntity(item.id, false);
        if (!row)
            failed = true;
        else if (*row) {
            found = true;
            storedMetadataDate = (*row)->metadataUpdateDate();
        }
    });
    if (failed) return false;
    if (!found) return true;
    std::optional<RelinkMetadata> fetched;
    // Equal dates, including two absent ones, skip the lookup, so a mere progress change costs no
    // request.
    if (storedMetadataDate != item.metadataUpdateDate)
        fetched = fetchRelinkMetadata(item, tvInfoCache, timeout);

    bool ok = true;
    context->performAndWait([&] {
        // Fetched anew because the row may have been changed or deleted while the request was
        // running. If it is gone, the item is done and ok stays true.
        auto current = store_.fetchMediaItemEntity(item.id, false);
        if (!current) {
            ok = false;
            return;
        }
        if (!*current) return;
        auto& row = **current;
        // Must be worked out before the setters below run; afterwards the row would match the
        // record and no change would be seen. A value absent from the record counts as changed.
        const bool progressChanged = !item.progress || *item.progress != row.progress() || !item.watched ||
                                     *item.watched != row.watched() || !item.displayableInRecently ||
                                     *item.displayableInRecently != row.displayableInRecently();
        row.setUpdateDate(item.updateDate);
        // For switched items the store has already set this flag for the whole source, and the
        // first item of the source decided it. Writing each record's own flag could leave single
        // items out of step.
        if (!switchedWithSource) row.setIsEnable(item.isEnable.value_or(true));
        row.setProgress(item.progress.value_or(0));
        row.setWatched(item.watched.value_or(false));
        row.setTmdbSearchTitle(item.tmdbSearchTitle);
        // Numbers wider than their 16-bit columns are clamped by the store, never wrapped.
        row.setTmdbSearchYear(item.tmdbSearchYear.value_or(-1));
        row.setRelatedTmdbTVID(item.relatedTmdbTVID.value_or(-1));
        row.setDisplayableInRecently(item.displayableInRecently.value_or(true));
        row.setFileCreateDate(item.fileCreateDate);
        row.setFileUpdateDate(item.fileUpdateDate);
        // Updated only where both record and row have local info; a row without it does not get
        // one here.
        if (item.localInfo) {
            if (auto info = row.localInfo()) {
                const auto& cloud = *item.localInfo;
                info->setUpdateDate(cloud.updateDate);
                info->setName(cloud.name);
                info->setDuration(cloud.duration.value_or(0));
                info->setFileSize(cloud.fileSize.value_or(0));
                info->setResolution(cloud.resolution);
                info->setWidth(cloud.width.value_or(0));
                info->setHeight(cloud.height.value_or(0));
                info->setIsVertical(cloud.isVertical.value_or(false));
                info->setIsHDR(cloud.isHDR.value_or(false));
                info->setIsDolbyVision(cloud.isDolbyVision.value_or(false));
                info->setIsDolbyVisionP5(cloud.isDolbyVisionP5.value_or(false));
            }
        }
        bool displayRefresh = false, recentRefresh = false;
        // The two refreshes exclude each other: with equal dates a progress change refreshes the
        // recently played list, while a moved date refreshes the item's tile.
        if (row.metadataUpdateDate() == item.metadataUpdateDate) {
            recentRefresh = progressChanged;
        } else {
            // Moved since the look above without a fetch: kept for the next delivery.
            if (fetched && relinkMediaItemMetadata(item, row, *fetched)) {
                // Discards the field changes made above along with the half-done links, so the row
                // is never saved with new values and old metadata.
                context->rollback();
                ok = false;
                return;
            }
            displayRefresh = true;
        }
        // Set only after the re-link, which compares the row's old season with the record's. Set
        // earlier, a move from season 1 to season 2 would look like the same season and the old
        // one would not be removed.
        row.setSeasonNumber(item.seasonNumber);
        row.setEpisodeNumber(item.episodeNumber);
        // Built once the row holds its final links and numbers, but handed to the scraper only
        // after the save has succeeded.
        auto tile = displayMediaItem(row, true, MediaType::TV);
        if (!store_.coreDataStack().saveContext()) {
            context->rollback();
            ok = false;
            return;
        }
        store_.deleteAllUselessScrapeInfo();
        CXLogger::info(std::string(kLog) + "Update Media Item From iCloud: update and " +
                       (displayRefresh || recentRefresh ? "refresh UI " : "do not refresh UI ") +
                       std::to_string(index + 1) + "/" + std::to_string(batchCount));
        // Reached only after a successful save, so an item that was rolled back triggers no
        // notification.
        if (recentRefresh) recentlyPlayedChanged = true;
        if (displayRefresh && tile)
            MediaScrapper::shared().setMediaItemUpdate(
                MediaScrapper::UserInfo{{"newDisplayMediaItem", *tile}});
    });
    return ok;
}

// ---- Re-link ---------------------------------------------------------------------------------

CloudMediaItemWriters::RelinkMetadata
CloudMediaItemWriters::fetchRelinkMetadata(const CloudSyncMediaItem& item, TVInfoCache& tvInfoCache,
                                           double timeout) const {
    // Runs off the context, because the awaits below may block for the whole time-out. The result
    // tells the re-link what to do: link a movie or show, clear both links when the record has no
    // TMDB id, or leave everything as it is.
    RelinkMetadata metadata;
    if (item.tmdbMovieId) {
        bool inTime = false;
        metadata.movie = awaitMovieInfo(*item.tmdbMovieId, timeout, inTime);
        if (!inTime)
            CXLogger::error(std::string(kLog) + "Get tmdb movie info time out " +
                            std::to_string(*item.tmdbMovieId));
        // A time-out and an empty answer both end as none, so a failed lookup keeps the links the
        // row already has.
        metadata.kind = metadata.movie ? RelinkMetadata::Kind::movie : RelinkMetadata::Kind::none;
        return metadata;
    }
    if (!item.tmdbTVId) {
        metadata.kind = RelinkMetadata::Kind::plainVideo;
        return metadata;
    }
    const auto key = tvInfoCacheKey(*item.tmdbTVId, item.seasonNumber);
    // The cache lives for one batch, so episodes of the same season share an answer within it.
    if (auto hit = tvInfoCache.get(key)) {
        CXLogger::info(std::string(kLog) +
                       "getTVInfoWithSeasonNumber - Succeed to get TMDB TV info from cache by id: " + key);
        metadata.tv = std::move(hit);
    } else {
        bool inTime = false;
        metadata.tv = awaitTVInfo(*item.tmdbTVId, item.seasonNumber, timeout, inTime);
        if (!inTime)
            CXLogger::error(std::string(kLog) + "get tmdb tv info time out " +
                            std::to_string(*item.tmdbTVId));
        // Only an answer that came in time is kept (or clears the key); a late one is dropped.
        if (inTime) tvInfoCache.set(key, metadata.tv);
    }
    metadata.kind = metadata.tv ? RelinkMetadata::Kind::tv : RelinkMetadata::Kind::none;
    return metadata;
}

// Changes the row's type and links but does not save. Call it inside the context's block, and roll
// back on an error: by then the row may have lost its old links or new entities may have been
// inserted.
std::optional<NSError> CloudMediaItemWriters::relinkMediaItemMetadata(const CloudSyncMediaItem& item,
                                                                      MediaItemEntity& row,
                                                                      const RelinkMetadata& metadata) {
    auto context = store_.managedContext();
    switch (metadata.kind) {
    case RelinkMetadata::Kind::none:
        // Returns before the date is set, so the row's metadata date still differs from the
        // record's.
        return std::nullopt;
    case RelinkMetadata::Kind::plainVideo:
        row.setType(std::string("Video"));
        row.setMovieInfo(nullptr);
        row.setTvInfo(nullptr);
        break;
    case RelinkMetadata::Kind::movie: {
        // Comes before the show link is cleared, since the helper receives only the row and finds
        // the old show and season through it.
        store_.removeSeasonLeftBy(row);
        row.setType(std::string("Movie"));
        row.setTvInfo(nullptr);
        auto info = MediaItemMovieInfo::fromTmdbMovie(*metadata.movie);
        // Looked up by TMDB id, so items of the same movie share one entity. A stored one is
        // linked as it is; only a new one is filled from the fetched record.
        auto stored = store_.fetchMovieInfoEntity(info.tmdbID);
        if (!stored) return stored.error();
        if (*stored) {
            row.setMovieInfo(*stored);
        } else {
            auto added = context->insertNew<MovieInfoEntity>();
            added->fill(info);
            if (auto error = store_.attachMovieMetadata(*added, info, false)) return error;
            row.setMovieInfo(added);
        }
        break;
    }
    case RelinkMetadata::Kind::tv: {
        // The row still holds its old show and season here. When the record names them again,
        // the season stays: deleting it and then looking it up by TMDB id would leave the show
        // without it.
        auto oldShow = row.tvInfo();
        // Show and season must both match. For a row at season 2 of a show, a record naming season
        // 2 of it keeps the season, and one naming season 3 has it removed. The record's number is
        // clamped first because the row holds the clamped one.
        const bool sameSeason = oldShow && oldShow->tmdbID() == metadata.tv->id &&
                                row.seasonNumber() == clamped16(item.seasonNumber);
        if (!sameSeason) store_.removeSeasonLeftBy(row);
        auto info = MediaItemTVInfo::fromTmdbTV(*metadata.tv);
        row.setType(std::string("TV"));
        row.setMovieInfo(nullptr);
        auto stored = store_.fetchTVInfoEntity(info.tmdbID);
        if (!stored) return stored.error();
        if (auto show = *stored) {
            row.setTvInfo(show);
            if (info.seasonInfoList && !info.seasonInfoList->empty()) {
                auto seasons = store_.fetchOrInsertSeasonEntities(*info.seasonInfoList, false);
                if (!seasons) return seasons.error();
                // Holds the TMDB ids the show already has, and grows as seasons are added. With 10
                // and 11 present and 11 and 12 fetched, only 12 is added, and a repeated 12 would
                // be added once.
                std::set<int64_t> had;
                for (const auto& season : show->seasons())
                    had.insert(season->tmdbID());
                for (const auto& season : *seasons)
                    if (had.insert(season->tmdbID()).second) show->addSeasonsObject(season);
            }
        } else {
            // A show not stored yet is inserted, filled and given its attached metadata before the
            // row links to it. If attaching fails, the caller's rollback discards the inserted
            // entity.
            auto added = context->insertNew<TVInfoEntity>();
            added->fill(info);
            if (auto error = store_.attachShowMetadata(*added, info, false)) return error;
            row.setTvInfo(added);
        }
        break;
    }
    }
    // The new date only with the links it stands for.
    row.setMetadataUpdateDate(item.metadataUpdateDate);
    return std::nullopt;
}
