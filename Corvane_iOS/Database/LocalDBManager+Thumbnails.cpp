/*
 * Queues one thumbnail operation per call and logs the queue's operation count while a batch runs.
 * The first call of a batch installs a count observer, which removes itself when the count reaches
 * zero. The observer's token, kept in thumbnailObservation_ under its mutex, tells later calls
 * that the queue is already being watched.
 */
#include "Corvane_iOS/Database/GetMediaThumbnailOperation.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItem.h"

void LocalDBManager::getThumbnailOperation(const MediaItem& mediaItem, const URL& fileAccessURL,
                                           const std::optional<std::string>& basicAccessToken,
                                           const std::optional<std::string>& bearerAccessToken) {
    CXLogger::debug("getThumbnailOperation - start get media thumbnail operation mediaItem: " +
                    mediaItem.fileName.value_or(""));
    auto operation = std::make_shared<GetMediaThumbnailOperation>(
        fileAccessURL, basicAccessToken, bearerAccessToken, mediaItem.id, mediaItem.fileSourceID);
    {
        // Watched from the first grab of a batch until the queue runs empty; the next batch
        // is watched again.
        std::lock_guard lock(thumbnailObservation_->mutex);
        if (!thumbnailObservation_->token) {
            // The queue holds the callback, so a strong pointer back to the queue would keep both
            // alive.
            std::weak_ptr<OperationQueue> weakQueue = getMediaThumbnailOperationQueue;
            thumbnailObservation_->token = getMediaThumbnailOperationQueue->observeOperationCount(
                [state = thumbnailObservation_, weakQueue](size_t count) {
                    CXLogger::debug(
                        "getThumbnailOperation - Observe getMediaThumbnailOperationQueue operationCount = " +
                        std::to_string(count));
                    if (count != 0) return;
                    std::lock_guard lock(state->mutex);
                    if (auto queue = weakQueue.lock(); queue && state->token)
                        queue->removeOperationCountObserver(*state->token);
                    state->token.reset();
                    CXLogger::debug("getThumbnailOperation - getMediaThumbnailOperationQueue finished");
                });
        }
    }
    // Added once the observer is in place, so this operation is counted, and after the lock is
    // released, since the callback takes the same mutex at zero.
    getMediaThumbnailOperationQueue->addOperation(operation);
}
