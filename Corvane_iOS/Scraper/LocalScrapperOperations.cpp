#include "Corvane_iOS/Scraper/LocalScrapperOperations.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Scraper/LocalScrapperNFO.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/StringCompare.h"

#include <cstdio>
#include <mutex>
#include <set>

// ---- Recording ---------------------------------------------------------------------------------

LocalScrapeFileInfoOperation::LocalScrapeFileInfoOperation(std::shared_ptr<FileObject> fileObject_,
                                                           FileSource fileSource_,
                                                           std::shared_ptr<FileProviderBasic> fileProvider_,
                                                           std::optional<std::string> accessURL_)
    : fileObject(std::move(fileObject_)), fileSource(std::move(fileSource_)),
      fileProvider(std::move(fileProvider_)), accessURL(std::move(accessURL_)) {}

LocalScrapeFileInfoOperation::~LocalScrapeFileInfoOperation() {
    std::puts("Deiniting localScrapeFileInfoQueue");
}

std::shared_ptr<DispatchQueue> LocalScrapeFileInfoOperation::lockQueue() const {
    // Never destroyed, as the claims below: an operation may still run while the statics go at exit.
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(makeLockQueue("com.lumora.localScrapeFileInfoQueueOperation"));
    return *queue;
}

void LocalScrapeFileInfoOperation::main() {
    if (isCancelled()) {
        finish();
        return;
    }
    // The record and its copy are awaited in a task; the operation keeps its queue's one place
    // until the task ends, so one queue's side files are recorded one after another.
    auto self = std::static_pointer_cast<LocalScrapeFileInfoOperation>(shared_from_this());
    Task<void>::detached([self] {
        LocalDBManager::shared().addLocalScrapperFileInfo(self->fileObject, self->fileSource,
                                                          self->fileProvider, self->accessURL);
        self->finish();
    });
}

// ---- Matching ----------------------------------------------------------------------------------

namespace {

std::mutex claimsMutex;
std::set<UUID>& claims() {
    static NoDestructor<std::set<UUID>> ids;
    return *ids;
}

// A path without its last component ("/" for a file at the root, "" for a bare name).
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class Kind { tvShowNFO, seasonNFO, namedNFO, namedImage, seasonImage, folderImage };

} // namespace

MatchLocalScrapperInfoOperation::MatchLocalScrapperInfoOperation(LocalScrapperFileInfo info)
    : localScrapperFileInfo(std::move(info)) {}

MatchLocalScrapperInfoOperation::~MatchLocalScrapperInfoOperation() {
    std::puts("Deiniting MatchLocalScrapperInfoOperation");
}

std::shared_ptr<DispatchQueue> MatchLocalScrapperInfoOperation::lockQueue() const {
    // Never destroyed, as the claims below: an operation may still run while the statics go at exit.
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(makeLockQueue("com.lumora.matchLocalScrapperInfoOperation"));
    return *queue;
}

bool MatchLocalScrapperInfoOperation::claim(const UUID& id) {
    std::lock_guard lock(claimsMutex);
    return claims().insert(id).second;
}

bool MatchLocalScrapperInfoOperation::isClaimed(const UUID& id) {
    std::lock_guard lock(claimsMutex);
    return claims().count(id) != 0;
}

void MatchLocalScrapperInfoOperation::finish() {
    if (!released_.exchange(true)) {
        std::lock_guard lock(claimsMutex);
        claims().erase(localScrapperFileInfo.id);
    }
    CXAsyncOperation::finish();
}

void MatchLocalScrapperInfoOperation::main() {
    const auto& info = localScrapperFileInfo;
    if (isCancelled() || !info.fileSourceID || !info.realPath || !info.localPath || !info.fileType) {
        finish();
        return;
    }
    auto& store = LocalDBManager::shared();
    // Matched meanwhile by a run that read the list before this one was queued: once is enough.
    bool matched = false;
    store.managedContext()->performAndWait([&] {
        auto row = store.fetchLocalScrapperFileInfoEntity(info.id);
        matched = row && *row && (*row)->hasMatched();
    });
    if (matched) {
        finish();
        return;
    }

    const std::string folder = info.realFolderPath().value_or("");
    const auto baseName = info.relatedVideoName();
    const auto season = info.imageSeasonNumber();
    Kind kind;
    if (*info.fileType == LocalInfoFileType::nfo) {
        if (info.isTVShowNFO())
            kind = Kind::tvShowNFO;
        else if (info.isSeasonNFO())
            kind = Kind::seasonNFO;
        else if (baseName)
            kind = Kind::namedNFO;
        else
            return finish();
    } else if (baseName) {
        kind = Kind::namedImage;
    } else if (season && *season >= 0) {
        kind = Kind::seasonImage;
    } else {
        kind = Kind::folderImage;
    }

    const bool named = kind == Kind::namedNFO || kind == Kind::namedImage;
    const std::string prefix = !named ? folder : (folder == "/" ? "/" + *baseName : folder + "/" + *baseName);
    auto fetched = store.getMediaItemIdWithPathBy(*info.fileSourceID, prefix);
    std::vector<MediaItemWithPath> candidates;
    const std::string lowerBase = baseName ? lowercased(*baseName) : std::string();
    // A subfolder with a tvshow.nfo of its own is another show: its episodes are that side file's,
    // whichever of the two is matched first.
    std::set<std::string> nearerShows;
    if (kind == Kind::tvShowNFO)
        if (auto below = store.fetchLocalScrapperFileInfoWithPaths(
                *info.fileSourceID, folder == "/" ? folder : folder + "/", std::nullopt))
            for (const auto& other : *below) {
                const std::string name = lowercased(lastComponent(other.realPath));
                if (name == "tvshow.nfo" && folderOf(other.realPath) != folder)
                    nearerShows.insert(folderOf(other.realPath));
            }
    for (const auto& item : fetched ? *fetched : std::vector<MediaItemWithPath>{}) {
        const std::string parent = folderOf(item.realPath);
        const std::string grandparent = folderOf(parent);
        bool keep = false;
        switch (kind) {
        case Kind::tvShowNFO:
            // Episodes beside the show's side file, or one folder down (seasons, specials).
            keep = parent == folder || (grandparent == folder && !nearerShows.count(parent));
            break;
        case Kind::seasonNFO:
            keep = parent == folder;
            break;
        case Kind::namedNFO:
        case Kind::namedImage:
            // The video it names: same folder, same name without extension, case ignored. A
            // mere prefix would give Alien.nfo to "Alien 2.mkv" and "Aliens.mkv" too.
            keep =
                parent == folder && lowercased(sideFileBaseName(lastComponent(item.realPath))) == lowerBase;
            break;
        case Kind::seasonImage:
            keep = item.seasonNumber == season && grandparent == folder;
            break;
        case Kind::folderImage:
            keep = parent == folder || grandparent == folder;
            break;
        }
        if (keep) candidates.push_back(item);
    }

    // A Local source outside Documents keeps the user's own file where it is; every other
    // source's copy lies below Documents.
    const std::string localFile = info.absoluteLocalPath();
    switch (kind) {
    case Kind::tvShowNFO:
    case Kind::seasonNFO: {
        if (candidates.empty() || localFile.empty()) break;
        auto document = readNFODocument(localFile);
        if (!document) break;
        if (kind == Kind::tvShowNFO) {
            auto record = localTVInfoFromXML(*document);
            if (!record) break;
            for (const auto& item : candidates)
                store.linkLocalTVInfo(*record, item.id, info.id);
        } else {
            auto record = localTVSeasonInfoFromXML(*document);
            if (!record) break;
            for (const auto& item : candidates)
                store.linkLocalTVSeasonInfo(*record, item.id, info.id);
        }
        break;
    }
    case Kind::namedNFO:
        if (localFile.empty()) break;
        for (const auto& item : candidates) {
            // Read anew per item: each item gets a record of its own.
            auto document = readNFODocument(localFile);
            if (!document) continue;
            auto root = document->root();
            if (!root) continue;
            if (root->nameView() == "movie")
                if (auto record = localMovieInfoFromXML(*document))
                    store.linkLocalMovieInfo(*record, item.id, info.id);
            if (root->nameView() == "episodedetails")
                if (auto record = localTVEpisodeInfoFromXML(*document))
                    store.linkLocalTVEpisodeInfo(*record, item.id, info.id);
        }
        break;
    case Kind::namedImage:
    case Kind::seasonImage:
    case Kind::folderImage:
        for (const auto& item : candidates)
            store.linkLocalImage(item.id, info.id);
        break;
    }
    finish();
}
