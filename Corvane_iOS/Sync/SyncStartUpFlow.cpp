/*
 * Runs the start-up pass of cloud sync. start builds the blocking screen and a detached task; the
 * task calls run, then the token refresh, then finished. run goes from starting the engine through
 * the account check to the upload, and turns to the rescrape if one of them fails. Once the task
 * runs, the screen is touched only in main-queue blocks, which share one BlockScreen through a
 * shared_ptr.
 */
#include "Corvane_iOS/Sync/SyncStartUpFlow.h"

#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/SharedUI/AppSceneState.h"
#include "Corvane_iOS/SharedUI/BlockUIViewController.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// The screen's presentation and dismissal, both on the main queue. A dismissal that arrives
// while the presentation is still under way waits for it, so the screen never stays up after
// the upload has ended.
struct BlockScreen {
    std::shared_ptr<BlockUIViewController> screen;
    // Both flags are read and written on the main queue only, so they need no lock.
    bool presenting = false;
    bool dismissWanted = false;

    void dismissNow() {
        // Still false when present found no root controller, and false again after a dismissal, so
        // this returns early in both cases.
        if (!screen->hasShown) return;
        if (screen->loadingAnimationView) {
            screen->loadingAnimationView->setHidden(true);
            screen->loadingAnimationView->stop();
        }
        screen->dismiss(true);
        screen->hasShown = false;
    }
};

void present(const std::shared_ptr<BlockScreen>& block) {
    DispatchQueue::main()->async([block] {
        auto window = UIApplication::shared().keyWindow();
        auto root = window ? window->rootViewController() : nullptr;
        if (!root) {
            CXLogger::error("[SyncEngine] no key window to show the upload screen on");
            return;
        }
        block->presenting = true;
        block->screen->hasShown = true;
        root->present(block->screen, true, [block] {
            // Cleared first, so a dismissal arriving from now on acts at once; one that came
            // during the animation only left dismissWanted, which is acted on here.
            block->presenting = false;
            if (block->dismissWanted) block->dismissNow();
        });
    });
}

void dismiss(const std::shared_ptr<BlockScreen>& block) {
    DispatchQueue::main()->async([block] {
        if (block->presenting)
            block->dismissWanted = true;
        else
            block->dismissNow();
    });
}

void fallback() {
    CXLogger::info("[SyncEngine] Scrape Failed Video File and Clear Dirty Media Items");
    MediaScrapper::shared().scrapeFailedVideoFiles([] { SyncStartUpFlow::scrapeFailedVideoFilesFinished(); });
}

void run(const std::shared_ptr<BlockScreen>& block) {
    auto& engine = SyncEngine::shared();
    auto started = engine.startCloudSync();
    if (!started.ok()) return fallback();
    if (!engine.checkAccountStatus()) return fallback();
    // Unlike the failures above, a set flag or a disabled setting ends the run without a rescrape.
    if (NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitNewRecords") ||
        !SharedSettings::isCloudSyncEnabled())
        return;

    // Decides only whether the screen appears. With no upgrade and hasInitRecords unset, the
    // upload still runs, leaving just log lines.
    bool show = AppVersion::isUpgradedSinceFirstInstall() ||
                NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitRecords");
    if (show) present(block);
    auto result = engine.initRecords([show, block](Progress& progress) {
        double fraction = progress.fractionCompleted();
        CXLogger::debug("[SyncEngine] SyncEngine uploadAllRecordsToCloudKit " + std::to_string(fraction));
        if (!show) return;
        // The block runs later, so it takes the fraction by value instead of the Progress
        // reference. The label may be null, and that update is then skipped.
        DispatchQueue::main()->async([block, fraction] {
            if (block->screen->progressLabel) block->screen->progressLabel->setText(percentString(fraction));
        });
    });
    if (result.ok())
        CXLogger::info(std::string("[SyncEngine] SyncEngine uploadAllRecordsToCloudKit result: ") +
                       (*result.value ? "true" : "false"));
    // Queued behind present's block on the same serial queue, so it finds the flags already set.
    // It comes before the fallback so that a failed upload also takes the screen down.
    if (show) dismiss(block);
    if (!result.ok()) fallback();
}

} // namespace

namespace SyncStartUpFlow {

void start(std::function<void()> finished) {
    auto block = std::make_shared<BlockScreen>();
    block->screen = std::make_shared<BlockUIViewController>();
    block->screen->titleText = localized("MigrateData.Title");
    block->screen->msgText = localized("MigrateData.Message");
    block->screen->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    block->screen->modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
    if (auto app = AppSceneState::shared()) app->migrateBlockVC = block->screen;
    Task<void>::detached(
        [block, finished = std::move(finished)] {
            // Every early return in run lands back here, so the token refresh and finished follow
            // failures too.
            run(block);
            SharedUtils::refreshAllTokensAtStartup();
            if (finished) finished();
        },
        DispatchQoS::utility);
}

void scrapeFailedVideoFilesFinished() {
    CXLogger::info("[SyncEngine] Scrape Failed Video File Finished");
    // Queued on the store's context by the store itself.
    LocalDBManager::shared().clearAllDirtyMediaItems(false);
}

} // namespace SyncStartUpFlow
