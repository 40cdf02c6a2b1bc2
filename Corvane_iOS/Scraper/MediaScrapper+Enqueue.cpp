// Putting a found video's scrape on a queue, and turning the drain of the full-scan queues into
// the end of the scan and the start of the side-file matching.
#include "Corvane_iOS/Scraper/MediaScrapper.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/MediaMetadataOperation.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

// The platform's delete-path-extension rule on a name: a leading or trailing dot is no
// extension.
std::string withoutExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return name;
    return name.substr(0, dot);
}

} // namespace

std::optional<FileNameExtractedMediaInfo> MediaScrapper::extractedInfo(const FileObject& fileObject) {
    return FileNameExtractedMediaInfo::fromFileName(withoutExtension(fileObject.name()),
                                                    fileObject.realPath());
}

void MediaScrapper::enqueue(std::shared_ptr<FileObject> fileObject,
                            std::shared_ptr<FileProviderBasic> provider, const FileSource& fileSource,
                            const std::shared_ptr<OperationQueue>& tvQueue,
                            const std::shared_ptr<OperationQueue>& movieQueue) {
    auto info = extractedInfo(*fileObject);
    enqueueNamed(std::move(fileObject), std::move(info), std::move(provider), fileSource, tvQueue,
                 movieQueue);
}

void MediaScrapper::enqueueNamed(std::shared_ptr<FileObject> fileObject,
                                 std::optional<FileNameExtractedMediaInfo> info,
                                 std::shared_ptr<FileProviderBasic> provider, const FileSource& fileSource,
                                 const std::shared_ptr<OperationQueue>& tvQueue,
                                 const std::shared_ptr<OperationQueue>& movieQueue) {
    // Only the episode number decides: a season alone is no episode.
    bool isEpisode = info && info->episode.has_value();
    auto operation = std::make_shared<MediaMetadataOperation>(std::move(fileObject), std::move(info),
                                                              std::move(provider), fileSource);
    (isEpisode ? tvQueue : movieQueue)->addOperation(operation);
    NotificationCenter::defaultCenter()->post(kScrapperChanged);
}

void MediaScrapper::enqueueMediaMetadataOperation(std::shared_ptr<FileObject> fileObject,
                                                  std::shared_ptr<FileProviderBasic> provider,
                                                  const FileSource& fileSource) {
    if (!fileObject) return;
    // Counted before the operation is queued, so that its own finish never runs ahead of it.
    foundFileCount.fetch_add(1);
    enqueue(std::move(fileObject), std::move(provider), fileSource, tvScrapeQueue(), movieScrapeQueue());
}

void MediaScrapper::enqueueAddNewMediaMetadataOperation(std::shared_ptr<FileObject> fileObject,
                                                        std::shared_ptr<FileProviderBasic> provider,
                                                        const FileSource& fileSource) {
    if (!fileObject) return;
    enqueue(std::move(fileObject), std::move(provider), fileSource, addNewScrapeTvQueue(),
            addNewScrapeMovieQueue());
}

bool MediaScrapper::finishSearchAllMediaFiles() {
    // The walk completion and both observers may all see the queues drained at once: the first
    // to clear the flag finishes the scan, the others find it finished.
    if (!scanRunning_.exchange(false)) return false;
    endScrappingRun();
    SharedSettings::setLastCorvaneUpdateDate(Date::now());
    foundFileCount = 0;
    finishedFileCount = 0;
    // Cleared before the notice: whoever hears the scan end reads it ended.
    hasFoundMediaItem = false;
    NotificationCenter::defaultCenter()->post(kScrapperFinished);
    return true;
}

void MediaScrapper::checkSearchAllMediaFilesFinished(const FileSource& fileSource) {
    if (tvScrapeQueue()->operationCount() > 0) return;
    if (movieScrapeQueue()->operationCount() > 0) return;
    // A walk still running ends the scan itself when it completes; its videos are still coming.
    if (!scrapeFileSourceList->isEmpty()) return;
    if (finishSearchAllMediaFiles()) {
        if (auto token = takeQueueObserver(ObservedQueue::tvScrape))
            tvScrapeQueue()->removeOperationCountObserver(*token);
        if (auto token = takeQueueObserver(ObservedQueue::movieScrape))
            movieScrapeQueue()->removeOperationCountObserver(*token);
        hasFoundMediaItem = false;
        CXUtils::allowScreenSleepIfIdle();
        CXLogger::debug("searchAllMediaFiles - scrape all operation queue finished");
    }
    matchLocalScrapperInfoIfDrained(fileSource);
}

void MediaScrapper::matchLocalScrapperInfoIfDrained(const FileSource& fileSource) {
    if (tvScrapeQueue()->operationCount() > 0 || movieScrapeQueue()->operationCount() > 0 ||
        localScrapeFileInfoQueue()->operationCount() > 0)
        return;
    // Whoever ends the observation matches; the others find it gone.
    auto token = takeQueueObserver(ObservedQueue::localScrapeFileInfo);
    if (!token) return;
    localScrapeFileInfoQueue()->removeOperationCountObserver(*token);
    std::set<UUID> sources;
    {
        std::lock_guard lock(scannedSourcesMutex_);
        sources.swap(scannedSourcesToMatch_);
    }
    sources.insert(fileSource.id);
    for (const auto& id : sources)
        matchLocalScrapperInfoWithMediaItem(id);
}

void MediaScrapper::installScrapeQueueObservers(const FileSource& fileSource) {
    struct Watched {
        ObservedQueue field;
        std::shared_ptr<OperationQueue> queue;
        const char* text;
    };
    for (const Watched& watched :
         {Watched{ObservedQueue::tvScrape, tvScrapeQueue(),
                  "searchAllMediaFiles - Observe tvScrapeQueue operationCount = "},
          Watched{ObservedQueue::movieScrape, movieScrapeQueue(),
                  "searchAllMediaFiles - Observe movieScrapeQueue operationCount = "}}) {
        std::lock_guard lock(observerInstallMutex_);
        if (hasQueueObserver(watched.field)) continue; // stays with the walk that installed it
        std::string text = watched.text;
        auto token = watched.queue->observeOperationCount([this, fileSource, text](size_t count) {
            CXLogger::debug(text + std::to_string(count));
            if (count == 0) checkSearchAllMediaFilesFinished(fileSource);
        });
        setQueueObserver(watched.field, token);
    }
    // The observers report changes only: a queue that drained before they were in place would
    // never be seen to reach 0.
    checkSearchAllMediaFilesFinished(fileSource);
}

void MediaScrapper::installLocalScrapeFileInfoQueueObserver(const FileSource& fileSource) {
    {
        std::lock_guard lock(observerInstallMutex_);
        if (hasQueueObserver(ObservedQueue::localScrapeFileInfo)) return;
        auto token = localScrapeFileInfoQueue()->observeOperationCount([this, fileSource](size_t count) {
            CXLogger::debug("searchAllMediaFiles - Observe localScrapeFileInfoQueue operationCount = " +
                            std::to_string(count));
            if (count == 0) matchLocalScrapperInfoIfDrained(fileSource);
        });
        setQueueObserver(ObservedQueue::localScrapeFileInfo, token);
    }
    // Only a check: the scan may still be scraping, and then its finish matches the side files.
    if (!scanRunning_) matchLocalScrapperInfoIfDrained(fileSource);
}
