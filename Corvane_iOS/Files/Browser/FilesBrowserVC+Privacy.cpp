// Marking folders of the browser's source as privacy folders, and keeping the library's records
// in step after the browser deletes or renames items.
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Core/FileProviderBasicRemote.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/UIKit/ProgressHUD.h"

#include <mutex>

namespace {

// Keeps the privacy folder records and the library's media items in step with what the browser
// marks, deletes and renames. Toggles and clean-ups copy the browser's fields into a snapshot
// first, work on the database from a global queue, and return to the main queue for lists, alerts
// and notifications. A folder's key is a path of names on accounts based on file IDs and its real
// path elsewhere; adding, finding and deleting a record depend on building the same key. Where the
// source's root lies below the drive's root, its name is fetched from the provider first, which
// blocks the worker.
void showLookupFailed() {
    CXAlert::show(std::nullopt, localized("PrivacyFolder.Set.Failed"), CXAlertType::error, std::nullopt,
                  std::nullopt, std::nullopt, false);
}

// What the worker of a toggle or a clean-up needs of the browser, read on the main queue.
struct Snapshot {
    std::optional<FileSourceProvider> account;
    std::optional<FileSource> source;
    std::shared_ptr<FileProvider> provider;
    std::vector<std::string> chainNames; // the parents that are no drive disks

    // Without an account this is false, so keys fall back to real paths.
    bool fileIDBased() const { return account && isFileIDBased(account->type); }
    // Parents "Shows" and "Kids" with the item "Anime" give "/Shows/Kids/Anime"; with no parents
    // the result is "/Anime".
    std::string namePath(const FileObject& item) const {
        std::string path;
        for (const auto& name : chainNames)
            path += "/" + name;
        return path + "/" + item.name();
    }
    // Whether the source's root is a folder below the drive's root, whose name the store needs.
    bool needsRootName() const { return fileIDBased() && source && source->path != "/" && provider; }
};

Snapshot snapshotOf(const FilesBrowserVC& screen) {
    // The values are matched to the fields by position, so this order has to follow the
    // declaration of the struct.
    Snapshot snapshot{screen.fileSourceProvider, screen.selectedFileSource, screen.fileProvider, {}};
    for (const auto& parent : screen.parentFileFolderObjects)
        if (!parent->driveDisk()) snapshot.chainNames.push_back(parent->name());
    return snapshot;
}

void reloadLists(FilesBrowserVC& screen) {
    if (screen.listTableView) screen.listTableView->reloadData();
    if (screen.listCollectionView) screen.listCollectionView->reloadData();
}

} // namespace

// Turns the provider's asynchronous answer into a return value by blocking the calling thread, so
// it belongs on a worker and never on the main queue. It gives nothing on an error, a missing item
// or a timeout, and then queues an alert itself.
std::optional<std::string> FilesBrowserVC::lookUpRootFolderName(const std::shared_ptr<FileProvider>& provider,
                                                                const std::string& path) {
    struct Answer {
        std::mutex mutex;
        std::optional<std::string> name;
        DispatchSemaphore arrived{0};
    };
    // Shared with the callback because an answer may come after the wait has timed out and this
    // function has returned; locals captured by reference would be gone by then.
    auto answer = std::make_shared<Answer>();
    ProgressHUD::show();
    provider->attributesOfItem(path, [answer](std::shared_ptr<FileObject> item, std::optional<NSError> error) {
        {
            std::lock_guard lock(answer->mutex);
            if (item && !error) answer->name = item->name();
        }
        // Signalled for failures too, so an error ends the wait at once instead of running into
        // the timeout.
        answer->arrived.signal();
    });
    // A server that never answers would hold this worker and the HUD for good: wait no longer
    // than the provider's own requests do.
    double timeout = URLRequest::defaultTimeoutInterval;
    // Only remote providers have a session to ask; the others keep the default timeout.
    if (auto remote = std::dynamic_pointer_cast<FileProviderBasicRemote>(provider))
        if (auto session = remote->session()) timeout = session->configuration().timeoutIntervalForRequest;
    const bool arrived = waitOnClock(answer->arrived, timeout);
    std::optional<std::string> name;
    // After a timeout the name stays empty, even if a late answer is just being written.
    if (arrived) {
        std::lock_guard lock(answer->mutex);
        name = answer->name;
    }
    ProgressHUD::dismiss();
    if (!name) DispatchQueue::main()->async(showLookupFailed);
    return name;
}

// ---- The toggle -----------------------------------------------------------------------------

void FilesBrowserVC::togglePrivacyFolder(const std::shared_ptr<FileObject>& folder, const FileSource& source) {
    const Snapshot snapshot = snapshotOf(*this);
    // The key is worked out here, before the hop, because it depends on the parents the browser is
    // showing now.
    const std::string key = snapshot.fileIDBased() ? snapshot.namePath(*folder) : folder->realPath();
    const bool lookUp = snapshot.fileIDBased() && source.path != "/" && snapshot.provider;
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, folder, source, key, lookUp, provider = snapshot.provider] {
        if (weak.expired()) return;
        // Looked up before the records are touched, since both adding and deleting pass the root's
        // name to the store.
        const auto rootName = lookUp ? lookUpRootFolderName(provider, source.path) : std::nullopt;
        if (key.empty()) return;
        auto& store = LocalDBManager::shared();
        // Local folders are listed by their path below Documents.
        const std::string shownPath = source.providerType == FileSourceProviderType::Local
                                          ? trailingPath(key, "").value_or(key)
                                          : key;
        // Existing records mean the folder is already private, so this tap removes the mark,
        // without asking for confirmation.
        auto records = store.fetchPrivacyFolders(source.providerType, source.id, key);
        if (records && !records->empty()) {
            store.deletePrivacyFolders(*records, source.id, rootName);
            DispatchQueue::main()->async([weak, shownPath] {
                auto self = weak.lock();
                if (!self) return;
                auto& paths = self->privacyFolderPathes;
                // The entry is matched by the shown path, the form in which it was added below. A
                // list that lacks it is left as it is.
                if (auto at = std::find(paths.begin(), paths.end(), shownPath); at != paths.end()) paths.erase(at);
                reloadLists(*self);
            });
            return;
        }
        // Stays empty for folders that are not from a cloud drive. AliyunDrive folders carry their
        // ID in the path, the other drives in the resource identifier.
        std::optional<std::string> cloudDriveFileID;
        if (folder->isFromCloudDrive())
            cloudDriveFileID = source.providerType == FileSourceProviderType::AliyunDrive
                                   ? std::optional<std::string>(folder->path())
                                   : folder->resourceIdentifier();
        DispatchQueue::main()->async([weak, source, key, rootName, shownPath, cloudDriveFileID] {
            if (weak.expired()) return;
            CXAlert::show(std::nullopt, localized("PrivacyFolder.Set.Confirm"), CXAlertType::warning, std::nullopt,
                          std::nullopt, std::nullopt, true, [weak, source, key, rootName, shownPath, cloudDriveFileID] {
                              // The user may take any time to answer, so the browser is looked up
                              // again; if it has gone, nothing is stored.
                              auto self = weak.lock();
                              if (!self) return;
                              auto stored = LocalDBManager::shared().addPrivacyFolder(
                                  key, rootName, source.id, source.providerId, source.providerType,
                                  cloudDriveFileID);
                              // Shown as private only when the store holds it: otherwise its videos
                              // would stay in the library under a folder that looks hidden.
                              if (!stored) return showLookupFailed();
                              self->privacyFolderPathes.push_back(shownPath);
                              reloadLists(*self);
                              // The password hint appears with the first folder marked; the flag
                              // set below keeps it from coming back.
                              if (!CXDefaults::boolForKey("hasShowPrivacyFolderPasswordTips", false)) {
                                  CXAlert::show(std::nullopt, localized("PrivacyFolder.Set.Password"),
                                                CXAlertType::info, std::nullopt, std::nullopt, std::nullopt, false);
                                  CXDefaults::set(true, "hasShowPrivacyFolderPasswordTips");
                              }
                          });
        });
    });
}

// ---- Bookkeeping after deletes and renames -------------------------------------------------

void FilesBrowserVC::removeMediaItems(const FileObjects& files) {
    const Snapshot snapshot = snapshotOf(*this);
    // The library's keys, worked out here where the browser's fields may be read.
    struct FolderKey {
        std::string path;
        std::optional<std::string> driveID;
    };
    std::vector<FolderKey> folders;
    std::vector<std::string> videoPaths;
    // Ends up with a slash on both sides: "Shows" and "Kids" become "/Shows/Kids/", and no parents
    // become "/", so a folder's name can be appended directly.
    std::string chain;
    for (const auto& name : snapshot.chainNames)
        chain += (chain.empty() ? "" : "/") + name;
    if (chain.empty() || chain.front() != '/') chain = "/" + chain;
    if (chain.back() != '/') chain += "/";
    const bool local = snapshot.source && snapshot.source->providerType == FileSourceProviderType::Local;
    // Items that are neither folders nor videos, such as subtitles, match neither branch and are
    // passed over.
    for (const auto& item : files) {
        if (item->isDirectory()) {
            const std::string path = snapshot.fileIDBased() ? chain + item->name() : item->realPath();
            if (!snapshot.source || path.empty()) continue;
            std::optional<std::string> driveID;
            if (snapshot.source->providerType == FileSourceProviderType::AliyunDrive) {
                const std::string& id = item->path();
                // Keeps what follows the last "@": "12@345" gives "345", while an ID without "@"
                // is used whole.
                const auto at = id.rfind('@');
                driveID = at == std::string::npos ? id : id.substr(at + 1);
            }
            folders.push_back({path, driveID});
        } else if (item->isVideo()) {
            // The library keys local files by their absolute path, not the provider's relative one.
            videoPaths.push_back(local && snapshot.provider ? snapshot.provider->url(item->path()).path()
                                                            : item->path());
        }
    }
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, source = snapshot.source, folders, videoPaths] {
        // Without a source there is no ID to delete by, so nothing is removed and no notification
        // is posted.
        if (weak.expired() || !source) return;
        auto& store = LocalDBManager::shared();
        // Folders are deleted one by one, each with its own drive ID; the videos go in a single
        // call.
        for (const auto& folder : folders)
            store.deleteMediaItems(source->id, folder.path, source->providerType, folder.driveID);
        store.deleteMediaItems(source->id, videoPaths);
        // Its observers update screens: announced on the main queue, as the store does.
        DispatchQueue::main()->async([] { NotificationCenter::defaultCenter()->post(kMediaItemUpdated); });
    });
}

void FilesBrowserVC::removePrivacyFolder(FileSourceProviderType providerType, const UUID& fileSourceID,
                                         const std::shared_ptr<FileObject>& fileObject) {
    // Called from the providers' queues too: the browser's fields are read on the main queue.
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak, providerType, fileSourceID, fileObject] {
        auto self = weak.lock();
        if (!self) return;
        const Snapshot snapshot = snapshotOf(*self);
        // Has to be built the same way as in the toggle, or the record would not be found.
        const std::string key = snapshot.fileIDBased() ? snapshot.namePath(*fileObject) : fileObject->realPath();
        DispatchQueue::global()->async([weak, snapshot, key, providerType, fileSourceID] {
            if (weak.expired()) return;
            const auto rootName = snapshot.needsRootName()
                                      ? lookUpRootFolderName(snapshot.provider, snapshot.source->path)
                                      : std::nullopt;
            auto& store = LocalDBManager::shared();
            auto records = store.fetchPrivacyFolders(providerType, fileSourceID, key);
            // A folder that was never private gives no records, so callers may pass any deleted or
            // renamed folder without checking first.
            if (records && !records->empty()) store.deletePrivacyFolders(*records, fileSourceID, rootName);
        });
    });
}

void FilesBrowserVC::refreshCurrentFolderMedia() {
    if (!selectedFileSource) return;
    // No selected folder means the source's root is listed, so the refresh is asked for without a
    // folder.
    if (!selectedFileFolderObject) {
        MediaScrapper::shared().refreshMediaItemFiles(*selectedFileSource, std::nullopt, std::nullopt);
        return;
    }
    std::optional<std::string> folderNamePath;
    // On these accounts the folder's path is an ID, so the path of names is passed beside it.
    // Parents "Shows" and "Kids" give "/Shows/Kids"; if only drive disks are above, it is "/".
    if (fileSourceProvider && isFileIDBased(fileSourceProvider->type)) {
        std::string path;
        for (const auto& parent : parentFileFolderObjects)
            if (!parent->driveDisk()) path += "/" + parent->name();
        folderNamePath = path.empty() ? "/" : path;
    }
    MediaScrapper::shared().refreshMediaItemFiles(*selectedFileSource, selectedFileFolderObject->path(),
                                                  folderNamePath);
}

void FilesBrowserVC::renameFinished(const std::optional<NSError>& error, const std::string& sourcePath,
                                    const std::string& newName, const std::shared_ptr<FileObject>& fileObject) {
    auto weak = weakSelf();
    // Shared by a rename that worked at once and one that Alist's API completed, so both do the
    // same bookkeeping. It hops to the main queue itself and can be called from any queue.
    auto succeeded = [weak, fileObject] {
        DispatchQueue::main()->async([weak, fileObject] {
            auto self = weak.lock();
            if (!self) return;
            // A renamed folder loses its privacy record, because records are found by a key that
            // contains the folder's name.
            if (self->fileSourceProvider && self->selectedFileSource && fileObject->isDirectory())
                self->removePrivacyFolder(self->fileSourceProvider->type, self->selectedFileSource->id, fileObject);
            self->refreshContent();
            self->refreshCurrentFolderMedia();
        });
    };
    if (!error) return succeeded();
    DispatchQueue::main()->async([weak, error, sourcePath, newName, succeeded] {
        auto self = weak.lock();
        // A browser that has gone gives a null provider here and so ends in the failure alert,
        // like any provider that is not WebDAV.
        auto webDAV = self ? std::dynamic_pointer_cast<WebDAVFileProvider>(self->fileProvider) : nullptr;
        if (!webDAV || !webDAV->isAlistWebDav()) return showFileOperationFailure(*error);
        // Alist shares refuse some WebDAV moves that their own API performs.
        webDAV->alistRename(sourcePath, newName, [error, succeeded](bool renamed) {
            if (renamed) return succeeded();
            // If Alist's API fails as well, the alert shows the error of the first attempt; the
            // second one reports only true or false.
            DispatchQueue::main()->async([error] { showFileOperationFailure(*error); });
        });
    });
}
