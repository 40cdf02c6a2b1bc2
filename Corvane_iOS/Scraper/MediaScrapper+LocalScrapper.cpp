// The side-file matching of one source, and the observation that reports when it has drained.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Scraper/LocalScrapperOperations.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <memory>
#include <mutex>

namespace {

// Serialises installing and ending the observation between entries and handlers on different
// threads; the token itself sits under the coordinator's lock.
std::mutex observationMutex;

// With observationMutex held: ends the run of the observation `mine`, when it is still the one
// installed. A handler of an ended observation may still be called once (its call was on its
// way), and must not end the next run's observation. True when the drain is to be reported.
bool endObservation(uint64_t mine) {
    auto& scrapper = MediaScrapper::shared();
    auto token = scrapper.takeQueueObserver(MediaScrapper::ObservedQueue::matchLocalScrapperFiles);
    if (!token) return false;
    if (*token != mine) {
        scrapper.setQueueObserver(MediaScrapper::ObservedQueue::matchLocalScrapperFiles, *token);
        return false;
    }
    scrapper.matchLocalScrapperFilesQueue->removeOperationCountObserver(*token);
    return true;
}

void reportDrained() {
    CXLogger::debug("matchLocalScrapperInfoWithMediaItem - Finished");
    NotificationCenter::defaultCenter()->post(kMediaItemUpdated, nullptr);
}

} // namespace

void MediaScrapper::matchLocalScrapperInfoWithMediaItem(const UUID& fileSourceID) {
    auto list = LocalDBManager::shared().fetchUnmatchedLocalScrapperFileInfos(fileSourceID);
    std::vector<std::shared_ptr<Operation>> operations;
    if (list) {
        for (const auto& info : *list) {
            // One still queued or running from an earlier call would match and link it twice.
            if (!MatchLocalScrapperInfoOperation::claim(info.id)) continue;
            operations.push_back(std::make_shared<MatchLocalScrapperInfoOperation>(info));
        }
    }
    if (!operations.empty()) {
        CXLogger::debug("matchLocalScrapperInfoWithMediaItem: " + std::to_string(operations.size()));
        for (auto& operation : operations)
            matchLocalScrapperFilesQueue->addOperation(operation);
    }

    bool drained = false;
    {
        std::lock_guard lock(observationMutex);
        if (hasQueueObserver(ObservedQueue::matchLocalScrapperFiles)) return;
        auto mine = std::make_shared<uint64_t>(0);
        auto token = matchLocalScrapperFilesQueue->observeOperationCount([mine](size_t count) {
            CXLogger::debug(
                "matchLocalScrapperInfoWithMediaItem - Observe matchLocalScrapperFilesQueueObserver "
                "operationCount = " +
                std::to_string(count));
            if (count != 0) return;
            bool ended = false;
            {
                std::lock_guard lock(observationMutex);
                ended = endObservation(*mine);
            }
            if (ended) reportDrained();
        });
        *mine = token;
        setQueueObserver(ObservedQueue::matchLocalScrapperFiles, token);
        // The observation reports changes only: a queue that drained before it was installed
        // would never end the run.
        if (matchLocalScrapperFilesQueue->operationCount() == 0) drained = endObservation(token);
    }
    if (drained) reportDrained();
}
