/*
 * Fetches one stored item's record again by its id and writes it back. main() checks the item and
 * its source in the store, starts one proxy request and returns; the request's completion hands
 * the fresh record to write() and then ends the operation. Every way out of main() before a
 * request, and both completions, go through finish().
 */
#include "Corvane_iOS/Scraper/RefreshMediaItemTmdbInfoOperation.h"

#include "Platform/Dispatch/Internal/NoDestructor.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cstdio>

namespace {

// Posts only when the update hands back a display item; none at either level of the result means
// no notification.
void write(const MediaItem& item, const std::optional<MediaItemTVInfo>& tvInfo) {
    auto tile = LocalDBManager::shared().updateMediaItem(item, tvInfo);
    if (!tile || !*tile) return;
    NotificationCenter::defaultCenter()->post(kMediaItemUpdated, std::make_shared<std::string>(),
                                              MediaScrapper::UserInfo{{"newDisplayMediaItem", **tile}});
}

} // namespace

RefreshMediaItemTmdbInfoOperation::RefreshMediaItemTmdbInfoOperation(UUID mediaItemId_) : mediaItemId(mediaItemId_) {}

// The text is the one the operation has always printed.
RefreshMediaItemTmdbInfoOperation::~RefreshMediaItemTmdbInfoOperation() {
    std::puts("Deiniting RefreshMediaItemInfoOperation");
}

std::shared_ptr<DispatchQueue> RefreshMediaItemTmdbInfoOperation::lockQueue() const {
    // Never destroyed: an operation may still start on a queue thread while the process exits.
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(makeLockQueue("com.lumora.refreshTMDBAsyncOperation"));
    return *queue;
}

void RefreshMediaItemTmdbInfoOperation::main() {
    if (isCancelled()) return finish();
    auto& store = LocalDBManager::shared();
    auto found = store.fetchMediaItem(mediaItemId, false);
    if (!found || !*found) return finish();
    MediaItem item = **found;
    // An item without a source id skips this check and is still refreshed; one with an id needs
    // its source both present and enabled.
    if (item.fileSourceID) {
        auto source = store.fetchFileSource(*item.fileSourceID);
        if (!source || !*source || !(*source)->isEnable) return finish();
    }
    // The completions hold this pointer, so the operation stays alive after main() returns, until
    // finish() has been called.
    auto self = std::static_pointer_cast<RefreshMediaItemTmdbInfoOperation>(shared_from_this());
    auto client = ScrapperServerApiV2::shared();
    if (item.movieInfo) {
        client->getMovieInfo(item.movieInfo->tmdbID, [self, item](std::optional<TMDBMovieInfo> movie) mutable {
            if (movie) {
                item.movieInfo = MediaItemMovieInfo::fromTmdbMovie(*movie);
                write(item, std::nullopt);
            }
            self->finish();
        });
        return;
    }
    // Season 0 passes and is fetched; a season of -1 ends here without a request, as does an item
    // without a show id.
    if (!item.tvInfoTmdbId || item.seasonNumber < 0) return finish();
    client->getTVInfoWithSeasonNumber(*item.tvInfoTmdbId, item.seasonNumber, false,
                                      [self, item](std::optional<TMDBTVInfo> show) {
                                          if (show) write(item, MediaItemTVInfo::fromTmdbTV(*show));
                                          self->finish();
                                      });
}
