/*
 * Finds the library items whose video frame should be on show but is no longer cached, and asks
 * for each frame again. The items are fetched as plain records, filtered one by one, and each
 * remaining one has its access URL resolved; the callback then passes the URL and tokens to the
 * store's thumbnail operation.
 */
#include "Corvane_iOS/Database/MissingThumbnails.h"

#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Model/MediaItem.h"

void rebuildMissingThumbnails(LocalDBManager& store) {
    auto request = MediaItemEntity::fetchRequest();
    // Both ids are handed to getAccessURLFor below, so items lacking either are left out by the
    // query.
    request.predicate = NSPredicate::andPredicate(
        {NSPredicate::isNotNull("fileSourceID"), NSPredicate::isNotNull("fileSourceProviderID")});
    auto items = store.fetchRecords<MediaItem>(request, "Could not fetch the media items for their thumbnails ",
                                               [](NSManagedObject& row) {
                                                   // The cast relies on the request being for
                                                   // MediaItemEntity. Converting here means the loop
                                                   // below handles records, not rows.
                                                   return MediaItem::fromEntity(
                                                       EntityRows::mediaItem(static_cast<MediaItemEntity&>(row)));
                                               });
    if (!items) return;
    size_t queued = 0;
    for (const auto& item : *items) {
        // Items with artwork show it, not the frame; a frame still on disk needs nothing.
        if (!item.isMissingArtwork() ||
            FFmpegThumbnailManager::shared().cachedThumbnailURL(item.path, item.cloudDriveFileID))
            continue;
        // The store stays open until the grab is queued.
        auto open = store.holdOpenForPush();
        // No hold means no more work: the remaining items are skipped, and so is the closing log
        // line.
        if (!open) return;
        ++queued;
        SharedUtils::getAccessURLFor(item.fileSourceID, item.fileSourceProviderID, item.path, item.cloudDriveFileID,
                                     [store = &store, open, item](SharedUtils::LibraryItemAccess access) {
                                         // The callback owns copies of the hold and the item, as
                                         // both must outlast this loop pass. Without a URL no grab
                                         // is made, though the item was already counted.
                                         if (access.url)
                                             store->getThumbnailOperation(item, *access.url, access.webDavToken,
                                                                          access.googleToken);
                                     });
    }
    CXLogger::info("[LocalDBManager] thumbnails to make again: " + std::to_string(queued));
}
