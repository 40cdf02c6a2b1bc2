// The two repair runs over stored items: the rescrape of failed videos and the TMDB refresh of
// the library by stored ids.
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/FailedVideoScrapperOperation.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/RefreshMediaItemTmdbInfoOperation.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <memory>
#include <mutex>

namespace {

// Whether a rescrape is watched, and the adding of a later call's operations: one step against
// the end of the watched one, so that no operation is left without a watcher. Recursive: adding
// operations may deliver the queue's count, and so the end, on the adding thread.
std::recursive_mutex rescrapeMutex;
bool rescrapeWatched = false;

std::string withoutExtension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

void MediaScrapper::scrapeFailedVideoFiles(std::function<void()> completion) {
    auto failed = LocalDBManager::shared().fetchScrapeFailedMediaItems();
    std::vector<MediaItem> videos;
    if (failed)
        for (auto& item : *failed)
            if (item.type == MediaType::Video) videos.push_back(std::move(item));
    if (videos.empty()) {
        CXLogger::info("scrapeFailedVideoFiles - no video found");
        if (completion) completion();
        return;
    }

    std::vector<std::shared_ptr<Operation>> operations;
    for (const auto& item : videos)
        if (item.fileName)
            operations.push_back(std::make_shared<FailedVideoScrapperOperation>(
                item.id, withoutExtension(*item.fileName), item.realPath));
    auto queue = failedVideoScrapeQueue();

    bool watching = false;
    {
        std::lock_guard<std::recursive_mutex> lock(rescrapeMutex);
        watching = rescrapeWatched;
        rescrapeWatched = true;
        // A rescrape already watched takes these too; its watcher reports the whole queue.
        if (watching) queue->addOperations(operations, false);
    }
    if (!watching) beginScrappingRun();
    CXUtils::keepScreenAwake();
    NotificationCenter::defaultCenter()->post(kScrapperStart);
    CXLogger::info("scrapeFailedVideoFiles - start scrape");
    if (watching) {
        if (completion) completion();
        return;
    }

    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto end = [this, queue, ended, completion] {
        {
            std::lock_guard<std::recursive_mutex> lock(rescrapeMutex);
            if (queue->operationCount() != 0 || ended->exchange(true)) return;
            rescrapeWatched = false;
        }
        if (auto token = takeQueueObserver(ObservedQueue::failedVideoScrape))
            queue->removeOperationCountObserver(*token);
        endScrappingRun();
        NotificationCenter::defaultCenter()->post(kScrapperFinished);
        CXUtils::allowScreenSleepIfIdle();
        CXLogger::info("searchAllMediaFiles - scrape failed video metadata operation queue finished");
        if (completion) completion();
    };
    // Watched before the operations go in, and the count looked at once more after: a queue that
    // drains at once is still seen.
    auto token = queue->observeOperationCount([end](size_t count) {
        CXLogger::debug("scrapeFailedVideoFiles - Observe failedVideoScrapeQueue operationCount = " +
                        std::to_string(count));
        if (count == 0) end();
    });
    setQueueObserver(ObservedQueue::failedVideoScrape, token);
    queue->addOperations(operations, false);
    if (queue->operationCount() == 0) end();
}

void MediaScrapper::refreshAllMediaItemTmdbInfo() {
    // Tested and set in one step: of two calls in a row, one starts a refresh.
    bool idle = false;
    if (!isRefreshTmdbInfo.compare_exchange_strong(idle, true)) return;
    CXUtils::keepScreenAwake();
    NotificationCenter::defaultCenter()->post(kScrapperRefreshTmdbInfoStart);
    refreshTmdbInfoQueue->async([this] {
        auto ids = LocalDBManager::shared().getAllEnabledMovieTVMediaItemIds();
        if (!ids || ids->empty()) {
            isRefreshTmdbInfo.store(false);
            CXUtils::allowScreenSleepIfIdle();
            NotificationCenter::defaultCenter()->post(kScrapperRefreshTmdbInfoFinished);
            return;
        }
        auto queue = refreshMediaItemTmdbInfoQueue();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto end = [this, queue, ended] {
            if (queue->operationCount() != 0 || ended->exchange(true)) return;
            if (auto token = takeQueueObserver(ObservedQueue::refreshMediaItemTmdbInfo))
                queue->removeOperationCountObserver(*token);
            isRefreshTmdbInfo.store(false);
            SharedSettings::setLastCorvaneUpdateDate(Date::now());
            NotificationCenter::defaultCenter()->post(kScrapperRefreshTmdbInfoFinished);
            CXUtils::allowScreenSleepIfIdle();
            CXLogger::info("refresh media item Tmdb info finished");
        };
        auto token = queue->observeOperationCount([end](size_t count) {
            CXLogger::debug("Observe refreshMediaItemTmdbInfoQueue operationCount = " + std::to_string(count));
            if (count == 0) end();
        });
        setQueueObserver(ObservedQueue::refreshMediaItemTmdbInfo, token);
        std::vector<std::shared_ptr<Operation>> operations;
        for (const auto& id : *ids)
            operations.push_back(std::make_shared<RefreshMediaItemTmdbInfoOperation>(id));
        queue->addOperations(operations, false);
        if (queue->operationCount() == 0) end();
    });
}
