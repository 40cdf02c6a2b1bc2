// The privacy folder store's writes: folders added, refreshed and deleted with their items'
// privacy flag kept in step, pushed once saved, and the clean-up of folders gone from their drive.

#include "ArdoFileProvider/Core/FileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/CocoaError.h"

#include <algorithm>

namespace {

// Writes go to the database first, on the managed context, and the cloud push follows only a write
// that succeeded. Adding first looks for a stored folder that names the same place and refreshes
// that row instead of inserting a second one. The clean-up runs on its own queue, asks the
// provider about the folders of one source, and sends those that are gone through the
// single-folder delete, so their items are released as well. Results leave the context blocks
// through captured locals, which works because performAndWait returns only after its block has
// run.
std::string documentsRelative(const std::string& path) {
    return trailingPath(path, "").value_or(path);
}

// The same folder: the same id, or the same provider, source and path (a Local path below
// Documents, which a new container does not change).
bool sameFolder(const PrivacyFolder& a, const PrivacyFolder& b) {
    if (a == b) return true;
    // Example: /A/Documents/Films and /B/Documents/Films name one folder seen from two containers,
    // and both reduce to the same relative path. A path that has no such part is compared whole,
    // so two different ones never match by both becoming empty.
    return a.fileSourceProviderType == FileSourceProviderType::Local &&
           b.fileSourceProviderType == FileSourceProviderType::Local &&
           a.fileSourceProviderID == b.fileSourceProviderID && a.fileSourceID == b.fileSourceID &&
           documentsRelative(a.path) == documentsRelative(b.path);
}

std::vector<SQLValue> idKeys(const std::vector<PrivacyFolder>& folders) {
    std::vector<SQLValue> keys;
    for (const auto& folder : folders)
        keys.push_back(toSQL(folder.id));
    return keys;
}

// A provider's answer that the item is not there; any other error may be passing (a network
// failure, an expired token) and must not expose a folder's items.
bool isNotFound(const std::optional<NSError>& error) {
    return error && error->domain == NSCocoaErrorDomain &&
           (error->code == NSFileNoSuchFileError || error->code == NSFileReadNoSuchFileError);
}

// "/Movies/Kids/" gives "Kids". A name without a slash comes back whole, because npos + 1 wraps to
// 0, and "/" gives an empty string.
std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed.substr(trimmed.find_last_of('/') + 1);
}

// How long the clean-up waits for a provider's answer: a drive that never answers keeps its
// folders and lets the next source's clean-up run.
constexpr double kProviderAnswerSeconds = 60;

} // namespace

// Adding a folder twice is not an error: the second call refreshes the stored row and marks the
// items again. An error return means that no item was marked.
Result<PrivacyFolder> LocalDBManager::addPrivacyFolder(const std::string& path,
                                                       const std::optional<std::string>& rootName,
                                                       const UUID& fileSourceID,
                                                       const UUID& fileSourceProviderID,
                                                       FileSourceProviderType fileSourceProviderType,
                                                       const std::optional<std::string>& cloudDriveFileID) {
    PrivacyFolder candidate;
    candidate.fileSourceID = fileSourceID;
    candidate.fileSourceProviderID = fileSourceProviderID;
    candidate.fileSourceProviderType = fileSourceProviderType;
    candidate.path = path;
    candidate.cloudDriveFileID = cloudDriveFileID;
    candidate.createDate = candidate.updateDate = Date::now();

    // A failed read ends the call here, since without the list a folder already stored could be
    // inserted a second time.
    auto stored = fetchAllPrivacyFolders();
    if (!stored) return stored.error();
    auto existing = std::find_if(stored->begin(), stored->end(),
                                 [&](const PrivacyFolder& f) { return sameFolder(f, candidate); });
    if (existing != stored->end()) {
        CXLogger::warning("privacy folder already exists");
        // The update finds its row by id, so the candidate must carry the stored one. The first
        // creation date is kept as well, because fill writes the candidate over the row.
        candidate.id = existing->id;
        candidate.createDate = existing->createDate;
        if (!updatePrivacyFolder(candidate))
            return NSError("LocalDBManager", 1,
                           {{NSLocalizedDescriptionKey, "Could not update privacy folder"}});
    } else {
        bool saved = false;
        managedContext_->performAndWait([&] {
            managedContext_->insertNew<PrivacyFolderEntity>()->fill(candidate);
            saved = coreDataStack_->saveContext();
            // Without the rollback the unsaved row would stay pending in the shared context and go
            // out with the next save made there.
            if (!saved) managedContext_->rollback();
        });
        if (!saved)
            return NSError("LocalDBManager", 1,
                           {{NSLocalizedDescriptionKey, "Could not save privacy folder"}});
        // Only the insert pushes here; the other branch has already pushed through
        // updatePrivacyFolder.
        addPrivacyFolderToCloud(candidate);
    }
    updateMediaItemsPrivacyStatus(candidate.fileSourceID, candidate.fileSourceProviderType, candidate.path,
                                  rootName, true, std::nullopt);
    return candidate;
}

// Returns false when the row cannot be read, does not exist or cannot be saved, and then nothing
// is pushed. The update date is always set here, so the caller's value is ignored.
bool LocalDBManager::updatePrivacyFolder(const PrivacyFolder& folder) {
    PrivacyFolder copy = folder;
    copy.updateDate = Date::now();
    bool saved = false;
    managedContext_->performAndWait([&] {
        auto row = fetchPrivacyFolderEntity(copy.id);
        if (!row || !*row) return;
        (*row)->fill(copy);
        saved = coreDataStack_->saveContext();
        if (!saved) managedContext_->rollback();
    });
    if (saved) updatePrivacyFoldersToCloud({copy});
    return saved;
}

bool LocalDBManager::deletePrivacyFolder(const UUID& id, const std::optional<std::string>& rootName) {
    // Read before the delete: the source and path needed to release the items, and the record to
    // push, cannot be fetched once the row is gone.
    auto folder = fetchPrivacyFolder(id);
    bool deleted = false;
    managedContext_->performAndWait([&] {
        auto request = PrivacyFolderEntity::fetchRequest();
        request.predicate = NSPredicate::equal("id", id);
        deleted = executeBatch(PrivacyFolderEntity::batchDeleteRequest(request),
                               "Privacy Folder deleted: ", "Could not delete Privacy Folder by id ")
                      .ok();
        if (!deleted || !folder || !*folder) return;
        const auto& f = **folder;
        // Runs after the row is deleted, so the store then holds only the folders that remain
        // private.
        updateMediaItemsPrivacyStatus(f.fileSourceID, f.fileSourceProviderType, f.path, rootName, false,
                                      std::nullopt);
        deletePrivacyFoldersToCloud({f});
    });
    return deleted;
}

// The folders must all belong to fileSourceID: the delete matches both source and id, while the
// cloud push and the release of the items work through the list as given.
bool LocalDBManager::deletePrivacyFolders(const std::vector<PrivacyFolder>& folders, const UUID& fileSourceID,
                                          const std::optional<std::string>& rootName) {
    bool deleted = false;
    managedContext_->performAndWait([&] {
        auto request = PrivacyFolderEntity::fetchRequest();
        request.predicate = NSPredicate::andPredicate(
            {NSPredicate::equal("fileSourceID", fileSourceID), NSPredicate::in("id", idKeys(folders))});
        deleted = executeBatch(PrivacyFolderEntity::batchDeleteRequest(request),
                               "Privacy Folder deleted by file source id and path: ",
                               "Could not delete Privacy Folder by file source id and path: ")
                      .ok();
        if (!deleted) return;
        deletePrivacyFoldersToCloud(folders);
        // Released one by one: items under a folder of the source that stays private stay hidden.
        for (const auto& folder : folders)
            updateMediaItemsPrivacyStatus(folder.fileSourceID, folder.fileSourceProviderType, folder.path,
                                          rootName, false, std::nullopt);
    });
    return deleted;
}

// The rows are chosen by source id alone; the list serves only the cloud push. With fromCloud set
// nothing is pushed, so a delete that came from the cloud is not sent back. The items' privacy
// flags are not touched here.
bool LocalDBManager::deletePrivacyFoldersFileSourceID(const UUID& fileSourceID,
                                                      const std::vector<PrivacyFolder>& folders,
                                                      bool fromCloud) {
    auto request = PrivacyFolderEntity::fetchRequest();
    request.predicate = NSPredicate::equal("fileSourceID", fileSourceID);
    bool deleted = false;
    managedContext_->performAndWait([&] {
        deleted = executeBatch(PrivacyFolderEntity::batchDeleteRequest(request),
                               "Privacy Folder deleted by file source id: ",
                               "Could not delete Privacy Folder by file source id ")
                      .ok();
    });
    if (deleted && !fromCloud) deletePrivacyFoldersToCloud(folders);
    return deleted;
}

// Works like the delete by source, but takes the rows of every source under the provider. Here too
// the list is only what gets pushed, and the items' flags stay as they are.
bool LocalDBManager::deletePrivacyFoldersFileSourceProviderID(const UUID& fileSourceProviderID,
                                                              const std::vector<PrivacyFolder>& folders,
                                                              bool fromCloud) {
    auto request = PrivacyFolderEntity::fetchRequest();
    request.predicate = NSPredicate::equal("fileSourceProviderID", fileSourceProviderID);
    bool deleted = false;
    managedContext_->performAndWait([&] {
        deleted = executeBatch(PrivacyFolderEntity::batchDeleteRequest(request),
                               "Privacy Folder deleted by file source provider id: ",
                               "Could not delete Privacy Folder by file source provider id ")
                      .ok();
    });
    if (deleted && !fromCloud) deletePrivacyFoldersToCloud(folders);
    return deleted;
}

// The completion may be empty and is called once on each way out: directly on the caller's thread
// when there is nothing to ask, otherwise from the clean-up queue.
void LocalDBManager::clearDirtyPrivacyFolders(std::shared_ptr<FileProvider> provider,
                                              const FileSource& fileSource,
                                              std::function<void()> completion) {
    auto finish = [completion] {
        if (completion) completion();
    };
    if (fileSource.providerType == FileSourceProviderType::Yun139 || !provider) return finish();
    // The block waits for answers, so it needs a queue of its own. It holds the provider and a
    // copy of the source, which therefore outlive the caller's.
    clearDirtyPrivacyFolderQueue->async([this, provider, fileSource, finish] {
        auto folders = fetchPrivacyFoldersOfSource(fileSource.id);
        if (!folders || folders->empty()) return finish();

        // A drive addressed by file ids names its items below the root item's name. Asked here,
        // once, and not from a provider's answer, which would wait on the provider's own queue.
        std::optional<std::string> rootName;
        if (isFileIDBased(fileSource.providerType)) {
            // Semaphore and name are shared with the callback because an answer can arrive after
            // the wait has timed out and this block has returned; references to locals would then
            // dangle.
            auto answered = std::make_shared<DispatchSemaphore>(0);
            auto name = std::make_shared<std::optional<std::string>>();
            provider->attributesOfItem(fileSource.path, [answered, name](std::shared_ptr<FileObject> item,
                                                                         std::optional<NSError> error) {
                // An error still signals but leaves the name empty, so the clean-up goes on
                // without a root name. Only silence ends it early.
                if (item && !error) *name = item->name();
                answered->signal();
            });
            if (!answered->wait(kProviderAnswerSeconds)) {
                CXLogger::info(
                    "get attributesOfItem of the source root did not answer; privacy folders kept");
                return finish();
            }
            rootName = *name;
        }

        auto group = DispatchGroup::make();
        for (const auto& folder : *folders) {
            std::string key;
            bool byFileID = false;
            switch (fileSource.providerType) {
            case FileSourceProviderType::AliyunDrive:
            case FileSourceProviderType::BaiduDrive:
            case FileSourceProviderType::GoogleDrive:
            case FileSourceProviderType::Drive123:
            case FileSourceProviderType::Drive115:
            case FileSourceProviderType::Drive189:
                // A folder without a file id cannot be asked for and is kept. The continue comes
                // before group->enter(), so the group stays balanced.
                if (!folder.cloudDriveFileID) continue;
                key = *folder.cloudDriveFileID;
                byFileID = true;
                break;
            case FileSourceProviderType::Premiumize:
                if (!folder.cloudDriveFileID) continue;
                // This provider takes folder ids with a prefix: id "abc" is asked for as
                // "folder@abc".
                key = "folder@" + *folder.cloudDriveFileID;
                byFileID = true;
                break;
            case FileSourceProviderType::Local:
                // Recorded under some container's Documents; asked below the current one.
                key = documentsRelative(folder.path);
                break;
            default:
                // Drives asked by path leave byFileID false, so no names are compared and only a
                // not-found error removes the folder.
                key = folder.path;
                break;
            }
            // Entered before the request, because an answer may come at once and its leave must
            // not precede the enter.
            group->enter();
            provider->attributesOfItem(
                key, [this, group, folder, byFileID, rootName](std::shared_ptr<FileObject> item,
                                                               std::optional<NSError> error) {
                    // Stays false unless there is proof. For a folder recorded as /Root/Films, an
                    // id that now answers "Movies" means gone, "Films" means kept; an answer with
                    // neither item nor error also keeps it.
                    bool gone = false;
                    if (error) {
                        CXLogger::info("get attributesOfItem failed with error: " +
                                       error->localizedDescription());
                        gone = isNotFound(error);
                    } else if (item && byFileID) {
                        // The id now names another item (renamed or replaced): the folder is gone.
                        gone = item->name() != lastComponent(folder.path);
                    }
                    // Deleted before the leave, so when all answers arrive in time the completion
                    // sees the finished result.
                    if (gone) deletePrivacyFolder(folder.id, rootName);
                    group->leave();
                });
        }
        // Bounded: a provider that never answers for one folder does not hold the queue.
        group->wait(kProviderAnswerSeconds);
        finish();
    });
}
