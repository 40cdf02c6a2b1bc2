// The flags that decide whether and how many items show: enabled by file source, private by
// folder, side-file or online metadata; a stored item moved to a new file source; files of one
// TMDB title stamped as changed.

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

// Called inside the context's block and only after a batch that succeeded. The callers look at
// ok() alone, not at how many rows changed.
void announce(const UUID& fileSourceID) {
    NotificationCenter::defaultCenter()->post("kMediaItemUpdated", nullptr, {{"fileSourceID", fileSourceID}});
}

} // namespace

// Both directions share this one batch. The predicate asks for the opposite of the wanted flag:
// enabling a source with 10 items of which 7 are already enabled changes and stamps 3. Returns
// false when the batch failed, and then nothing is announced.
bool LocalDBManager::setMediaItemsEnabled(const UUID& fileSourceID, bool enable,
                                          const std::optional<Date>& updateDate) {
    auto request = MediaItemEntity::batchUpdateRequest();
    // Only rows whose flag changes are stamped.
    request.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("fileSourceID", fileSourceID), NSPredicate::equal("isEnable", !enable)});
    request.propertiesToUpdate = {{"isEnable", toSQL(enable)},
                                  {"updateDate", toSQL(updateDate.value_or(Date::now()))}};
    bool done = false;
    // The block writes to done by reference, which works because performAndWait returns only after
    // the block has finished.
    managedContext_->performAndWait([&] {
        done = executeBatch(request, enable ? "Media items enabled: " : "Media items disabled: ",
                            enable ? "Could not enable MediaItem by file source id "
                                   : "Could not disable MediaItem by file source id ")
                   .ok();
        if (done) announce(fileSourceID);
    });
    return done;
}

bool LocalDBManager::enableMediaItems(const UUID& fileSourceID, const std::optional<Date>& updateDate) {
    return setMediaItemsEnabled(fileSourceID, true, updateDate);
}

bool LocalDBManager::disableMediaItems(const UUID& fileSourceID, const std::optional<Date>& updateDate) {
    return setMediaItemsEnabled(fileSourceID, false, updateDate);
}

// Sets the flag on all items of the folder, but clears it only on those that no other private
// folder of the source covers. When clearing, this folder must already be out of the stored
// privacy folders: if it were still listed, it would exclude its own items and nothing would
// change. Any failed read returns false before a row is written.
bool LocalDBManager::updateMediaItemsPrivacyStatus(const UUID& fileSourceID,
                                                   FileSourceProviderType providerType,
                                                   const std::string& path,
                                                   const std::optional<std::string>& rootName, bool isPrivacy,
                                                   const std::optional<Date>& updateDate) {
    bool done = false;
    managedContext_->performAndWait([&] {
        // Local items are matched by their path below Documents, which outlives a container move;
        // the others by their full path on the provider.
        const bool local = providerType == FileSourceProviderType::Local;
        const std::string key = local ? "path" : "realPath";
        // Folders and items must be cut down the same way before they are compared. A local folder
        // path from which trailingPath gets nothing is used as it stands, as is each provider
        // path.
        auto folderOf = [&](const std::string& folderPath) {
            return local ? trailingPath(folderPath, "").value_or(folderPath) : folderPath;
        };
        std::vector<NSPredicate> where{NSPredicate::equal("fileSourceID", fileSourceID)};
        if (local) {
            // Local items keep their absolute path, whose container part changes between installs:
            // each row's path below Documents is compared in code, whole components only.
            std::vector<std::string> others;
            // Only clearing needs the other folders. An item made private is private however many
            // folders cover it.
            if (!isPrivacy) {
                auto folders = fetchPrivacyFoldersOfSource(fileSourceID);
                // Going on with an empty list after a failed read would uncover items that belong
                // to folders still private.
                if (!folders) return;
                for (const auto& other : *folders)
                    others.push_back(folderOf(other.path));
            }
            auto rowsRequest = MediaItemEntity::fetchRequest();
            rowsRequest.predicate = where.front();
            auto rows = fetchEntities<MediaItemEntity>(rowsRequest,
                                                       "Could not update MediaItem privacy status by file source id ");
            if (!rows) return;
            std::vector<SQLValue> ids;
            for (const auto& row : *rows) {
                auto id = row->id();
                // A row without an id could not be named in the update below, and one without a
                // path has nothing to compare.
                if (!id || !row->path()) continue;
                const std::string below = trailingPath(*row->path(), "").value_or(*row->path());
                if (!isPathInFolder(below, folderOf(path))) continue;
                // With "/A" being cleared while "/A/B" is still private, "/A/x.mkv" goes on to the
                // id list and "/A/B/y.mkv" is skipped.
                if (std::any_of(others.begin(), others.end(),
                                [&](const std::string& other) { return isPathInFolder(below, other); }))
                    continue;
                ids.push_back(toSQL(*id));
            }
            where.push_back(NSPredicate::in("id", ids));
            // The comparison in code has only chosen ids; the write is still one batch, limited to
            // both the file source and those ids.
            auto request = MediaItemEntity::batchUpdateRequest();
            request.predicate = NSPredicate::andPredicate(where);
            request.propertiesToUpdate = {{"isPrivacy", toSQL(isPrivacy)},
                                          {"updateDate", toSQL(updateDate.value_or(Date::now()))}};
            done = executeBatch(request, "Media items update privacy status: ",
                                "Could not update MediaItem privacy status by file source id ")
                       .ok();
            if (done) announce(fileSourceID);
            return;
        }
        std::vector<NSPredicate> inThisFolder{pathInFolderPredicate(key, folderOf(path))};
        // A provider path may also be stored with the root's name in front. For rootName "Disk"
        // and path "/Films" the items below "/Films" and below "/Disk/Films" both match. Nothing
        // is put between name and path, so path has to begin with a slash.
        if (rootName && !local) inThisFolder.push_back(pathInFolderPredicate(key, "/" + *rootName + path));
        where.push_back(NSPredicate::orPredicate(inThisFolder));
        if (!isPrivacy) {
            // Items under another folder of the source that is still private stay hidden.
            auto others = fetchPrivacyFoldersOfSource(fileSourceID);
            // Leaving here keeps done false and all flags as they are; without the other folders
            // the update could uncover too much.
            if (!others) return;
            for (const auto& other : *others) {
                where.push_back(NSPredicate::notPredicate(pathInFolderPredicate(key, folderOf(other.path))));
                // The exclusion needs both spellings just as the match above does, or items stored
                // under the root's name would slip past it.
                if (rootName && !local)
                    where.push_back(
                        NSPredicate::notPredicate(pathInFolderPredicate(key, "/" + *rootName + other.path)));
            }
        }
        auto request = MediaItemEntity::batchUpdateRequest();
        // All parts must hold at once: the right source, inside this folder under either spelling,
        // and, when clearing, outside each of the other private folders.
        request.predicate = NSPredicate::andPredicate(where);
        request.propertiesToUpdate = {{"isPrivacy", toSQL(isPrivacy)},
                                      {"updateDate", toSQL(updateDate.value_or(Date::now()))}};
        done = executeBatch(request, "Media items update privacy status: ",
                            "Could not update MediaItem privacy status by file source id ")
                   .ok();
        if (done) announce(fileSourceID);
    });
    return done;
}

// Chooses for the given items whether side-file or online metadata counts, stored as the text
// "local" or "online". Unlike the enabled and private flags, this change neither stamps updateDate
// nor posts a notification, so a caller that needs a refresh has to see to it.
bool LocalDBManager::updateMediaItemsScrapperInfoType(const std::vector<UUID>& ids, bool useLocalInfo) {
    std::vector<SQLValue> keys;
    for (const auto& id : ids)
        keys.push_back(toSQL(id));
    auto request = MediaItemEntity::batchUpdateRequest();
    request.predicate = NSPredicate::in("id", keys);
    request.propertiesToUpdate = {
        {"scrapperInfoType", toSQL(std::string(useLocalInfo ? "local" : "online"))}};
    bool done = false;
    managedContext_->performAndWait([&] {
        done = executeBatch(request, "Media items ScrapperInfoType updated: ",
                            "Could not update MediaItems by ScrapperInfoType ")
                   .ok();
    });
    return done;
}

// Gives the item a new file source and enables it again in the same save. The empty result stands
// for a failed fetch, an unknown id, a failed save and an item that yields no tile; the caller
// cannot tell these apart.
std::optional<DisplayMediaItem> LocalDBManager::reattachMediaItem(const UUID& id, const UUID& fileSourceID) {
    auto row = fetchMediaItemEntity(id, false);
    if (!row || !*row) return std::nullopt;
    std::optional<DisplayMediaItem> tile;
    managedContext_->performAndWait([&] {
        (*row)->setUpdateDate(Date::now());
        (*row)->setIsEnable(true);
        (*row)->setFileSourceID(fileSourceID);
        // The tile is built only after the save succeeded, so a caller that gets one knows the
        // move is stored.
        if (coreDataStack_->saveContext()) tile = displayMediaItem(**row, true, MediaType::TV);
    });
    return tile;
}

// Stamps the stored files of one title and passes their ids on to the cloud update. A movie is
// found by its TMDB id alone; an episode needs both numbers. A TVEpisode with season 1 but no
// episode number, or any other type, changes nothing.
void LocalDBManager::touchMediaItems(MediaType type, int64_t tmdbID, std::optional<int64_t> seasonNumber,
                                     std::optional<int64_t> episodeNumber) {
    // Taken before the block is queued, so the stamp is the time of the call, and all files of the
    // title get the same one.
    const Date now = Date::now();
    managedContext_->perform([this, type, tmdbID, seasonNumber, episodeNumber, now] {
        auto request = MediaItemEntity::fetchRequest();
        if (type == MediaType::Movie) {
            request.predicate = NSPredicate::equal("movieInfo.tmdbID", tmdbID);
        } else if (type == MediaType::TVEpisode && seasonNumber && episodeNumber) {
            request.predicate =
                NSPredicate::andPredicate({NSPredicate::equal("tvInfo.tmdbID", tmdbID),
                                           NSPredicate::equal("seasonNumber", *seasonNumber),
                                           NSPredicate::equal("episodeNumber", *episodeNumber)});
        } else {
            return;
        }
        auto rows = fetchEntities<MediaItemEntity>(request, "Could not fetch media items by tmdb id ");
        if (!rows) return;
        std::vector<UUID> ids;
        // A row without an id is stamped too, but it cannot be named to the cloud. If no row has
        // an id, the save below is not reached.
        for (const auto& row : *rows) {
            row->setUpdateDate(now);
            if (auto id = row->id()) ids.push_back(*id);
        }
        // The save comes before the cloud update, so a failed save keeps unsaved stamps from being
        // sent on.
        if (ids.empty() || !coreDataStack_->saveContext()) return;
        updateMediaItemsToCloudBy(ids);
    });
}
