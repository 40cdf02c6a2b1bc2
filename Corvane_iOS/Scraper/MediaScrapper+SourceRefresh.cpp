#include "Corvane_iOS/Scraper/SourceRefresh.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/Scraper/LocalScrapperOperations.h"
#include "Corvane_iOS/Scraper/MediaMetadataOperation.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/RefreshConnection.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace SourceRefresh {

namespace {

using Queue = MediaScrapper::ObservedQueue;
constexpr const char* kPrefix = "refreshAllMediaItemFiles - ";

// One refresh's working state, shared by its steps.
struct Refresh {
    FileSource fileSource;
    std::optional<std::string> folderPath;
    std::optional<std::string> readablePath;
    std::string target;

    std::shared_ptr<FileProvider> provider;
    std::optional<std::string> walkReadablePath;
    // The library rows of the scope, by path (the first one of a path wins) and all of them.
    std::vector<MediaItemWithPath> existing;
    std::unordered_map<std::string, size_t> existingByPath;
    std::vector<LocalScrapperFileInfoWithPath> existingSideFiles;
    double walkStart = 0;

    // A video the library does not know, held until the walk's end when the scope has items:
    // it may be one of them moved or renamed.
    struct NewVideo {
        std::shared_ptr<FileObject> file;
        std::string path;
        std::string realPath;
    };

    std::mutex mutex;
    std::vector<NewVideo> newVideos;
    std::unordered_set<std::string> foundVideoPaths;
    std::unordered_set<std::string> foundSideFilePaths;
    std::atomic<bool> hasErrorWhenGetFileObject{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> folderFailed{false};

    // The stored rows are read while the walk runs. What the walk finds before they are known
    // waits, in order, and a walk that ends first leaves its end to the read. `rowsFailed`: they
    // could not be read, and the refresh touches nothing.
    std::mutex rowsMutex;
    bool rowsRead = false;
    bool rowsFailed = false;
    std::vector<std::shared_ptr<FileObject>> waiting;
    std::optional<std::optional<NSError>> endedBeforeRows;
};

struct FinishState {
    std::mutex mutex;
    // Targets whose walk has completed and that wait for the add-new queues to drain: a finish
    // ends exactly these, never a refresh that is still connecting or walking.
    std::vector<std::string> walkedTargets;
    // Sources whose walk has ended and whose side files wait for matching. Refreshes of several
    // sources share one observer per queue, installed with the first one's id: the match covers
    // all of them, not that one alone.
    std::set<UUID> sourcesToMatch;
};

// Never destroyed: a queue's observer may still end a refresh on a worker while the process
// exits.
FinishState& finishState() {
    static auto* state = new FinishState;
    return *state;
}

void logError(const std::string& text) { CXLogger::error(kPrefix + text); }

// The core every refresh end shares. `walked`: some walk ended since the last finish, which is
// what moves the library's update date; a refresh that walked nothing leaves it.
void refreshFinish(bool walked) {
    auto& scrapper = MediaScrapper::shared();
    for (auto queue : {Queue::addNewScrapeTv, Queue::addNewScrapeMovie}) {
        auto token = scrapper.takeQueueObserver(queue);
        if (!token) continue;
        (queue == Queue::addNewScrapeTv ? scrapper.addNewScrapeTvQueue() : scrapper.addNewScrapeMovieQueue())
            ->removeOperationCountObserver(*token);
    }
    if (walked) SharedSettings::setLastCorvaneUpdateDate(Date::now());
    if (!scrapper.isScrapping.load()) {
        scrapper.foundFileCount.store(0);
        scrapper.finishedFileCount.store(0);
    }
    NotificationCenter::defaultCenter()->post(kScrapperRefreshFileFinished);
    CXUtils::allowScreenSleepIfIdle();
}

// Ends the refreshes whose walks have completed; false when there were none.
bool finishWalked(const char* logText) {
    std::vector<std::string> ending;
    {
        std::lock_guard lock(finishState().mutex);
        ending.swap(finishState().walkedTargets);
    }
    if (ending.empty()) return false;
    auto& scrapper = MediaScrapper::shared();
    for (const auto& target : ending)
        scrapper.refreshingFileSourceTargetList->remove(target);
    refreshFinish(true);
    CXLogger::debug(std::string(kPrefix) + logText);
    return true;
}

bool scrapeQueuesEmpty() {
    auto& scrapper = MediaScrapper::shared();
    return scrapper.addNewScrapeTvQueue()->operationCount() == 0 &&
           scrapper.addNewScrapeMovieQueue()->operationCount() == 0;
}

void startSideFileMatching(const std::optional<UUID>& fileSourceID) {
    auto& scrapper = MediaScrapper::shared();
    if (scrapper.addNewLocalScrapeFileInfoQueue()->operationCount() != 0) return;
    if (auto token = scrapper.takeQueueObserver(Queue::addNewLocalScrapeFileInfo))
        scrapper.addNewLocalScrapeFileInfoQueue()->removeOperationCountObserver(*token);
    std::set<UUID> sources;
    {
        std::lock_guard lock(finishState().mutex);
        sources.swap(finishState().sourcesToMatch);
    }
    if (fileSourceID) sources.insert(*fileSourceID);
    for (const auto& id : sources)
        scrapper.matchLocalScrapperInfoWithMediaItem(id);
}

// Installs the observer of `queue` unless one is there; it calls the finish when the count
// reaches 0. With `recheck` the count is looked at once more after installing: a queue that
// drained between the caller's test and the installation is still seen.
void observe(Queue which, const std::shared_ptr<OperationQueue>& queue, const UUID& fileSourceID,
             bool fromSideFileQueue, const char* logText, bool recheck) {
    auto& scrapper = MediaScrapper::shared();
    static std::mutex installMutex;
    {
        std::lock_guard lock(installMutex);
        if (scrapper.hasQueueObserver(which)) return;
        std::string text = std::string(kPrefix) + logText;
        auto token = queue->observeOperationCount([fileSourceID, fromSideFileQueue, text](size_t count) {
            CXLogger::debug(text + std::to_string(count));
            if (count == 0) finishRefreshAllMediaItemFiles(fileSourceID, fromSideFileQueue);
        });
        scrapper.setQueueObserver(which, token);
    }
    if (recheck && queue->operationCount() == 0) finishRefreshAllMediaItemFiles(fileSourceID, fromSideFileQueue);
}

void foundItem(const std::shared_ptr<Refresh>& refresh, const std::shared_ptr<FileObject>& file) {
    auto& scrapper = MediaScrapper::shared();
    auto& store = LocalDBManager::shared();
    if (!file) {
        logError("hasErrorWhenGetFileObject when processing " + refresh->provider->type());
        refresh->hasErrorWhenGetFileObject = true;
        return;
    }
    if (refresh->stopped) return;
    // A source disabled or deleted while the walk runs stops it here; the walk is then cut short.
    // The sync engine's cached list is read, not the store: this runs once per listed file.
    auto sources = SyncEngine::shared().cachedFileSources();
    auto source = std::find_if(sources.begin(), sources.end(),
                               [&](const FileSource& s) { return s.id == refresh->fileSource.id; });
    if (source == sources.end() || !source->isEnable) {
        refresh->stopped = true;
        refresh->provider->stopSearchingVideos();
        return;
    }
    std::optional<std::string> accessPath;
    if (file->isLocalFile()) accessPath = SharedUtils::accessPath(file, refresh->provider);
    // A local file is known by its readable path alone: its own paths are not copied for nothing.
    std::string realPath = accessPath ? *accessPath : file->realPath();
    std::string path = accessPath ? realPath : file->path();
    if (!file->isVideo()) {
        if (!file->isNFO() && !file->isVideoInfoImage()) return;
        {
            std::lock_guard lock(refresh->mutex);
            refresh->foundSideFilePaths.insert(realPath);
        }
        auto recorded = store.fetchLocalScrapperFileInfo(refresh->fileSource.id, path);
        // Unreadable: left for a later refresh rather than recorded twice. A recorded file is
        // read again only when it changed since.
        if (!recorded || (*recorded && !(*recorded)->isChangedFrom(*file))) return;
        scrapper.addNewLocalScrapeFileInfoQueue()->addOperation(std::make_shared<LocalScrapeFileInfoOperation>(
            file, refresh->fileSource, refresh->provider, accessPath));
        return;
    }

    scrapper.foundFileCount.fetch_add(1);
    NotificationCenter::defaultCenter()->post(kScrapperChanged);
    {
        std::lock_guard lock(refresh->mutex);
        refresh->foundVideoPaths.insert(realPath);
    }
    if (auto known = refresh->existingByPath.find(path); known != refresh->existingByPath.end()) {
        const auto& item = refresh->existing[known->second];
        if (item.realPath == realPath) {
            if (item.isEnable && !*item.isEnable) store.enableMediaItem(item.id);
            scrapper.finishedFileCount.fetch_add(1);
            NotificationCenter::defaultCenter()->post(kScrapperChanged);
            return;
        }
        // Moved: the old item goes (from the cloud too) and the file is scraped as new.
        store.deleteMediaItem(item.id, true);
    }
    if (isBDMVStreamFile(realPath)) {
        auto provider = refresh->provider;
        auto fileSource = refresh->fileSource;
        // As the full scan does: the folder as the provider lists it (a Local file's readable
        // path is its file-system path, which the provider cannot list).
        const std::string& listed = isFileIDBased(fileSource.providerType) ? file->realPath() : file->path();
        std::string folder = listed.substr(0, listed.rfind('/'));
        SharedUtils::findDiscMainStream(
            folder, fileSource.providerType, provider, file,
            [provider, fileSource](std::optional<std::string> title, std::shared_ptr<FileObject> stream) {
                if (title && stream) {
                    stream->setName(*title);
                    return MediaScrapper::shared().enqueueAddNewMediaMetadataOperation(stream, provider, fileSource);
                }
                MediaScrapper::shared().finishedFileCount.fetch_add(1);
                NotificationCenter::defaultCenter()->post(kScrapperChanged);
            });
        return;
    }
    if (!refresh->existing.empty()) {
        std::lock_guard lock(refresh->mutex);
        refresh->newVideos.push_back({file, path, realPath});
        return;
    }
    scrapper.enqueueAddNewMediaMetadataOperation(file, refresh->provider, refresh->fileSource);
}

// The walk's report of one file: held until the stored rows are known.
void foundFile(const std::shared_ptr<Refresh>& refresh, const std::shared_ptr<FileObject>& file) {
    std::vector<std::shared_ptr<FileObject>> earlier;
    {
        std::lock_guard lock(refresh->rowsMutex);
        if (!refresh->rowsRead) {
            refresh->waiting.push_back(file);
            return;
        }
        if (refresh->rowsFailed) return;
        earlier.swap(refresh->waiting);
    }
    for (const auto& held : earlier)
        foundItem(refresh, held);
    foundItem(refresh, file);
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The items of `missing` whose file is one of the walk's new videos: the same name and size
// elsewhere in the scope (moved), or the same size and modification date in the same folder
// (renamed). Only a pair that has no other candidate on either side counts; such an item takes
// the new location and keeps its id. The carried items' ids; their videos leave `held`.
std::set<UUID> carryOverMovedItems(const std::vector<UUID>& missing, std::vector<Refresh::NewVideo>& held) {
    auto& store = LocalDBManager::shared();
    struct Gone {
        UUID id;
        std::string realPath;
        int64_t size;
        std::optional<Date> modified;
    };
    std::vector<Gone> gone;
    for (const auto& id : missing) {
        auto item = store.fetchMediaItem(id, false);
        if (!item.ok() || !*item) continue;
        const auto& known = **item;
        // Without a known size nothing says that two files are one.
        if (!known.localInfo || !known.localInfo->fileSize || *known.localInfo->fileSize < 0) continue;
        gone.push_back({id, known.realPath, *known.localInfo->fileSize, known.fileUpdateDate});
    }
    auto same = [](const Gone& item, const Refresh::NewVideo& video) {
        if (video.file->size() != item.size) return false;
        if (nameOf(video.realPath) == nameOf(item.realPath)) return true;
        auto modified = video.file->modifiedDate();
        return folderOf(video.realPath) == folderOf(item.realPath) && modified && item.modified &&
               std::abs(modified->secondsSince1970 - item.modified->secondsSince1970) < 1.0;
    };
    std::vector<std::vector<size_t>> videosOf(gone.size()), itemsOf(held.size());
    for (size_t i = 0; i < gone.size(); ++i)
        for (size_t v = 0; v < held.size(); ++v)
            if (same(gone[i], held[v])) {
                videosOf[i].push_back(v);
                itemsOf[v].push_back(i);
            }
    std::set<UUID> carried;
    std::vector<bool> taken(held.size(), false);
    for (size_t i = 0; i < gone.size(); ++i) {
        if (videosOf[i].size() != 1) continue;
        const size_t v = videosOf[i].front();
        if (itemsOf[v].size() != 1) continue;
        const auto& video = held[v];
        LocalDBManager::FileLocation location{video.path, video.realPath, video.file->name(),
                                              video.file->parent(), video.file->modifiedDate()};
        auto moved = store.relocateMediaItem(gone[i].id, location);
        if (!moved.ok() || !*moved) continue; // scraped as new below, as before
        CXLogger::info(std::string("[MediaScrapper] ") + kPrefix +
                       "kept the item of a moved file: " + gone[i].realPath + " -> " + video.realPath);
        carried.insert(gone[i].id);
        taken[v] = true;
        MediaScrapper::shared().finishedFileCount.fetch_add(1);
        NotificationCenter::defaultCenter()->post(kScrapperChanged);
    }
    std::vector<Refresh::NewVideo> left;
    for (size_t v = 0; v < held.size(); ++v)
        if (!taken[v]) left.push_back(std::move(held[v]));
    held.swap(left);
    return carried;
}

// The stored rows could not be read after the walk had started: it ends as if it had never
// started, with nothing touched. Walks that ended meanwhile and wait for this one finish.
void endWithoutRows(const std::shared_ptr<Refresh>& refresh) {
    auto& scrapper = MediaScrapper::shared();
    scrapper.refreshingFileSourceTargetList->remove(refresh->target);
    scrapper.recursiveSearchFileSourceTargetList->remove(refresh->target);
    if (scrapeQueuesEmpty() && scrapper.recursiveSearchFileSourceTargetList->isEmpty() &&
        finishWalked("update all media files on file source queue finished")) {
        startSideFileMatching(std::nullopt);
        return;
    }
    if (scrapper.refreshingFileSourceTargetList->isEmpty()) refreshFinish(false);
}

void walkEnded(const std::shared_ptr<Refresh>& refresh, const std::optional<NSError>& error) {
    auto& scrapper = MediaScrapper::shared();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%f", Clock::currentTime() - refresh->walkStart);
    CXLogger::info(std::string("[MediaScrapper] refreshAllMediaItemFiles - Media found finished, Time elapsed: ") +
                   elapsed + " s. error is " + (error ? error->localizedDescription() : "NA"));
    // The rows are known here: the files found before them are compared first.
    std::vector<std::shared_ptr<FileObject>> earlier;
    bool rowsFailed = false;
    {
        std::lock_guard lock(refresh->rowsMutex);
        rowsFailed = refresh->rowsFailed;
        earlier.swap(refresh->waiting);
    }
    if (rowsFailed) return endWithoutRows(refresh);
    for (const auto& held : earlier)
        foundItem(refresh, held);

    // A walk cut short has not seen every file of the scope: what it did not reach is no sign
    // that a file is gone.
    bool cutShort = error || refresh->stopped || refresh->folderFailed || refresh->hasErrorWhenGetFileObject;
    std::vector<UUID> missing;
    std::vector<Refresh::NewVideo> held;
    {
        std::lock_guard lock(refresh->mutex);
        if (!cutShort && !refresh->foundVideoPaths.empty())
            for (const auto& item : refresh->existing)
                if (!refresh->foundVideoPaths.contains(item.realPath)) missing.push_back(item.id);
        held.swap(refresh->newVideos);
    }
    if (!missing.empty() && !held.empty()) {
        auto carried = carryOverMovedItems(missing, held);
        std::erase_if(missing, [&](const UUID& id) { return carried.contains(id); });
    }
    // A source disabled or deleted meanwhile gets no new items.
    if (!refresh->stopped)
        for (const auto& video : held)
            scrapper.enqueueAddNewMediaMetadataOperation(video.file, refresh->provider, refresh->fileSource);
    if (!missing.empty()) {
        CXLogger::info("[MediaScrapper] refreshAllMediaItemFiles - needDeleteMediaItemIds count: " +
                       std::to_string(missing.size()));
        LocalDBManager::shared().deleteMediaItems(missing);
        NotificationCenter::defaultCenter()->post(kMediaItemUpdated);
    } else if (cutShort) {
        CXLogger::info(std::string("[MediaScrapper] ") + kPrefix + "walk cut short, nothing deleted");
    }

    std::vector<UUID> missingSideFiles;
    {
        std::lock_guard lock(refresh->mutex);
        if (!cutShort && !refresh->foundSideFilePaths.empty())
            for (const auto& sideFile : refresh->existingSideFiles)
                if (!refresh->foundSideFilePaths.contains(sideFile.realPath)) missingSideFiles.push_back(sideFile.id);
    }
    // Not waited for: the walk's end does not hold on the store.
    if (!missingSideFiles.empty())
        DispatchQueue::global()->async([missingSideFiles] { LocalDBManager::shared().deleteLocalScrapperFileInfos(missingSideFiles); });

    {
        std::lock_guard lock(finishState().mutex);
        finishState().walkedTargets.push_back(refresh->target);
        finishState().sourcesToMatch.insert(refresh->fileSource.id);
    }
    scrapper.recursiveSearchFileSourceTargetList->remove(refresh->target);
    if (error) logError("get all media files error error: " + error->localizedDescription());

    const UUID id = refresh->fileSource.id;
    // Its drain before now is seen below, or by the scrape queues' finish.
    observe(Queue::addNewLocalScrapeFileInfo, scrapper.addNewLocalScrapeFileInfoQueue(), id, true,
            "Observe addNewLocalScrapeFileInfoQueue operationCount = ", false);
    if (scrapeQueuesEmpty() && scrapper.recursiveSearchFileSourceTargetList->isEmpty()) {
        finishWalked("update all media files on file source queue finished");
        startSideFileMatching(id);
        return;
    }
    observe(Queue::addNewScrapeTv, scrapper.addNewScrapeTvQueue(), id, false,
            "Observe addNewScrapeTvQueue operationCount = ", true);
    observe(Queue::addNewScrapeMovie, scrapper.addNewScrapeMovieQueue(), id, false,
            "Observe addNewScrapeMovieQueue operationCount = ", true);
}

// The scope of the library rows a refresh compares: a folder of realPath and a suffix of path.
struct Scope {
    std::optional<std::string> folder;
    std::optional<std::string> pathSuffix;
    std::optional<std::string> readablePath;
};

Scope scopeOf(const Refresh& refresh) {
    const auto& folderPath = refresh.folderPath;
    const auto type = refresh.fileSource.providerType;
    if (!folderPath) return {};
    if (type == FileSourceProviderType::Local) return {refresh.fileSource.path + *folderPath, {}, {}};
    if (!refresh.readablePath || !isFileIDBased(type)) return {*folderPath, {}, {}};
    if (type != FileSourceProviderType::AliyunDrive) return {*refresh.readablePath, {}, *refresh.readablePath};
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        auto at = folderPath->find('@', start);
        parts.push_back(folderPath->substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    if (folderPath->empty()) return {*refresh.readablePath, {}, *refresh.readablePath};
    if (parts.front() == "root") return {"/", parts.back(), {}};
    return {*refresh.readablePath, parts.back(), *refresh.readablePath};
}

void walkStart(const std::shared_ptr<Refresh>& refresh) {
    auto& scrapper = MediaScrapper::shared();
    auto& store = LocalDBManager::shared();
    CXUtils::keepScreenAwake();
    NotificationCenter::defaultCenter()->post(kScrapperRefreshFileStart);
    std::string searchPath = refresh->folderPath.value_or(refresh->fileSource.path);

    auto leave = [&] {
        scrapper.refreshingFileSourceTargetList->remove(refresh->target);
        // Nothing was walked: the finish is posted, the update date stays.
        if (scrapper.refreshingFileSourceTargetList->isEmpty()) refreshFinish(false);
    };
    auto account = store.fetchFileSourceProvider(refresh->fileSource.providerId);
    if (!account) {
        logError("could not read the source's account, nothing refreshed: " + account.error().localizedDescription());
        return leave();
    }
    if (!*account) return leave();

    auto scope = scopeOf(*refresh);
    refresh->walkReadablePath = scope.readablePath;
    auto sideFiles = store.fetchLocalScrapperFileInfoWithPaths(refresh->fileSource.id, scope.folder, scope.pathSuffix);
    if (!sideFiles) {
        logError("could not read the side files of the refreshed scope, nothing refreshed: " +
                 sideFiles.error().localizedDescription());
        return leave();
    }
    // The side-file read compares a bare prefix: only whole path components count here too.
    for (auto& sideFile : *sideFiles)
        if (!scope.folder || isPathInFolder(sideFile.realPath, *scope.folder))
            refresh->existingSideFiles.push_back(std::move(sideFile));

    // The stored rows: false when they cannot be read. Without them every found video would
    // look new and be stored twice: nothing is touched then.
    auto readRows = [&]() -> bool {
        auto rows = store.fetchMediaItemsWithPath(refresh->fileSource.id, scope.folder, scope.pathSuffix);
        if (!rows)
            logError("could not read the library items of the refreshed scope, nothing refreshed: " +
                     rows.error().localizedDescription());
        std::unordered_map<std::string, size_t> byPath;
        if (rows) {
            byPath.reserve(rows->size());
            for (size_t i = 0; i < rows->size(); ++i)
                byPath.emplace((*rows)[i].path, i);
        }
        std::optional<std::optional<NSError>> ended;
        {
            std::lock_guard lock(refresh->rowsMutex);
            if (rows) {
                refresh->existing = std::move(*rows);
                refresh->existingByPath = std::move(byPath);
                // An unchanged source finds each of them again.
                refresh->foundVideoPaths.reserve(refresh->existing.size());
            }
            refresh->rowsRead = true;
            refresh->rowsFailed = !rows;
            ended.swap(refresh->endedBeforeRows);
        }
        if (!rows && !ended) {
            refresh->stopped = true;
            if (refresh->provider) refresh->provider->stopSearchingVideos();
        }
        if (ended) walkEnded(refresh, *ended);
        return rows.ok();
    };
    // Only a Local source whose folder is gone needs to know, before it connects, whether the
    // library holds anything of it; every other refresh reads its rows while it walks.
    const bool rowsFirst = refresh->fileSource.providerType == FileSourceProviderType::Local &&
                           !FileManager::defaultManager().fileExists(refresh->fileSource.path);
    if (rowsFirst && !readRows()) return leave();

    auto outcome = RefreshConnection::connect({**account, refresh->fileSource, refresh->target,
                                               refresh->folderPath, !rowsFirst || !refresh->existing.empty()},
                                              scrapper.refreshingFileSourceTargetList);
    if (outcome.searchPath) searchPath = *outcome.searchPath;
    if (!outcome.provider) {
        if (scrapper.refreshingFileSourceTargetList->isEmpty()) refreshFinish(false);
        return;
    }
    refresh->provider = outcome.provider;
    refresh->walkStart = Clock::currentTime();
    scrapper.recursiveSearchFileSourceTargetList->append(refresh->target);

    auto found = [refresh](std::shared_ptr<FileObject> file) { foundFile(refresh, file); };
    auto ended = [refresh](std::optional<NSError> error) {
        {
            std::lock_guard lock(refresh->rowsMutex);
            if (!refresh->rowsRead) {
                refresh->endedBeforeRows = std::move(error);
                return;
            }
        }
        walkEnded(refresh, error);
    };
    auto failed = [refresh](const std::string& path, const std::string& text) {
        refresh->folderFailed = true;
        logError("could not read folder " + path + " when processing " + refresh->provider->type() + ": " + text);
    };
    std::shared_ptr<Progress> progress;
    // The walks that can name a folder they could not read are asked to.
    if (auto local = std::dynamic_pointer_cast<LocalFileProvider>(outcome.provider))
        progress = local->searchVideos(searchPath, found, failed, ended);
    else if (auto smb = std::dynamic_pointer_cast<SMBFileProvider>(outcome.provider))
        progress = smb->searchVideos(searchPath, found, failed, ended);
    else if (auto dav = std::dynamic_pointer_cast<WebDAVFileProvider>(outcome.provider))
        progress = dav->searchVideos(searchPath, found, failed, ended);
    else
        progress = outcome.provider->searchVideos(searchPath, refresh->walkReadablePath, found, ended);
    scrapper.addRecursiveSearchProgress(progress);
    if (!rowsFirst) readRows();
    store.clearDirtyPrivacyFolders(outcome.provider, refresh->fileSource);
}

} // namespace

void start(const FileSource& fileSource, const std::optional<std::string>& folderPath,
           const std::optional<std::string>& readablePath) {
    auto& scrapper = MediaScrapper::shared();
    auto refresh = std::make_shared<Refresh>();
    refresh->fileSource = fileSource;
    refresh->folderPath = folderPath;
    refresh->readablePath = readablePath;
    refresh->target = MediaScrapper::scanTarget(fileSource, folderPath.value_or(""));
    // Listed here, in one step with the test: two requests made before the first walk start
    // cannot both be accepted.
    if (!scrapper.refreshingFileSourceTargetList->appendIfAbsent(refresh->target)) return;
    scrapper.refreshAllMediaItemFilesQueue->async([refresh] { walkStart(refresh); });
}

void finishRefreshAllMediaItemFiles(const UUID& fileSourceID, bool fromSideFileQueue) {
    auto& scrapper = MediaScrapper::shared();
    if (!scrapeQueuesEmpty() || !scrapper.recursiveSearchFileSourceTargetList->isEmpty()) return;
    if (!fromSideFileQueue) finishWalked("refresh all media files on file source queue finished");
    startSideFileMatching(fileSourceID);
}

} // namespace SourceRefresh

void MediaScrapper::refreshMediaItemFiles(const FileSource& fileSource, std::optional<std::string> path,
                                          std::optional<std::string> namePath) {
    SourceRefresh::start(fileSource, path, namePath);
}
