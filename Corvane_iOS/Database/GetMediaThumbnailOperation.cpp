#include "Corvane_iOS/Database/GetMediaThumbnailOperation.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

#include <iostream>

GetMediaThumbnailOperation::GetMediaThumbnailOperation(std::optional<URL> fileAccessURL,
                                                       std::optional<std::string> basicAccessToken,
                                                       std::optional<std::string> bearerAccessToken,
                                                       UUID mediaItemId, std::optional<UUID> fileSourceId)
    : fileAccessURL(std::move(fileAccessURL)), basicAccessToken(std::move(basicAccessToken)),
      bearerAccessToken(std::move(bearerAccessToken)), mediaItemId(mediaItemId), fileSourceId(fileSourceId) {}

GetMediaThumbnailOperation::~GetMediaThumbnailOperation() {
    std::cout << "Deiniting GetMediaThumbnailOperation" << std::endl;
}

void GetMediaThumbnailOperation::main() {
    if (isCancelled() || !fileAccessURL) return;
    auto& store = LocalDBManager::shared();
    if (fileSourceId) {
        auto source = store.fetchFileSource(*fileSourceId);
        if (!source || !*source || !(*source)->isEnable) return;
    }
    // Disabled and private items get their thumbnail too: they may be shown again later. Most
    // items a scan saves have their pictures: the whole record is read only for those that do not.
    auto missing = store.mediaItemMissesArtwork(mediaItemId);
    if (!missing || !*missing || !**missing) return;
    auto item = store.fetchMediaItem(mediaItemId, false);
    if (!item || !*item) return;
    const MediaItem& mediaItem = **item;
    if (!mediaItem.isMissingArtwork()) return;

    // Only a thumbnail that exists is worth announcing: the screens redraw the item from it.
    if (!FFmpegThumbnailManager::shared().generateThumbnail(*fileAccessURL, mediaItem.path,
                                                            mediaItem.cloudDriveFileID, -1, basicAccessToken,
                                                            bearerAccessToken))
        return;

    std::optional<MediaItemTVInfo> tvInfo;
    if (mediaItem.tvInfoId) {
        auto show = store.fetchTVInfo(mediaItem.tvInfoId);
        if (show) tvInfo = *show;
    }
    // The tile the home screen shows for the item: an episode file's show, a collection's tile.
    auto displayItem = DisplayMediaItem::fromMediaItem(mediaItem, tvInfo, true, MediaType::TV);
    NotificationCenter::defaultCenter()->post(kMediaItemUpdated, nullptr,
                                              {{kUpdatedThumbnailDisplayItemKey, std::any(displayItem)}});
}
