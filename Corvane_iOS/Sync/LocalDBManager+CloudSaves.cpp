// New records of the others zone stored locally: one save per list, the kind's notification once
// saved. Rows are written through the entities' fills, so credentials stay as the record carries
// them; Local providers and file sources never arrive here from another device's folder.

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Sync/CloudApply.h"

namespace {

// Writes every value with `write` (false: give the list up) and saves once; a list given up is
// rolled back, so nothing of it stays pending for a later save.
template <class V, class Write>
bool writeAndSave(LocalDBManager& store, const std::vector<V>& list, Write write) {
    auto& context = *store.managedContext();
    bool applied = false;
    context.performAndWait([&] {
        for (const auto& value : list)
            if (!write(value)) {
                context.rollback();
                return;
            }
        applied = store.coreDataStack().saveContext();
    });
    return applied;
}

} // namespace

bool LocalDBManager::saveCloudFileSourceProviderToLocal(const std::vector<FileSourceProvider>& providers) {
    CloudApply::logStart("saveCloudFileSourceProviderToLocal", providers.size());
    bool applied = writeAndSave(*this, providers, [&](const FileSourceProvider& provider) {
        if (provider.type != FileSourceProviderType::Local)
            managedContext_->insertNew<FileSourceProviderEntity>()->fill(provider);
        return true;
    });
    if (applied) CloudApply::postOnMain(kFileProviderChanged);
    return applied;
}

bool LocalDBManager::saveCloudFileSourceToLocal(const std::vector<FileSource>& fileSources) {
    CloudApply::logStart("saveCloudFileSourceToLocal", fileSources.size());
    bool applied = writeAndSave(*this, fileSources, [&](const FileSource& source) {
        if (source.providerType != FileSourceProviderType::Local)
            managedContext_->insertNew<FileSourceEntity>()->fill(source);
        return true;
    });
    if (applied) CloudApply::postOnMain(kFileSourceChanged);
    return applied;
}

bool LocalDBManager::saveCloudPlaylistToLocal(const std::vector<Playlist>& playlists) {
    CloudApply::logStart("saveCloudPlaylistToLocal", playlists.size());
    bool applied = writeAndSave(*this, playlists, [&](const Playlist& playlist) {
        managedContext_->insertNew<PlaylistEntity>()->fill(playlist);
        return true;
    });
    if (applied) CloudApply::postOnMain(kPlaylistItemChanged);
    return applied;
}

void LocalDBManager::saveCloudPlaylistItemToLocal(std::vector<PlaylistMediaItem> items,
                                                  CloudApplyCompletion completion) {
    runCloudSyncTask([this, items = std::move(items), completion = std::move(completion)] {
        managedContext_->perform([this, items, completion] {
            CloudApply::logStart("saveCloudPlaylistItemToLocal", items.size());
            bool applied = writeAndSave(*this, items, [&](const PlaylistMediaItem& item) {
                auto entry = managedContext_->insertNew<PlaylistMediaItemEntity>();
                entry->fill(item);
                for (const auto& related : item.relatedPlaylists.value_or(std::vector<Playlist>{})) {
                    // Rows inserted earlier in this pass are found too, so entries naming one
                    // missing playlist share the row the first of them made.
                    auto playlist = fetchPlaylistEntity(related.id);
                    // Only a definite absence makes the playlist: a failed read may hide a stored one.
                    if (!playlist) return false;
                    auto row = *playlist;
                    if (!row) {
                        row = managedContext_->insertNew<PlaylistEntity>();
                        row->fill(related);
                    }
                    row->addMediaItemsObject(entry);
                    row->setMediaItemsCount(int64_t(row->mediaItems().size()));
                }
                return true;
            });
            finishCloudSyncTask();
            if (applied) CloudApply::postOnMain(kPlaylistItemChanged);
            if (completion) completion(applied);
        });
    });
}

void LocalDBManager::saveCloudFavoriteMediaItemToLocal(std::vector<FavoriteMediaItem> items,
                                                       CloudApplyCompletion completion) {
    runCloudSyncTask([this, items = std::move(items), completion = std::move(completion)] {
        managedContext_->perform([this, items, completion] {
            CloudApply::logStart("saveCloudFavoriteMediaItemToLocal", items.size());
            bool applied = writeAndSave(*this, items, [&](const FavoriteMediaItem& item) {
                managedContext_->insertNew<FavoriteMediaItemEntity>()->fill(item);
                return true;
            });
            finishCloudSyncTask();
            if (applied) CloudApply::postOnMain(kFavItemChanged);
            if (completion) completion(applied);
        });
    });
}

bool LocalDBManager::saveCloudMediaServerToLocal(const std::vector<MediaServer>& servers) {
    CloudApply::logStart("saveCloudMediaServerToLocal", servers.size());
    bool applied = writeAndSave(*this, servers, [&](const MediaServer& server) {
        managedContext_->insertNew<MediaServerEntity>()->fill(server);
        return true;
    });
    if (applied) CloudApply::postOnMain(kMediaServerChanged);
    return applied;
}

bool LocalDBManager::saveHomeResourceDisplayTypeToLocal(const std::vector<HomeResourceDisplayType>& rows) {
    CloudApply::logStart("saveHomeResourceDisplayTypeToLocal", rows.size());
    bool applied = writeAndSave(*this, rows, [&](const HomeResourceDisplayType& row) {
        CloudApply::write(*managedContext_->insertNew<HomeResourceEntity>(), row);
        return true;
    });
    if (applied) CloudApply::postOnMain(kHomeResourceChanged);
    return applied;
}

bool LocalDBManager::saveCloudPrivacyFolderToLocal(const std::vector<PrivacyFolder>& folders) {
    CloudApply::logStart("saveCloudPrivacyFolderToLocal", folders.size());
    // The drives are asked first, while nothing holds the store.
    std::vector<std::optional<std::string>> names;
    for (const auto& folder : folders) {
        auto name = CloudApply::sourceFolderName(*this, folder.fileSourceID, folder.fileSourceProviderID);
        if (!name) return false;
        names.push_back(*name);
    }
    size_t next = 0;
    // The items' flags change in the same transaction as the rows: a refused save hides nothing.
    return writeAndSave(*this, folders, [&](const PrivacyFolder& folder) {
        managedContext_->insertNew<PrivacyFolderEntity>()->fill(folder);
        return updateMediaItemsPrivacyStatus(folder.fileSourceID, folder.fileSourceProviderType, folder.path,
                                             names[next++], true, std::nullopt);
    });
}
