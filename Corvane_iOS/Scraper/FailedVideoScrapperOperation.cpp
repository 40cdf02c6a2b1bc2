#include "Corvane_iOS/Scraper/FailedVideoScrapperOperation.h"

#include "Platform/Dispatch/Internal/NoDestructor.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cstdio>

namespace {

void postUpdated(const std::optional<DisplayMediaItem>& tile) {
    if (!tile) return;
    NotificationCenter::defaultCenter()->post(kMediaItemUpdated, std::make_shared<std::string>(),
                                              MediaScrapper::UserInfo{{"newDisplayMediaItem", *tile}});
}

} // namespace

FailedVideoScrapperOperation::FailedVideoScrapperOperation(UUID mediaItemId_, std::string fileName_,
                                                           std::string filePath_)
    : mediaItemId(mediaItemId_), fileName(std::move(fileName_)), filePath(std::move(filePath_)) {}

FailedVideoScrapperOperation::~FailedVideoScrapperOperation() { std::puts("Deiniting FailedVideoScrapperOperation"); }

std::shared_ptr<DispatchQueue> FailedVideoScrapperOperation::lockQueue() const {
    // Never destroyed: an operation may still start on a queue thread while the process exits.
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(makeLockQueue("com.lumora.getFailedVideoScrapperAsyncOperation"));
    return *queue;
}

void FailedVideoScrapperOperation::main() {
    if (isCancelled()) return finish();
    auto& store = LocalDBManager::shared();
    auto item = store.fetchMediaItem(mediaItemId, false);
    if (!item || !*item) return finish();
    auto info = FileNameExtractedMediaInfo::fromFileName(fileName, filePath);
    // Left failed: the next rescrape picks it again.
    if (!info || !info->isAllowed()) return finish();

    if (info->title && !info->title->empty() && info->episode && *info->episode >= 0) {
        int64_t season = info->season.value_or(1);
        auto show = store.fetchTVInfoSearchTitle(*info->title, info->year.value_or(-1), season);
        if (show && *show) {
            CXLogger::info("TV info already existed, name " + info->fileName.value_or("") + ", " + *info->title +
                           "-S" + std::to_string(season));
            // Joined to the stored show in place: the item keeps its id, its playlists and
            // favourites, and its cloud record gets one update.
            auto tile = store.reuseStoredShow(mediaItemId, **show, season);
            if (tile && *tile)
                MediaScrapper::shared().setMediaItemUpdate(MediaScrapper::UserInfo{{"newDisplayMediaItem", **tile}});
            return finish();
        }
    }

    auto self = std::static_pointer_cast<FailedVideoScrapperOperation>(shared_from_this());
    auto completion = [self](std::optional<TMDBScrapeResult> result) { self->rescraped(result); };
    if (!info->fileName) return completion(std::nullopt);
    auto client = ScrapperServerApiV2::shared();
    if (!info->episode)
        client->scrapeMoive(*info->fileName, *info, std::nullopt, 0, completion);
    else
        client->scrapeTV(*info->fileName, *info, std::nullopt, 0, completion);
}

void FailedVideoScrapperOperation::rescraped(const std::optional<TMDBScrapeResult>& result) {
    // No answer, or the proxy's own failure (the device may be offline): still failed, so a later
    // rescrape asks again. Only a real answer decides what the item is.
    if (!result || result->isScrapeFailed) return finish();
    auto self = std::static_pointer_cast<FailedVideoScrapperOperation>(shared_from_this());
    auto done = [self](std::optional<DisplayMediaItem> tile) {
        postUpdated(tile);
        self->finish();
    };
    auto& store = LocalDBManager::shared();
    const auto& extracted = result->fileNameExtractedMediaInfo;
    if (result->tvInfo && extracted && extracted->season && extracted->episode && result->tvInfo->currentSeason) {
        TMDBTVInfo show = *result->tvInfo;
        show.allSeasons = std::vector<TMDBTVSeasonsInfo>{*show.currentSeason};
        return store.applyTVMatch(mediaItemId, show, *extracted->season, *extracted->episode, false, false, done);
    }
    if (result->movieInfo) return store.applyMovieMatch(mediaItemId, *result->movieInfo, false, done);
    // A real no-match, or an answer with nothing usable: a plain video, no longer failed.
    store.clearMatch(mediaItemId, [self](std::optional<DisplayMediaItem>) { self->finish(); });
}
