/*
 * Turns one video file into a stored library item. Control runs from main() to decide(), which
 * reads the source and builds the Run, then takes the first way that applies: a stored show, a
 * name request, a hash request or a plain item. Proxy answers come back through nameScraped() and
 * hashScraped(), which build the item from whatever was found. Each path that stores goes through
 * store() into saveTogether(), whose queue is shared by all operations in the process. The closure
 * queued with the item announces the tile and calls finish(), so a path that returns early has to
 * call finish() itself.
 */
#include "Corvane_iOS/Scraper/MediaMetadataOperation.h"

#include "Platform/Dispatch/Internal/NoDestructor.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/TMDBScrapeResult.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kTag = "[MediaMetadataOperation] ";

// Drops only the last extension: "Show.S01E02.mkv" gives "Show.S01E02", and a name that is nothing
// but ".mkv" stays as it is.
std::string withoutExtension(const std::string& name) {
    return std::filesystem::path(name).stem().string();
}

// An answer can be present and still carry neither record; it counts as unmatched here, so
// thumbnailURL() goes on to look for a link.
bool hasRecord(const std::optional<TMDBScrapeResult>& result) {
    return result && (result->movieInfo || result->tvInfo);
}

// Gives none for a missing answer and for a movie, so the item is then saved without a show.
std::optional<MediaItemTVInfo> showOf(const std::optional<TMDBScrapeResult>& result) {
    if (!result || !result->tvInfo) return std::nullopt;
    return MediaItemTVInfo::fromTmdbTV(*result->tvInfo);
}

using SavedTile = Result<std::optional<DisplayMediaItem>>;

// Holds its own copies, because saveTogether() may return to the queuing operation long before
// another thread writes the item.
struct PendingSave {
    MediaItem item;
    std::optional<MediaItemTVInfo> tvInfo;
    std::optional<URL> thumbnailURL;
    // Called once with the item's result, on the writing thread and with the queue's mutex
    // released.
    std::function<void(const SavedTile&)> saved;
};

// The saves of the operations running at once are written together: the first to find no write
// under way writes every save queued until then in one transaction, and again while more come.
// Each operation goes on (announces, counts, finishes) only once its item is committed.
struct SaveQueue {
    // Guards the two fields below. It is not held during a store call or a callback, so other
    // operations can queue saves while a write runs.
    std::mutex mutex;
    std::vector<PendingSave> pending;
    // True from the moment a thread becomes the writer until it finds `pending` empty, so at most
    // one thread writes at a time.
    bool writing = false;
};

// Returns at once when another thread is writing; otherwise the caller becomes the writer and
// stays until the queue is empty, running other operations' callbacks too. For example, while A's
// item is written, B, C and D queue theirs and return; A's next round writes those three in one
// call.
void saveTogether(PendingSave save) {
    // Never destroyed: an operation may still save on a queue thread while the process exits.
    static NoDestructor<SaveQueue> queue;
    {
        std::lock_guard lock(queue->mutex);
        queue->pending.push_back(std::move(save));
        // The save is not lost by leaving here: the writer looks at `pending` again under this
        // mutex before it gives up its role.
        if (queue->writing) return;
        queue->writing = true;
    }
    auto& store = LocalDBManager::shared();
    for (;;) {
        std::vector<PendingSave> batch;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->pending.empty()) {
                // Must be cleared under the same lock as the empty check. Otherwise a save pushed
                // between the two would see a writer, return, and wait until some later save came
                // along.
                queue->writing = false;
                return;
            }
            // Takes everything queued so far, in order of arrival, and leaves `pending` empty for
            // saves that come during the write.
            batch.swap(queue->pending);
        }
        if (batch.size() == 1) {
            auto& one = batch.front();
            one.saved(store.saveNewMediaItem(one.item, one.tvInfo, one.thumbnailURL, false));
            continue;
        }
        // Three parallel lists: index i in each belongs to batch[i]. The fields are moved out, so
        // afterwards only `saved` may be used in a batch entry.
        std::vector<MediaItem> items;
        std::vector<std::optional<MediaItemTVInfo>> tvInfos;
        std::vector<std::optional<URL>> thumbnailURLs;
        for (auto& each : batch) {
            items.push_back(std::move(each.item));
            tvInfos.push_back(std::move(each.tvInfo));
            thumbnailURLs.push_back(std::move(each.thumbnailURL));
        }
        // The loop below relies on one result per item, in the order the items were given.
        auto tiles = store.saveNewMediaItems(items, tvInfos, thumbnailURLs, false);
        for (size_t i = 0; i < batch.size(); ++i)
            batch[i].saved(tiles[i]);
    }
}

} // namespace

// hashScrapeInfo reads the members fileObject and fileSource, not the moved-from parameters, so
// both must stay declared before it in the class. A null file gives no hash.
MediaMetadataOperation::MediaMetadataOperation(std::shared_ptr<FileObject> fileObject_,
                                               std::optional<FileNameExtractedMediaInfo> info,
                                               std::shared_ptr<FileProviderBasic> provider_,
                                               FileSource fileSource_)
    : fileObject(std::move(fileObject_)), fileSource(std::move(fileSource_)),
      fileNameExtractedMediaInfo(std::move(info)), provider(std::move(provider_)),
      hashScrapeInfo(fileObject ? HashScrapeInfo::of(*fileObject, fileSource.providerType) : std::nullopt) {}

MediaMetadataOperation::~MediaMetadataOperation() {
    std::puts("Deiniting MediaMetadataOperation");
}

std::shared_ptr<DispatchQueue> MediaMetadataOperation::lockQueue() const {
    // Never destroyed: an operation may still start on a queue thread while the process exits.
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(makeLockQueue("com.lumora.getMetaDataAsyncOperation"));
    return *queue;
}

// Works only while a shared_ptr owns the operation. Closures capture the result to keep the
// operation alive until the proxy has answered or the save is done.
std::shared_ptr<MediaMetadataOperation> MediaMetadataOperation::self() {
    return std::static_pointer_cast<MediaMetadataOperation>(shared_from_this());
}

void MediaMetadataOperation::main() {
    // The one null check for fileObject; the later steps dereference it without asking again.
    if (isCancelled() || !fileObject) return finish();
    // The access URL may block for a drive's answer: an operation started on the main queue
    // moves off it first.
    if (DispatchQueue::isMainThread()) {
        DispatchQueue::global()->async([self = self()] { self->decide(); });
        return;
    }
    decide();
}

// A name match goes before the hash, but the hash is not wasted: scrapeByName() sends it along
// with the name.
void MediaMetadataOperation::decide() {
    auto& library = LocalDBManager::shared();
    // Also guards each dereference of fileNameExtractedMediaInfo below, which may be empty.
    const bool byName = fileNameExtractedMediaInfo && fileNameExtractedMediaInfo->isAllowed();
    // The source's check and the stored show's look-up wait for the store's context once: an
    // episode queue runs one file at a time while the other saves keep the context busy.
    Result<std::optional<FileSource>> stored{std::optional<FileSource>{}};
    std::optional<MediaItemTVInfo> show;
    library.managedContext()->performAndWait([&] {
        stored = library.fetchFileSource(fileSource.id);
        // The show is looked up only once the source is known to be readable, present and enabled.
        if (stored && *stored && (*stored)->isEnable && byName) show = storedShow(*fileNameExtractedMediaInfo);
    });
    if (!stored) {
        // Unknown is not gone, but nothing may be stored for a source that cannot be read.
        CXLogger::error(std::string(kTag) + "Could not read the file source of " + fileObject->name() + ": " +
                        stored.error().localizedDescription());
        return finish();
    }
    // A missing row and a disabled source end alike, without a log line.
    if (!*stored || !(*stored)->isEnable) return finish();

    Run run;
    run.name = withoutExtension(fileObject->name());
    // Only a Local source gets its URL up front. For others it stays empty here, and
    // thumbnailURL() may ask for it later.
    if ((*stored)->providerType == FileSourceProviderType::Local)
        run.accessURL = SharedUtils::accessURL(fileObject, provider).url;
    run.videoFile = VideoFileObject(*fileObject);
    // Built from the two fields set above, so it has to come after them.
    run.metaData = VideoMetaData(run.videoFile, run.accessURL);

    if (byName) {
        if (show) return reuseStoredShow(*fileNameExtractedMediaInfo, *show, run);
        return scrapeByName(*fileNameExtractedMediaInfo, std::move(run));
    }

    if (hashScrapeInfo) {
        // Copied into the closure, since the answer arrives after this method has returned.
        auto hash = *hashScrapeInfo;
        ScrapperServerApiV2::shared()->scrapeHash(
            hash.contentHash, hash.providerType,
            [self = self(), hash, run](std::optional<TMDBScrapeResult> result) {
                DispatchQueue::global()->async(
                    [self, result = std::move(result), hash, run] { self->hashScraped(result, hash, run); });
            });
        return;
    }
    // Neither a usable name nor a hash: the file becomes a plain item. The typed empty optional
    // selects the scrape-result form of fromVideoFile(); reuseStoredShow() passes the name's info
    // instead.
    auto item = MediaItem::fromVideoFile(run.videoFile, fileSource, run.accessURL, run.metaData,
                                         std::optional<TMDBScrapeResult>());
    store(item, std::nullopt, std::nullopt, run, true);
}

// A TMDB id decides alone: when no show is stored for it, the title is not tried and the file goes
// on to scrapeByName().
std::optional<MediaItemTVInfo> MediaMetadataOperation::storedShow(const FileNameExtractedMediaInfo& info) {
    // A name without an episode number, such as a movie's, has no show to find. Episode 0 is
    // accepted.
    if (!info.episode || *info.episode < 0) return std::nullopt;
    // A name with an episode but no season counts as season 1; an explicit season 0 stays 0.
    int64_t season = info.season.value_or(1);
    // The file takes the show's own fields and joins its row; the seasons, episodes and credits
    // are the show's already, and reading them for every episode of a scan grew with the show.
    const auto record = LocalDBManager::ShowRecord::ownFields;
    if (info.tmdbid) {
        auto found = LocalDBManager::shared().fetchTVInfoRelatedTmdbTVID(*info.tmdbid, season, record);
        if (!found) {
            // The proxy still knows the show: a failed read costs a request, not the file.
            CXLogger::error(std::string(kTag) + "Could not look up the stored show " +
                            std::to_string(*info.tmdbid) + ": " + found.error().localizedDescription());
            return std::nullopt;
        }
        return *found;
    }
    if (info.title && !info.title->empty()) {
        auto found =
            LocalDBManager::shared().fetchTVInfoSearchTitle(*info.title, info.year.value_or(-1), season, record);
        if (!found) {
            CXLogger::error(std::string(kTag) + "Could not look up the stored show " + *info.title + ": " +
                            found.error().localizedDescription());
            return std::nullopt;
        }
        return *found;
    }
    return std::nullopt;
}

// Needs no proxy request: the show's fields are copied onto the item, and the show itself goes to
// store() with it.
void MediaMetadataOperation::reuseStoredShow(const FileNameExtractedMediaInfo& info, const MediaItemTVInfo& show,
                                             const Run& run) {
    int64_t season = info.season.value_or(1);
    CXLogger::debug("TV info already existed, we speed up this operation");
    auto item = MediaItem::fromVideoFile(run.videoFile, fileSource, run.accessURL, run.metaData, info);
    item.type = MediaType::TV;
    // Uses the same default as storedShow(), so the item carries the season its show was looked up
    // for. Change the two together.
    item.seasonNumber = season;
    item.relatedTmdbTVID = show.tmdbID;
    item.tvInfoId = show.id;
    item.tvInfoTmdbId = show.tmdbID;
    item.tvInfoName = show.name;
    item.tvInfoOverview = show.overview;
    item.tvInfoPosterImage = show.posterImage;
    item.tvInfoBackdropImage = show.backdropImage;
    store(item, show, std::nullopt, run, false);
}

void MediaMetadataOperation::scrapeByName(const FileNameExtractedMediaInfo& info, Run run) {
    // With no name to ask for, this goes on as an empty answer, so the file is still stored as an
    // unmatched item.
    if (!info.fileName) return nameScraped(std::nullopt, run);
    std::optional<std::string> hash;
    int64_t code = 0;
    if (hashScrapeInfo) {
        hash = hashScrapeInfo->contentHash;
        code = hashScrapeInfo->providerType;
    }
    auto completion = [self = self(), run](std::optional<TMDBScrapeResult> result) {
        DispatchQueue::global()->async(
            [self, result = std::move(result), run] { self->nameScraped(result, run); });
    };
    auto api = ScrapperServerApiV2::shared();
    // The presence of an episode number, not its value, chooses between the movie and the show
    // request.
    if (!info.episode)
        api->scrapeMoive(*info.fileName, info, hash, code, completion);
    else
        api->scrapeTV(*info.fileName, info, hash, code, completion);
}

// Starts from the run's URL, which only a Local source has, and keeps it for a matched item. An
// unmatched file on another drive starts with none and gets the drive's link if one comes; a
// failed request leaves the starting value. May block while the drive answers.
std::optional<URL> MediaMetadataOperation::thumbnailURL(const std::optional<TMDBScrapeResult>& result,
                                                        const Run& run, bool logged) {
    std::optional<URL> url = run.accessURL;
    if (hasRecord(result) || fileSource.providerType == FileSourceProviderType::AliyunDrive) return url;
    if (logged)
        CXLogger::debug("get Thumbnail with " + run.name + " and file provider " +
                        rawValue(fileSource.providerType) + " ");
    if (auto found = SharedUtils::accessURL(fileObject, provider).url) url = found;
    return url;
}

// An empty answer needs no branch of its own: the item is built without a record, showOf() gives
// none, and thumbnailURL() asks for a link.
void MediaMetadataOperation::nameScraped(const std::optional<TMDBScrapeResult>& result, const Run& run) {
    CXLogger::debug("start scrape with name " + run.name + "...");
    auto item = MediaItem::fromVideoFile(run.videoFile, fileSource, run.accessURL, run.metaData, result);
    store(item, showOf(result), thumbnailURL(result, run, true), run, true);
}

void MediaMetadataOperation::hashScraped(const std::optional<TMDBScrapeResult>& result,
                                         const HashScrapeInfo& hash, const Run& run) {
    // No answer at all stores the item without a thumbnail URL, whereas an answer with neither
    // record still goes through thumbnailURL() below.
    if (!result) {
        CXLogger::debug(std::string(kTag) + "end scrape hash with no hash record ...");
        auto item = MediaItem::fromVideoFile(run.videoFile, fileSource, run.accessURL, run.metaData,
                                             std::optional<TMDBScrapeResult>());
        return store(item, std::nullopt, std::nullopt, run, true);
    }
    CXLogger::debug(std::string(kTag) + "end scrape hash with hash : " + hash.contentHash +
                    ", provider type: " + std::to_string(hash.providerType) + ", result is " +
                    rawValue(result->mediaType) + " ...");
    auto item = MediaItem::fromVideoFile(run.videoFile, fileSource, run.accessURL, run.metaData, result);
    store(item, showOf(result), thumbnailURL(result, run, false), run, true);
}

void MediaMetadataOperation::store(const MediaItem& item, const std::optional<MediaItemTVInfo>& tvInfo,
                                   const std::optional<URL>& thumbnailURL, const Run& run,
                                   bool cloudThumbnail) {
    std::optional<VideoFileObject> cloudFile;
    // Decided before the save and copied, because `run` belongs to the caller and may be gone when
    // the closure runs.
    if (cloudThumbnail && run.videoFile.isFromCloudDrive && item.isMissingArtwork()) cloudFile = run.videoFile;
    // A failed save is logged, a tile is announced, and a success without a tile announces
    // nothing; all three reach finish(), so the operation ends either way.
    saveTogether({item, tvInfo, thumbnailURL, [self = self(), cloudFile](const SavedTile& tile) {
                      if (!tile)
                          CXLogger::error(std::string(kTag) + "Could not store " + self->fileObject->name() + ": " +
                                          tile.error().localizedDescription());
                      else if (*tile)
                          // The flag and the item are one step against the coordinator's debounce tick.
                          MediaScrapper::shared().setMediaItemUpdate(
                              MediaScrapper::UserInfo{{kNewDisplayMediaItemKey, std::any(**tile)}});
                      if (cloudFile) CXUtils::saveCloudThumbnail(*cloudFile);
                      self->finish();
                  }});
}

// The atomic exchange lets exactly one caller past, even if two arrive at the same time.
void MediaMetadataOperation::finish() {
    // Every path ends here once; a second call would count the video twice.
    if (counted_.exchange(true)) return;
    // Raised before the post, so an observer that reads the count on the notification finds this
    // video included.
    MediaScrapper::shared().finishedFileCount.fetch_add(1);
    NotificationCenter::defaultCenter()->post(kScrapperChanged);
    CXAsyncOperation::finish();
}
