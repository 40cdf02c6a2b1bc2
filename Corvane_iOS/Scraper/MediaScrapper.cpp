/*
 * Builds the process-wide scraper object and keeps the state its walks and operations share. The
 * first call of shared() constructs it and queues the start of a repeating timer on the main
 * queue. Changes flow through setMediaItemUpdate, which stores one waiting update, to
 * tryFireMediaItemUpdated, which takes it on a tick and posts it. Observer tokens, the waiting
 * update and the timer pointer are reached under stateMutex_, while overlapping scrape runs are
 * counted with atomics, so beginScrappingRun and endScrappingRun must come in pairs.
 */
#include "Corvane_iOS/Scraper/MediaScrapper.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Timer.h"

namespace {
constexpr double kMediaItemUpdateInterval = 2.0;
}

MediaScrapper& MediaScrapper::shared() {
    // Never destroyed: operation and timer threads may still reach it while the process exits.
    static NoDestructor<MediaScrapper> scrapper;
    return *scrapper;
}

MediaScrapper::MediaScrapper()
    : matchLocalScrapperFilesQueue(AppConstants::makeMatchLocalScrapperFilesQueue()),
      searchAllMediaItemFilesQueue(AppConstants::makeSearchAllMediaItemFilesQueue()),
      refreshAllMediaItemFilesQueue(AppConstants::makeRefreshAllMediaItemFilesQueue()),
      refreshTmdbInfoQueue(AppConstants::makeRefreshTmdbInfoQueue()),
      refreshingFileSourceTargetList(ThreadSafeArray<std::string>::make()),
      recursiveSearchFileSourceTargetList(ThreadSafeArray<std::string>::make()),
      scrapeFileSourceList(ThreadSafeArray<std::string>::make()) {
    // Deferred because the block calls shared(): run inside this constructor, it would re-enter
    // the static's initialization before that has finished.
    DispatchQueue::main()->async([] { MediaScrapper::shared().startMediaItemUpdateTimer(); });
}

void MediaScrapper::startMediaItemUpdateTimer() {
    auto timer = Timer::scheduledTimer(kMediaItemUpdateInterval, true,
                                       [](const std::shared_ptr<Timer>&) { MediaScrapper::shared().tryFireMediaItemUpdated(); });
    std::lock_guard lock(stateMutex_);
    mediaItemUpdateTimer_ = std::move(timer);
}

// Null until the main queue has run the block queued by the constructor.
std::shared_ptr<Timer> MediaScrapper::mediaItemUpdateTimer() const {
    std::lock_guard lock(stateMutex_);
    return mediaItemUpdateTimer_;
}

std::shared_ptr<OperationQueue> MediaScrapper::lazyQueue(LazyQueue& lazy, const char* label, int width,
                                                         QualityOfService qos) {
    // Threads racing on the first request wait here until one has configured the queue; label,
    // width and quality of service count on that call only.
    std::call_once(lazy.once, [&] {
        auto queue = OperationQueue::make(label);
        queue->setMaxConcurrentOperationCount(width);
        queue->setQualityOfService(qos);
        lazy.queue = std::move(queue);
    });
    // Needs no lock: call_once orders the write before this read, and the pointer is not written
    // again.
    return lazy.queue;
}

// The TV queues are serial so that the episodes of one show reuse the show's record instead of
// asking the server again; the queues the user waits for run user-interactive.
std::shared_ptr<OperationQueue> MediaScrapper::tvScrapeQueue() {
    return lazyQueue(tvScrapeQueue_, "com.lumora.tvScrapeQueue", 1, QualityOfService::userInteractive);
}
std::shared_ptr<OperationQueue> MediaScrapper::movieScrapeQueue() {
    return lazyQueue(movieScrapeQueue_, "com.lumora.movieScrapeQueue", 10, QualityOfService::userInteractive);
}
std::shared_ptr<OperationQueue> MediaScrapper::failedVideoScrapeQueue() {
    return lazyQueue(failedVideoScrapeQueue_, "com.lumora.failedVideoScrapeQueue", 10, QualityOfService::background);
}
std::shared_ptr<OperationQueue> MediaScrapper::addNewScrapeTvQueue() {
    return lazyQueue(addNewScrapeTvQueue_, "com.lumora.addNewScrapeTvQueue", 1, QualityOfService::userInteractive);
}
std::shared_ptr<OperationQueue> MediaScrapper::addNewScrapeMovieQueue() {
    // The label's spelling is the one the queue has always had.
    return lazyQueue(addNewScrapeMovieQueue_, "com.lumora.addNewScrapeMoiveQueue", 10,
                     QualityOfService::userInteractive);
}
std::shared_ptr<OperationQueue> MediaScrapper::refreshMediaItemTmdbInfoQueue() {
    return lazyQueue(refreshMediaItemTmdbInfoQueue_, "com.lumora.refreshMediaItemTmdbInfoQueue", 1,
                     QualityOfService::background);
}
std::shared_ptr<OperationQueue> MediaScrapper::localScrapeFileInfoQueue() {
    return lazyQueue(localScrapeFileInfoQueue_, "com.lumora.localScrapeFileInfoQueue", 1,
                     QualityOfService::userInteractive);
}
std::shared_ptr<OperationQueue> MediaScrapper::addNewLocalScrapeFileInfoQueue() {
    return lazyQueue(addNewLocalScrapeFileInfoQueue_, "com.lumora.addNewLocalScrapeFileInfoQueue", 1,
                     QualityOfService::userInteractive);
}

std::string MediaScrapper::scanTarget(const FileSource& fileSource, const std::string& startPath) {
    // Compared as plain text, so one source walked from "/Movies" and from "/Shows" gives two
    // distinct targets.
    return fileSource.id.uuidString() + startPath;
}

void MediaScrapper::addRecursiveSearchProgress(std::shared_ptr<Progress> progress) {
    if (!progress) return;
    std::lock_guard lock(progressMutex_);
    recursiveSearchProgressList_.push_back(std::move(progress));
}

void MediaScrapper::setQueueObserver(ObservedQueue queue, uint64_t token) {
    std::lock_guard lock(stateMutex_);
    // Overwrites a token already stored for this queue, after which takeQueueObserver can no
    // longer return the old one.
    queueObservers_[queue] = token;
}

std::optional<uint64_t> MediaScrapper::takeQueueObserver(ObservedQueue queue) {
    std::lock_guard lock(stateMutex_);
    auto found = queueObservers_.find(queue);
    if (found == queueObservers_.end()) return std::nullopt;
    uint64_t token = found->second;
    queueObservers_.erase(found);
    return token;
}

bool MediaScrapper::hasQueueObserver(ObservedQueue queue) const {
    std::lock_guard lock(stateMutex_);
    // Only a snapshot: another thread may set or take the token as soon as the lock is released.
    return queueObservers_.count(queue) != 0;
}

void MediaScrapper::setMediaItemUpdate(std::optional<UserInfo> userInfo) {
    std::lock_guard lock(stateMutex_);
    // Kept apart from the user info because an update without any must still be announced. A call
    // with info followed by one with nullopt before the tick gives a single notice with an empty
    // map.
    existUpdatedAction_ = true;
    mediaItemUpdateUserInfo_ = std::move(userInfo);
}

bool MediaScrapper::existUpdatedAction() const {
    std::lock_guard lock(stateMutex_);
    return existUpdatedAction_;
}

void MediaScrapper::tryFireMediaItemUpdated() {
    std::optional<UserInfo> userInfo;
    {
        // Taken and cleared in one step: an update written while the notice is posted waits
        // for the next tick instead of being cleared unannounced.
        std::lock_guard lock(stateMutex_);
        if (!existUpdatedAction_) return;
        existUpdatedAction_ = false;
        userInfo = std::move(mediaItemUpdateUserInfo_);
        // Moving from an optional leaves it engaged, so it is emptied explicitly.
        mediaItemUpdateUserInfo_.reset();
    }
    // Posted after the lock is released: stateMutex_ is not recursive, and an observer that calls
    // setMediaItemUpdate during the post would otherwise deadlock.
    NotificationCenter::defaultCenter()->post(kMediaItemUpdated, std::make_shared<std::string>(),
                                              userInfo.value_or(UserInfo{}));
}

void MediaScrapper::beginScrappingRun() {
    // Counted before the flag is set, because an ending run rereads the count after clearing the
    // flag and can only notice a run already counted.
    scrappingRuns_.fetch_add(1);
    isScrapping.store(true);
}

// fetch_sub yields the count before the decrement: with two runs open, the first end reads 2 and
// returns false, the second reads 1 and clears the flag. An end without a begin would take the
// count to -1, and the next run's end would then read 0 and leave the flag set.
bool MediaScrapper::endScrappingRun() {
    // The flag is cleared under the count's last decrement only: a run that begins meanwhile
    // sets it again after.
    if (scrappingRuns_.fetch_sub(1) != 1) return false;
    isScrapping.store(false);
    if (scrappingRuns_.load() > 0) isScrapping.store(true);
    return true;
}
