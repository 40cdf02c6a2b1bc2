// The store of file sources: the user's library folders on their providers.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LocalDBCloudPushes.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/StoreSaveFailure.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

// The switch has no default, so a compiler can warn when a new sort type is left out. dateAdded
// leaves the switch and takes createDate, which is also where a value outside the enum ends up.
const char* sortAttribute(FileSourceSortType type) {
    switch (type) {
    case FileSourceSortType::dataModified:
        return "updateDate";
    case FileSourceSortType::name:
        return "name";
    case FileSourceSortType::providerType:
        return "providerType";
    case FileSourceSortType::state:
        return "isEnable";
    case FileSourceSortType::dateAdded:
        break;
    }
    return "createDate";
}

// The cast is unchecked, so this fits requests on FileSourceEntity and no others. The answer is
// empty when the row gives no valid record.
std::optional<FileSource> recordOf(NSManagedObject& row) {
    return FileSource::fromEntity(EntityRows::fileSource(static_cast<FileSourceEntity&>(row)));
}

// Hands the name straight to the default centre; nothing is queued or delayed here. The methods
// below therefore call it after their change is stored, so that an observer reading the store
// finds the new state.
void postLater(const std::string& name) {
    NotificationCenter::defaultCenter()->post(name);
}

// Used for the batch insert, which takes attribute names and values instead of filled row objects.
// An attribute added to the entity has to be added here as well as in the entity's fill, or the
// two ways of storing a source drift apart.
std::map<std::string, SQLValue> insertRow(const FileSource& s) {
    return {{"id", toSQL(s.id)},
            {"name", toSQL(s.name)},
            {"path", toSQL(s.path)},
            {"share", toSQL(s.share)},
            {"isEnable", toSQL(s.isEnable)},
            {"providerId", toSQL(s.providerId)},
            {"providerType", toSQL(rawValue(s.providerType))},
            {"relativePathForDocumentsSandBox", toSQL(s.relativePathForDocumentsSandBox)},
            {"createDate", toSQL(s.createDate)},
            {"updateDate", toSQL(s.updateDate)}};
}

} // namespace

Result<std::vector<FileSource>> LocalDBManager::fetchFileSources(bool needEnabled,
                                                                 FileSourceSortType sortType,
                                                                 FileSourceSortOrderType orderType) {
    auto request = FileSourceEntity::fetchRequest();
    // needEnabled false sets no condition and so returns enabled and disabled sources together,
    // not just the disabled ones.
    if (needEnabled) request.predicate = NSPredicate::equal("isEnable", true);
    // The second member is the ascending flag: every order other than descending sorts ascending.
    request.sortDescriptors = {{sortAttribute(sortType), orderType != FileSourceSortOrderType::descending}};
    return fetchRecords<FileSource>(
        request,
        std::string("[LocalDBManager+FileSource] Could not fetch all file sources, need enabled: ") +
            (needEnabled ? "true " : "false "),
        recordOf);
}

Result<std::vector<FileSource>> LocalDBManager::fetchFileSourcesInSavedOrder(bool needEnabled) {
    // Both settings are read on each call, so a new choice of order applies from the next fetch
    // on.
    return fetchFileSources(needEnabled, CXSettings::fileSourceSortType(),
                            CXSettings::fileSourceSortOrderType());
}

Result<std::vector<FileSource>> LocalDBManager::fetchAllFileSources() {
    return fetchFileSourcesInSavedOrder(false);
}

Result<std::vector<FileSource>> LocalDBManager::fetchFileSources(const UUID& providerID) {
    // Filters the full list in memory, which keeps the user's saved order. A failed read is passed
    // on as it is.
    auto all = fetchAllFileSources();
    if (!all) return all;
    std::erase_if(*all, [&](const FileSource& s) { return s.providerId != providerID; });
    return all;
}

Result<std::vector<FileSource>> LocalDBManager::fetchAvailableFileSources() {
    auto enabled = fetchFileSourcesInSavedOrder(true);
    if (!enabled) return enabled;
    // A Local source whose folder does not exist is left out of this answer, but its row stays
    // stored, so it returns when the folder does. Sources of other provider types are kept without
    // any check that they can be reached.
    std::erase_if(*enabled, [](const FileSource& s) {
        return s.providerType == FileSourceProviderType::Local &&
               !FileManager::defaultManager().fileExists(s.path);
    });
    return enabled;
}

// Called by the add, update and enable paths after their save. cloudPushes() may give null; then
// the cache refresh is skipped and the add or update call below is still made.
void LocalDBManager::handOnFileSourceChange(const FileSource& source, bool added) {
    // A Local source's push refreshes the engine's cache itself (and sends nothing); the cache
    // must know every other source now, before its push has run.
    if (auto pushes = cloudPushes(); pushes && source.providerType != FileSourceProviderType::Local)
        pushes->refreshCachedFileSources(*this);
    if (added) addFileSourceToCloud(source);
    else updateFileSourceToCloud(source);
}

// The record returned may be one that was stored before, with its own id and name, so callers have
// to go on with the returned record and not with the values they passed.
Result<FileSource> LocalDBManager::addFileSource(const std::string& name, const std::string& path,
                                                 const FileSourceProvider& provider,
                                                 const std::optional<std::string>& share) {
    FileSource record;
    record.id = UUID();
    record.name = name;
    record.path = path;
    record.isEnable = true;
    record.providerId = provider.id;
    record.providerType = provider.type;
    record.createDate = Date::now();
    record.updateDate = Date::now();
    record.share = share;
    // Getting the same path back means it has no form relative to the documents folder; the field
    // then stays empty.
    if (auto relative = relativePathToDocuments(path); relative != path)
        record.relativePathForDocumentsSandBox = relative;
    CXLogger::debug("Add file source: " + nlohmann::json(record).dump());

    // Starts as the new record and is replaced on a failed read, a duplicate or a failed save, so
    // falling through to the end of the block means success.
    Result<FileSource> result = record;
    managedContext_->performAndWait([&] {
        // The duplicate check and the insert in one block, so no second add slips between.
        auto existing = fetchAllFileSources();
        if (!existing) {
            result = existing.error();
            return;
        }
        // The record has just been given a new id and new dates, so a duplicate can be found only
        // as long as FileSource's == does not compare those. Adding the id to that comparison
        // would let the same folder be stored twice.
        auto found = std::find(existing->begin(), existing->end(), record);
        // Worked out from the list read before the insert, so the new source does not count
        // itself. Disabled sources of the account do count, as the list includes them.
        const bool firstOfAccount = std::none_of(existing->begin(), existing->end(),
                                                 [&](const FileSource& s) { return s.providerId == provider.id; });
        if (found != existing->end()) {
            CXLogger::warning("[LocalDBManager+FileSource] file source already exists, " +
                              nlohmann::json(*found).dump());
            // A duplicate is answered as a success with the stored source. Nothing is saved,
            // pushed or announced, because nothing has changed.
            result = *found;
            return;
        }
        managedContext_->insertNew<FileSourceEntity>()->fill(record);
        // A value here is the failure and an empty one means the save worked. The return keeps an
        // unsaved source from being pushed or announced.
        if (auto failure = saveStoreContext(*managedContext_)) {
            result = storeSaveFailure("The file source could not be saved", *failure);
            return;
        }
        // An account goes up with its first source at the latest (a form's account waits for
        // it), ahead of the source that names it; a second save of one already there is harmless.
        if (firstOfAccount)
            if (auto account = fetchFileSourceProvider(provider.id); account && *account)
                addFileSourceProviderToCloud(**account);
        handOnFileSourceChange(record, true);
        // A source added or removed is a change of the library, as a scan is.
        SharedSettings::setLastCorvaneUpdateDate(Date::now());
        postLater("kFileSourceChanged");
    });
    return result;
}

bool LocalDBManager::updateFileSource(FileSource record) {
    // The record is taken by value, so the new date goes into the row and the push while the
    // caller's own record keeps its old one.
    record.updateDate = Date::now();
    bool updated = false;
    managedContext_->performAndWait([&] {
        auto row = fetchFileSourceEntity(record.id, false);
        // A failed read and an id without a row both leave updated at false; callers cannot tell
        // them apart.
        if (!row || !*row) return;
        (*row)->fill(record);
        if (!coreDataStack_->saveContext()) {
            return;
        }
        updated = true;
        handOnFileSourceChange(record, false);
        postLater("kFileSourceChanged");
    });
    return updated;
}

void LocalDBManager::setFileSourceEnabled(const UUID& id, bool enable) {
    managedContext_->performAndWait([&] {
        auto row = fetchFileSourceEntity(id, false);
        if (!row || !*row) return;
        // One timestamp serves both the source and its media items, so the two carry the same
        // update date.
        auto now = Date::now();
        (*row)->setIsEnable(enable);
        (*row)->setUpdateDate(now);
        // The record is taken after the setters, so the push at the end carries the new state and
        // date.
        auto record = FileSource::fromEntity(EntityRows::fileSource(**row));
        if (!coreDataStack_->saveContext()) {
            return;
        }
        // The items are switched after the source has been saved; if that save fails they keep
        // their state.
        setMediaItemsEnabled(id, enable, now);
        postLater("kFileSourceChanged");
        // A row that gives no record is still switched and announced locally, just not pushed.
        if (record) handOnFileSourceChange(*record, false);
    });
}

void LocalDBManager::enableFileSource(const UUID& id) {
    setFileSourceEnabled(id, true);
}
void LocalDBManager::disableFileSource(const UUID& id) {
    setFileSourceEnabled(id, false);
}

void LocalDBManager::deleteFileSource(const UUID& id) {
    // Source and privacy folders are read before the delete. Afterwards the source's row is gone,
    // and the cloud call and the folder clean-up would have nothing to name.
    auto snapshot = fetchFileSource(id);
    auto folders = fetchPrivacyFoldersOfSource(id);
    managedContext_->performAndWait([&] {
        auto request = FileSourceEntity::fetchRequest();
        request.predicate = NSPredicate::equal("id", id);
        auto deleted = executeBatch(FileSourceEntity::batchDeleteRequest(request),
                                    "[LocalDBManager+FileSource] File Source deleted: ",
                                    "[LocalDBManager+FileSource] Could not delete File Source by id ");
        // A failed delete ends the method here, so the items, folders and scraper records of a
        // source that is still stored are not removed.
        if (!deleted) return;
        // If the earlier read failed or found no source, the cloud call is left out but the local
        // clean-up below still runs.
        if (snapshot && *snapshot) deleteFileSourceToCloud({**snapshot});
        deleteMediaItems(id, false);
        SharedSettings::removePlayedTVItems({id});
        SharedSettings::setLastCorvaneUpdateDate(Date::now());
        postLater("kFileSourceChanged");
        postLater("kMediaItemUpdated");
        deletePrivacyFoldersFileSourceID(id, folders ? *folders : std::vector<PrivacyFolder>{}, false);
        deleteLocalScrapperFileInfosFileSourceID(id);
        // Comes last, when the source's row is gone, so the refreshed cache no longer contains it.
        if (auto pushes = cloudPushes()) pushes->refreshCachedFileSources(*this);
    });
}

// The source rows are deleted by provider id, but media items are deleted by the list passed in.
// The list therefore has to name all sources of the provider: if it has two of three, the third
// source goes and its items stay.
void LocalDBManager::deleteFileSources(const UUID& providerID, const std::vector<FileSource>& fileSources,
                                       bool fromCloud) {
    auto folders = fetchPrivacyFoldersOfProvider(providerID);
    managedContext_->performAndWait([&] {
        auto request = FileSourceEntity::fetchRequest();
        request.predicate = NSPredicate::equal("providerId", providerID);
        auto deleted =
            executeBatch(FileSourceEntity::batchDeleteRequest(request),
                         "[LocalDBManager+FileSource] File Source deleted: ",
                         "[LocalDBManager+FileSource] Could not delete File Source Provider by id ");
        if (!deleted) return;
        // With fromCloud true the deletion is not sent back to the cloud it came from. The same
        // flag is handed to the item and folder clean-ups.
        if (!fromCloud && !fileSources.empty()) deleteFileSourceToCloud(fileSources);
        std::vector<UUID> ids;
        for (const auto& source : fileSources) {
            deleteMediaItems(source.id, fromCloud);
            ids.push_back(source.id);
        }
        SharedSettings::removePlayedTVItems(ids);
        // An empty list means no source was named as removed, so the library's change date is left
        // alone.
        if (!ids.empty()) SharedSettings::setLastCorvaneUpdateDate(Date::now());
        deletePrivacyFoldersFileSourceProviderID(
            providerID, folders ? *folders : std::vector<PrivacyFolder>{}, fromCloud);
        deleteLocalScrapperFileInfosFileSourceProviderID(providerID);
        if (auto pushes = cloudPushes()) pushes->refreshCachedFileSources(*this);
    });
}

void LocalDBManager::batchInsertFileSources(const std::vector<FileSource>& fileSources) {
    managedContext_->performAndWait([&] {
        // One block: nothing is stored between the dedupe read and the insert.
        auto stored = fetchAllFileSources();
        if (!stored) return;
        // Sources already stored are left out, so a list received twice does not insert its
        // sources twice. Nothing is pushed or announced here, and a failure is visible in the log
        // alone.
        auto kept = unsavedFileSources(fileSources, *stored);
        if (kept.empty()) return;
        std::vector<std::map<std::string, SQLValue>> rows;
        for (const auto& s : kept)
            rows.push_back(insertRow(s));
        executeBatchInsert(FileSourceEntity::entityName, std::move(rows),
                           "[LocalDBManager+FileSource] Batch insert file sources result: ",
                           "[LocalDBManager+FileSource] Could not batch insert file sources ");
    });
}

bool LocalDBManager::executeBatchInsert(const std::string& entityName,
                                        std::vector<std::map<std::string, SQLValue>> rows,
                                        const std::string& message, const std::string& failureText) {
    // The request writes straight to the store, with no row objects and no saveContext. It may be
    // called from inside a block on the context, as insertFavorites and batchInsertFileSources do.
    Result<NSBatchResult> result{NSBatchResult{}};
    managedContext_->performAndWait(
        [&] { result = managedContext_->execute(NSBatchInsertRequest(entityName, std::move(rows))); });
    if (!result) {
        logged(result.error(), failureText);
        return false;
    }
    // The return value says that the request ran without an error; the status it reports goes to
    // the log and does not change the answer.
    CXLogger::info(message + (result->status ? "true" : "false"));
    return true;
}
