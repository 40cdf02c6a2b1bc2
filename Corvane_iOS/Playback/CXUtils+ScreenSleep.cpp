/*
 * Switches the idle timer from blocks queued on the main queue, so a call returns before the
 * change is sure to have happened. Busy state is read when the block runs, so work begun in
 * between still keeps the screen awake.
 */
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"

#include "Corvane_iOS/Playback/PlayerScreenFlags.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIApplication.h"

void CXUtils::keepScreenAwake() {
    DispatchQueue::main()->async([] { UIApplication::shared().setIdleTimerDisabled(true); });
}

void CXUtils::allowScreenSleepIfIdle() {
    DispatchQueue::main()->async([] {
        auto& scrapper = MediaScrapper::shared();
        if (scrapper.isScrapping || !scrapper.refreshingFileSourceTargetList->isEmpty() ||
            scrapper.isRefreshTmdbInfo || SyncEngine::shared().syncingItemCount() >= 1 || isVideoPlaying)
            return;
        UIApplication::shared().setIdleTimerDisabled(false);
    });
}
