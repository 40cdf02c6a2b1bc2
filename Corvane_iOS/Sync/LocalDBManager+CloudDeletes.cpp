// Records deleted on another device removed here with everything that hangs on them. The rows go
// in batch deletes; the cascades pass fromCloud so that nothing is deleted in the cloud again,
// and follow only a delete that succeeded.

#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Sync/CloudApply.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

std::vector<SQLValue> keysOf(const std::vector<UUID>& ids) {
    std::vector<SQLValue> keys;
    keys.reserve(ids.size());
    for (const auto& id : ids)
        keys.push_back(toSQL(id));
    return keys;
}

// The rows of the entity whose id is listed, in one batch delete; the deleted count, or the error
// (logged with the kind's failure text).
template <class Entity>
Result<NSBatchResult> deleteRows(LocalDBManager& store, const std::vector<UUID>& ids,
                                 const std::string& message, const std::string& failureText) {
    auto request = Entity::fetchRequest();
    request.predicate = NSPredicate::in("id", keysOf(ids));
    return store.executeBatch(Entity::batchDeleteRequest(request), message, failureText);
}

void answer(const LocalDBManager::CloudApplyCompletion& completion, bool applied) {
    if (completion) completion(applied);
}

} // namespace

void LocalDBManager::deleteCloudMediaItemsToLocal(const std::vector<UUID>& ids,
                                                  CloudApplyCompletion completion) {
    managedContext_->perform([this, ids, completion] {
        CloudApply::logStart("deleteCloudMediaItemsToLocal", ids.size());
        auto deleted = deleteRows<MediaItemEntity>(
            *this, ids, "[LocalDBManager+Cloud] Media items deleted: ",
            "[LocalDBManager+Cloud] Could not delete MediaItems by document mediaItems id list ");
        if (!deleted) return answer(completion, false);
        if (deleted->count > 0) {
            // Queued after this block: scraped records, playlist entries and favourites that
            // pointed at the items.
            deleteAllUselessScrapeInfo();
            removeEntriesOfDeletedItems(ids);
            // A burst of deletions costs the home one refresh, a second after the last.
            DispatchQueue::main()->async([debouncer = updateHomeUIDebouncer] {
                debouncer->debounce([] {
                    CXLogger::debug("[LocalDBManager+Cloud] deleteCloudMediaItemsToLocal update UI", false);
                    NotificationCenter::defaultCenter()->post("kMediaItemUpdated");
                });
            });
        }
        answer(completion, true);
    });
}

void LocalDBManager::deleteCloudFileSourceProviderToLocal(const std::vector<UUID>& ids,
                                                          CloudApplyCompletion completion) {
    managedContext_->perform([this, ids, completion] {
        CloudApply::logStart("deleteCloudFileSourceProviderToLocal", ids.size());
        // Each provider's sources are read before anything goes: without them their items could
        // not be found again once the provider's row is gone.
        std::vector<std::vector<FileSource>> sources;
        for (const auto& id : ids) {
            auto list = fetchFileSources(id);
            if (!list) return answer(completion, false);
            sources.push_back(std::move(*list));
        }
        if (!deleteRows<FileSourceProviderEntity>(*this, ids, "File source providers deleted: ",
                                                  "Could not delete FileSourceProviders from cloudkit "))
            return answer(completion, false);
        for (size_t i = 0; i < ids.size(); ++i)
            deleteFileSources(ids[i], sources[i], true);
        CloudApply::postOnMain(kFileProviderChanged);
        answer(completion, true);
    });
}

void LocalDBManager::deleteCloudFileSourceToLocal(const std::vector<UUID>& ids,
                                                  CloudApplyCompletion completion) {
    managedContext_->perform([this, ids, completion] {
        CloudApply::logStart("deleteCloudFileSourceToLocal", ids.size());
        if (!deleteRows<FileSourceEntity>(
                *this, ids, "File sources deleted: ", "Could not delete FileSources from cloudkit "))
            return answer(completion, false);
        // A cascade that fails answers false: the deletion then comes again with the next pull and
        // the cascade is retried on what is left.
        bool cascaded = true;
        for (const auto& id : ids) {
            cascaded = deleteMediaItems(id, true) && cascaded;
            cascaded = deletePrivacyFoldersFileSourceID(id, {}, true) && cascaded;
            deleteLocalScrapperFileInfosFileSourceID(id);
        }
        SharedSettings::removePlayedTVItems(ids);
        CloudApply::postOnMain(kFileSourceChanged);
        answer(completion, cascaded);
    });
}

void LocalDBManager::deleteCloudPlaylistToLocal(const std::vector<UUID>& ids,
                                                CloudApplyCompletion completion) {
    managedContext_->performAndWait([&] {
        CloudApply::logStart("deleteCloudPlaylistToLocal", ids.size());
        // The entries stay: their own deletions, or their other playlists, decide about them.
        if (!deleteRows<PlaylistEntity>(*this, ids,
                                        "Playlists deleted: ", "Could not delete Playlists from cloudkit "))
            return answer(completion, false);
        CloudApply::postOnMain(kPlaylistItemChanged);
        answer(completion, true);
    });
}

void LocalDBManager::deleteCloudPlaylistItemToLocal(const std::vector<UUID>& ids,
                                                    CloudApplyCompletion completion) {
    managedContext_->perform([this, ids, completion] {
        CloudApply::logStart("deleteCloudPlaylistItemToLocal", ids.size());
        if (!deleteRows<PlaylistMediaItemEntity>(*this, ids, "Playlist media items deleted: ",
                                                 "Could not delete Playlist media items from cloudkit "))
            return answer(completion, false);
        CloudApply::postOnMain(kPlaylistItemChanged);
        answer(completion, true);
    });
}

void LocalDBManager::deleteCloudFavoriteMediaItemToLocal(const std::vector<UUID>& ids,
                                                         CloudApplyCompletion completion) {
    managedContext_->perform([this, ids, completion] {
        CloudApply::logStart("deleteCloudFavoriteMediaItemToLocal", ids.size());
        if (!deleteRows<FavoriteMediaItemEntity>(*this, ids, "Favorite media items deleted: ",
                                                 "Could not delete Favorite media items from cloudkit "))
            return answer(completion, false);
        CloudApply::postOnMain(kFavItemChanged);
        answer(completion, true);
    });
}

void LocalDBManager::deleteCloudMediaServerToLocal(const std::vector<UUID>& ids,
                                                   CloudApplyCompletion completion) {
    managedContext_->perform([this, ids, completion] {
        CloudApply::logStart("deleteCloudMediaServerToLocal", ids.size());
        // A server still listed keeps its cached home and its track choices.
        if (!deleteRows<MediaServerEntity>(
                *this, ids, "Media servers deleted: ", "Could not delete Media servers from cloudkit "))
            return answer(completion, false);
        if (const auto& cache = mediaServerHomeCache())
            for (const auto& id : ids)
                if (auto failure = cache->removeObject(id.uuidString()))
                    CXLogger::error("Failed to remove cached media server " + failure->localizedDescription(),
                                    false);
        SharedSettings::removePlayedItems(ids);
        CloudApply::postOnMain(kMediaServerChanged);
        answer(completion, true);
    });
}

void LocalDBManager::deleteHomeResourceDisplayTypeToLocal(const std::vector<MediaDisplayType>& types,
                                                          CloudApplyCompletion completion) {
    managedContext_->perform([this, types, completion] {
        CloudApply::logStart("deleteHomeResourceDisplayTypeToLocal", types.size());
        for (auto type : types) {
            auto row = fetchHomeResourceEntity(type);
            if (!row) return answer(completion, false);
            if (!*row) continue;
            managedContext_->deleteObject(*row);
            if (!coreDataStack_->saveContext()) return answer(completion, false);
        }
        CloudApply::postOnMain(kHomeResourceChanged);
        answer(completion, true);
    });
}

void LocalDBManager::deleteCloudPrivacyFolderToLocal(const std::vector<UUID>& ids,
                                                     CloudApplyCompletion completion) {
    Task<void>::detached([this, ids, completion] {
        CloudApply::logStart("deleteCloudPrivacyFolderToLocal", ids.size());
        // What the folders hid is read first; without it their items could never be shown again,
        // so a failed read deletes nothing.
        auto folders = fetchPrivacyFolders(ids);
        if (!folders) return answer(completion, false);
        // The drives are asked before the store is held.
        std::vector<std::optional<std::string>> names;
        for (const auto& folder : *folders) {
            auto name = CloudApply::sourceFolderName(*this, folder.fileSourceID, folder.fileSourceProviderID);
            if (!name) return answer(completion, false);
            names.push_back(*name);
        }
        managedContext_->perform([this, ids, folders = *folders, names, completion] {
            if (!deleteRows<PrivacyFolderEntity>(*this, ids, "Privacy Folders deleted: ",
                                                 "Could not delete Privacy Folders from cloudkit "))
                return answer(completion, false);
            bool shown = true;
            for (size_t i = 0; i < folders.size(); ++i)
                shown =
                    updateMediaItemsPrivacyStatus(folders[i].fileSourceID, folders[i].fileSourceProviderType,
                                                  folders[i].path, names[i], false, std::nullopt) &&
                    shown;
            answer(completion, shown);
        });
    });
}
