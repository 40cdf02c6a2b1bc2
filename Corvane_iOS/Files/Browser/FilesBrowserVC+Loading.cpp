// Listing the browser's folder through the account's provider, then sorting, filtering and
// searching it by the view settings.
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"

#include "ArdoFileProvider/Core/FileObjectSorting.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Drives/AliyunDriveDisk.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIRefreshControl.h"

#include <algorithm>

namespace {

// An unset source counts as not local.
bool isLocalSource(const std::optional<FileSource>& source) {
    return source && source->providerType == FileSourceProviderType::Local;
}

// Drops blanks at both ends and keeps inner ones: for " ab " first is 1 and the last non-blank is
// 2, giving a length of 2. Text of blanks only returns early, so the second search always finds a
// character.
std::string trimmed(const std::string& text) {
    const char* blank = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blank);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

} // namespace

// The common entry for every reload: it updates title, privacy paths and bar, then makes sure
// there is a provider and starts the listing. Everything up to the account check also happens
// without an account. Main queue, since it writes fields and views.
void FilesBrowserVC::refreshContent() {
    if (selectedFileSource) {
        navigationItem.title = selectedFileSource->name;
        // Cleared before the fetch, so records removed from the database do not stay hidden here
        // when the fetch returns nothing.
        privacyFolderPathes.clear();
        if (auto folders = LocalDBManager::shared().fetchPrivacyFoldersOfSource(selectedFileSource->id))
            for (const auto& folder : *folders)
                privacyFolderPathes.push_back(isLocalSource(selectedFileSource)
                                                  ? trailingPath(folder.path, "").value_or(folder.path)
                                                  : folder.path);
    }
    // An open folder's name replaces the source's name set above.
    if (selectedFileFolderObject) navigationItem.title = selectedFileFolderObject->name();
    // Only the topmost screen updates the bar; a browser further down the stack would otherwise
    // change the bar of the screen above it.
    if (auto* navigation = navigationController();
        navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
    // Redraws the present listing at once; the new one arrives later through handleContentsResult.
    // Either view may not exist yet.
    if (listCollectionView) listCollectionView->reloadData();
    if (listTableView) listTableView->reloadData();
    if (!fileSourceProvider) return;

    const bool showHidden = CXDefaults::boolForKey("showHiddenFiles", false);
    // Cloud accounts go through the token check on each refresh and get a new provider from its
    // answer, so the listing starts only in the callback and this call returns before it.
    if (isCloudDrive(fileSourceProvider->type)) {
        CXLogger::info("[FilesBrowser] checking the token of " + rawValue(fileSourceProvider->type) +
                       " account, expiring " +
                       (fileSourceProvider->tokenExpireDate
                            ? fileSourceProvider->tokenExpireDate->description()
                            : std::string("never")));
        // A copy for the callback, which falls back to it when no renewed account comes back; the
        // field itself may have changed by then.
        const auto account = *fileSourceProvider;
        auto weak = weakSelf();
        // The renewal may answer on the token service's thread: the fields are written on the
        // main queue, before the load that reads them.
        SharedUtils::refreshCloudDriverToken(
            account, [weak, account, showHidden](std::optional<FileSourceProvider> renewed) {
                DispatchQueue::main()->async([weak, account, renewed, showHidden] {
                    auto self = weak.lock();
                    if (!self) return;
                    // An empty answer leaves the stored account untouched, and the provider is
                    // built from the copy instead.
                    if (renewed) self->fileSourceProvider = renewed;
                    self->fileProvider = makeFileProvider(renewed ? *renewed : account);
                    if (self->fileProvider) self->fileProvider->setShowHiddenFiles(showHidden);
                    if (self->fileProvider)
                        self->loadFileObjects();
                    else
                        self->showLoadFailed();
                    // These follow a failed load as well, so buttons and quota views match the
                    // account in either case.
                    self->updateNavigationItems();
                    self->updateAliyunUpgradeView();
                    self->updateCloud189UpgradeView();
                    self->updateDrive115UpgradeView();
                });
            });
        return;
    }
    // At the source's own level the provider is built anew for the chosen source; inside a folder
    // the existing one is reused.
    if (isSelectFileSource || !fileProvider) {
        fileProvider = makeFileProvider(*fileSourceProvider);
        if (fileProvider) fileProvider->setShowHiddenFiles(showHidden);
    }
    if (fileProvider)
        loadFileObjects();
    else
        showLoadFailed();
    updateNavigationItems();
    updateAliyunUpgradeView();
    updateCloud189UpgradeView();
    updateDrive115UpgradeView();
}

// Wraps a listing's completion: it may be called on any queue, hops to the main queue and passes
// on only the newest load. If load 4 answers after load 5 has started, 4 differs from
// loadGeneration_ and the result is dropped.
std::function<void(FileObjects, std::optional<NSError>)> FilesBrowserVC::resultHandler(uint64_t generation) {
    auto weak = weakSelf();
    return [weak, generation](FileObjects files, std::optional<NSError> error) {
        DispatchQueue::main()->async([weak, generation, files = std::move(files), error] {
            // The generation is compared here rather than on arrival, because a newer load can
            // start while this block waits in the main queue.
            auto self = weak.lock();
            // A listing started before a newer one (a change, a new search) must not replace it.
            if (!self || generation != self->loadGeneration_) return;
            self->handleContentsResult(files, error);
        });
    };
}

// The failing counterpart of resultHandler, for callers that may be on another queue. An outdated
// failure is ignored, so it cannot cover a newer load that is still running.
void FilesBrowserVC::failOnMain(uint64_t generation) {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak, generation] {
        auto self = weak.lock();
        if (self && generation == self->loadGeneration_) self->showLoadFailed();
    });
}

// Splits by level and provider: inside a folder it lists that folder's path, at the source's level
// the path stored with the source. For SMB the share has to be connected first in both cases.
void FilesBrowserVC::loadFileObjects() {
    if (!fileProvider) return;
    // Raising the number makes the answers of all earlier loads stale at once.
    const uint64_t generation = ++loadGeneration_;
    auto smb = std::dynamic_pointer_cast<SMBFileProvider>(fileProvider);
    if (!isSelectFileSource) {
        // Without an open folder the listing starts at the root.
        const std::string path = selectedFileFolderObject ? selectedFileFolderObject->path() : "/";
        if (!smb) return loadContents(path);
        if (!selectedFileSource || !selectedFileSource->share) return failOnMain(generation);
        auto weak = weakSelf();
        smb->connectShare(*selectedFileSource->share,
                          [weak, generation, path](bool success, std::optional<NSError>) {
                              DispatchQueue::main()->async([weak, generation, path, success] {
                                  auto self = weak.lock();
                                  // loadContents takes the current generation, not this one.
                                  // Without the check, an outdated connection would list its old
                                  // path under the newest number and pass the test in
                                  // resultHandler.
                                  if (!self || generation != self->loadGeneration_) return;
                                  if (!success) return self->showLoadFailed();
                                  self->loadContents(path);
                              });
                          });
        return;
    }
    if (smb) {
        if (!selectedFileSource || !selectedFileSource->share) return failOnMain(generation);
        const std::string path = selectedFileSource->path;
        // Created before connecting, so it carries this load's generation however long the
        // connection takes.
        auto handler = resultHandler(generation);
        auto weak = weakSelf();
        // Unlike the folder case, the listing starts straight from the connection's callback; the
        // handler brings the result to the main queue. The callback holds `smb`, so the connected
        // provider outlives a change of fileProvider.
        smb->connectShare(*selectedFileSource->share,
                          [weak, smb, generation, path, handler](bool success, std::optional<NSError>) {
                              auto self = weak.lock();
                              if (!self) return;
                              if (!success) return self->failOnMain(generation);
                              smb->contentsOfDirectory(path, handler);
                          });
        return;
    }
    if (!selectedFileSource) return showLoadFailed();
    std::string path = selectedFileSource->path;
    // Access to the bookmarked locations is opened before the folder is read. The stored path is a
    // file system path and has to be turned into one relative to the provider.
    if (isLocalSource(selectedFileSource)) {
        CXBookMark::shared().startAccessing(CXBookMark::shared().currentBookMarks);
        path = fileProvider->relativePathOf(URL::fileURLWithPath(path, true));
    }
    auto provider = fileProvider;
    auto handler = resultHandler(generation);
    // Listed off the main queue so that a slow source does not block the screen. The block holds
    // its own provider and handler and touches no field.
    DispatchQueue::global()->async(
        [provider, path, handler] { provider->contentsOfDirectory(path, handler); });
}

// To be called on the main queue in the same step that set or checked the generation, as it picks
// up loadGeneration_ as it stands.
void FilesBrowserVC::loadContents(const std::string& path) {
    const uint64_t generation = loadGeneration_;
    auto weak = weakSelf();
    auto provider = fileProvider;
    auto handler = resultHandler(generation);
    DispatchQueue::global()->async([weak, provider, path, handler] {
        // A screen closed before this block gets its turn saves the request.
        if (!weak.lock() || !provider) return;
        provider->contentsOfDirectory(path, handler);
    });
}

// Main queue, reached through resultHandler. An error leaves the previous fileObjects in place and
// only changes the load state.
void FilesBrowserVC::handleContentsResult(const FileObjects& files, const std::optional<NSError>& error) {
    if (error) {
        CXLogger::error("Failed to get file contents " + error->localizedDescription());
        return showLoadFailed();
    }
    // True only for the top listing of an Aliyun source. The first entry decides for the whole
    // list, and the empty check must precede front().
    const bool aliyunDisks = isSelectFileSource &&
                             !std::dynamic_pointer_cast<SMBFileProvider>(fileProvider) && !files.empty() &&
                             files.front()->driveDisk() && selectedFileSource &&
                             selectedFileSource->providerType == FileSourceProviderType::AliyunDrive;
    if (aliyunDisks) {
        FileObjects disks;
        for (const auto& entry : files) {
            auto disk = entry->driveDisk();
            // An entry without a disk in a disk listing is no drive to enter: left out.
            if (!disk) continue;
            // The entry is replaced by a folder with a localized name and the same path, so it can
            // be entered like any other. Every type other than BackUp gets the Resource name.
            auto folder = std::make_shared<FileObject>(std::nullopt,
                                                       localized(disk->type == AliyunDriveType::BackUp
                                                                     ? "Aliyun.DriveDisk.Backup"
                                                                     : "Aliyun.DriveDisk.Resource"),
                                                       entry->path());
            folder->setType(URLFileResourceType::directory);
            // Keeps the disk on the folder, which is how namePath later knows to leave its
            // localized name out of a path.
            folder->setDriveDisk(disk);
            disks.push_back(folder);
        }
        fileObjects = std::move(disks);
    } else {
        // Starts from the full answer each time, not from the listing on screen, so a shorter
        // search text or a wider filter brings items back. filterFileObjects keeps the sorted
        // order.
        auto items = filterFileObjects(sortFileObjects(files), fileFilterType);
        if (searchKey) {
            auto key = trimmed(*searchKey);
            // A key of blanks only is empty after trimming and does not narrow the list.
            if (!key.empty()) items = searchFileObjects(items, key);
        }
        // Privacy folders are shown unless the setting is stored as false.
        if (!CXDefaults::boolForKey("showPrivacyFolders", true))
            items = isLocalSource(selectedFileSource) ? removeLocalPrivacyFolders(items)
                                                      : removePrivacyFolders(items);
        fileObjects = std::move(items);
    }
    isLoading = false;
    loadFailed = false;
    for (const auto& empty : {listTableView->emptyStateView(), listCollectionView->emptyStateView()})
        empty->reload();
    tableRefreshControl()->endRefreshing();
    collectionRefreshControl()->endRefreshing();
    listTableView->reloadData();
    listCollectionView->reloadData();
    // Works on the reduced fileObjects, so what the filter, the search or the privacy setting took
    // out is not handed to the scraper either.
    if (selectedFileSource && fileProvider)
        MediaScrapper::shared().scrapeFileObjects(prepareForScrape(fileObjects), *selectedFileSource,
                                                  fileProvider);
}

FileObjects FilesBrowserVC::sortFileObjects(const FileObjects& items) const {
    auto order = CXDefaults::object("fileSortOrderType");
    // The separate check for a stored value is needed because the integer default 0 would look
    // like a stored 0. Nothing stored means descending, 0 ascending, any other number descending.
    const bool descending = !order || CXDefaults::integer("fileSortOrderType", 0) != 0;
    const auto type = CXDefaults::integer("fileSortType", 1);
    const bool directoriesFirst = CXDefaults::boolForKey("sortDirectoryFirst", false);
    auto sortType = FileObjectSorting::SortType::modifiedDate;
    bool videoFirst = false;
    switch (type) {
    case 2:
        sortType = FileObjectSorting::SortType::size;
        // For size and extension, videoFirst follows the direction: it is set when descending and
        // off when ascending. The name and date orders leave it off.
        videoFirst = descending;
        break;
    case 3:
        sortType = FileObjectSorting::SortType::extension;
        videoFirst = descending;
        break;
    case 4:
        sortType = FileObjectSorting::SortType::name;
        break;
    default: // 0, 1 (the modification date, not the creation date) and unknown values
        break;
    }
    // The sorter expects an ascending flag, hence the negation.
    return FileObjectSorting(sortType, !descending, directoriesFirst, videoFirst).sort(items);
}

FileObjects FilesBrowserVC::filterFileObjects(const FileObjects& items, FileFilterType type) {
    if (type == FileFilterType::all) return items;
    FileObjects kept;
    for (const auto& item : items) {
        bool keep = false;
        switch (type) {
        case FileFilterType::video:
            // Folders pass the video and subtitle filters, so matching files deeper down can still
            // be reached.
            keep = item->isDirectory() || item->isVideo();
            break;
        case FileFilterType::subtitle:
            keep = item->isDirectory() || item->isSubtitle();
            break;
        default:
            // Any remaining filter type keeps what is neither video nor subtitle.
            keep = !item->isVideo() && !item->isSubtitle();
            break;
        }
        if (keep) kept.push_back(item);
    }
    return kept;
}

FileObjects FilesBrowserVC::searchFileObjects(const FileObjects& items, const std::string& key) {
    return FileListFilters::search(items, key);
}

// Builds a readable path from the names of the open folders. Parents "Shows" and "Season 1" with
// item "e1.mkv" give "/Shows/Season 1/e1.mkv"; without parents it is "/e1.mkv". Parents that stand
// for a drive's disk are skipped.
std::string FilesBrowserVC::namePath(const FileObject& item) const {
    std::string path;
    for (const auto& parent : parentFileFolderObjects)
        if (!parent->driveDisk()) path += "/" + parent->name();
    return path + "/" + item.name();
}

// Must give the same form as the entries of privacyFolderPathes, because isPrivacyFolder compares
// whole strings. Local paths are shortened with trailingPath as in refreshContent, and sources
// based on file ids use the names.
std::string FilesBrowserVC::privacyPath(const FileObject& item) const {
    if (isLocalSource(selectedFileSource)) return trailingPath(item.realPath(), "").value_or("");
    if (fileSourceProvider && isFileIDBased(fileSourceProvider->type)) return namePath(item);
    return item.realPath();
}

// An exact match only: an item inside a privacy folder is not reported unless its own path is
// recorded.
bool FilesBrowserVC::isPrivacyFolder(const FileObject& item) const {
    auto path = privacyPath(item);
    return std::find(privacyFolderPathes.begin(), privacyFolderPathes.end(), path) !=
           privacyFolderPathes.end();
}

FileObjects FilesBrowserVC::removeLocalPrivacyFolders(const FileObjects& items) const {
    return FileListFilters::hideLocalPrivacyFolders(items, privacyFolderPathes);
}

FileObjects FilesBrowserVC::removePrivacyFolders(const FileObjects& items) const {
    return FileListFilters::hidePrivacyFolders(
        items, [this](const FileObject& item) { return isPrivacyFolder(item); });
}

// Items of id-based sources get their name path as real path, so the scraper has folder and file
// names to work with. For other sources, or without an account, the list passes through unchanged.
FileObjects FilesBrowserVC::prepareForScrape(const FileObjects& items) const {
    if (!fileSourceProvider || !isFileIDBased(fileSourceProvider->type)) return items;
    return FileListFilters::assignNamePaths(items,
                                            [this](FileObject& item) { item.setRealPath(namePath(item)); });
}

// Main queue. Ends both refresh spinners and switches to the failed state, but keeps fileObjects,
// so an earlier listing is not lost.
void FilesBrowserVC::showLoadFailed() {
    tableRefreshControl()->endRefreshing();
    collectionRefreshControl()->endRefreshing();
    isLoading = false;
    loadFailed = true;
    if (listTableView) listTableView->emptyStateView()->reload();
    if (listCollectionView) listCollectionView->emptyStateView()->reload();
}

// Goes from any queue to the main queue for the screen's state, to a global queue for the database
// and back to the main queue for the views. Each step locks the weak pointer again, as the screen
// may close in between.
void FilesBrowserVC::handleProgressChanged() {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto* navigation = self->navigationController();
        // A covered browser skips the database query and the redraw.
        if (!navigation || navigation->topViewController().get() != self.get()) return;
        CXLogger::info("handleProgressChanged for file browser");
        if (!self->selectedFileSource) return;
        // Copied on the main queue so that the background block does not read the screen's fields.
        const auto sourceID = self->selectedFileSource->id;
        DispatchQueue::global()->async([weak, sourceID] {
            if (!weak.lock()) return;
            auto played = LocalDBManager::shared().fetchPlayedMediaItems(sourceID);
            std::vector<FileProgressInfo> list;
            if (played)
                for (const auto& item : *played)
                    list.push_back({item.path, item.progress});
            DispatchQueue::main()->async([weak, list] {
                auto self = weak.lock();
                if (!self) return;
                // The list is replaced as a whole; if the fetch returned nothing, the progress
                // shown before is cleared.
                self->mediaItemProgressList = list;
                self->listCollectionView->reloadData();
                self->listTableView->reloadData();
            });
        });
    });
}

void FilesBrowserVC::updateSearchResultsForSearchController(UISearchController& searchController) {
    auto text = searchController.searchBar->searchTextField()->text().value_or("");
    // An empty field means no search, kept apart from an empty key. The key is stored at once
    // while only the reload is debounced, so the reload uses the text typed last.
    searchKey = text.empty() ? std::nullopt : std::optional<std::string>(text);
    auto weak = weakSelf();
    // The search goes through a full refreshContent, which starts a new generation and so discards
    // the listing of an earlier key that is still under way.
    debouncer->debounce([weak] {
        if (auto self = weak.lock()) self->refreshContent();
    });
}
