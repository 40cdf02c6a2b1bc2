/*
 * Shows the library's counts, its last update and the progress of a scan, and starts a rescan by
 * hand. Scanning state comes from the scraper and the in-flight count from sync; either one makes
 * the library busy, which disables the button and runs the indicator. Progress texts are throttled
 * by a flag that a delayed task on the main queue clears. A rescan goes through a one-time
 * explanation, then retries failed video files, and only when that has finished walks the file
 * sources.
 */
#include "Corvane_iOS/Home/HomeMediaFooterView.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIApplication.h"

namespace {

// A weak reference for closures; empty (never a throw) for a view no shared pointer owns.
template <class View> std::weak_ptr<View> weakReference(View& view) {
    // weak_from_this() gives an empty pointer for an unowned view, where shared_from_this() would
    // throw.
    auto owner = view.weak_from_this().lock();
    return owner ? std::weak_ptr<View>(std::static_pointer_cast<View>(owner)) : std::weak_ptr<View>();
}

constexpr const char* kTutorialShownKey = "hasShowRescanFilesTutorialAlert";

// Sync's in-flight count, the number the launch's idle rule reads.
int syncingItemCount() { return SyncEngine::shared().syncingItemCount(); }

// A localized format with one text argument.
std::string withText(const std::string& key, const std::string& text) {
    std::string format = localized(key);
    // Only the first placeholder is replaced; a format without one comes back unchanged. "Updated
    // %@" with "--" gives "Updated --".
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, text);
    return format;
}

std::string formatted(const std::string& key, const std::vector<int64_t>& numbers) {
    return ModelSupport::formatted(localized(key), numbers);
}

} // namespace

bool HomeMediaFooterView::isLibraryScanning() {
    auto& scrapper = MediaScrapper::shared();
    // The scraper counts as scanning while it is scraping or while file sources are still listed
    // for refreshing.
    return scrapper.isScrapping.load() || !scrapper.refreshingFileSourceTargetList->isEmpty();
}

bool HomeMediaFooterView::isLibraryIdle() {
    return !isLibraryScanning() && syncingItemCount() < 1;
}

void HomeMediaFooterView::awakeFromNib() {
    UICollectionReusableView::awakeFromNib();
    if (auto label = processingStatusLabel.lock()) {
        // The line stays hidden until updateProcessingStatus() has a text for it.
        label->setHidden(true);
        // Equal-width digits: a count that changes does not make the line jump.
        label->setFont(UIFont::monospacedDigitSystemFont(label->font().pointSize, UIFont::Weight::regular));
    }
    updateBottomState();
}

void HomeMediaFooterView::showMediaTypeCount(const std::map<MediaType, int64_t>& counts) {
    auto show = [&](const std::weak_ptr<UILabel>& outlet, MediaType type) {
        auto label = outlet.lock();
        if (!label) return;
        // A kind missing from the map shows 0, so a map with only 12 movies gives 12, 0 and 0.
        auto it = counts.find(type);
        label->setText(std::to_string(it == counts.end() ? 0 : it->second));
    };
    show(movieCountLabel, MediaType::Movie);
    show(tvCountlabel, MediaType::TV);
    show(othersCountLabel, MediaType::Video);
}

void HomeMediaFooterView::updateBottomState() {
    // The exact opposite of isLibraryIdle(). refreshAction() relies on the disabled button, so
    // this has to run whenever the busy state changes.
    const bool busy = isLibraryScanning() || syncingItemCount() >= 1;
    if (auto button = refreshBtn.lock()) button->setEnabled(!busy);
    if (auto indicator = refreshIndicator.lock()) {
        if (busy)
            indicator->startAnimating();
        else
            indicator->stopAnimating();
    }
    if (auto label = updateDateLabel.lock()) {
        auto date = SharedSettings::lastCorvaneUpdateDate();
        // Without a stored date the text shows "--" in its place.
        label->setText(withText("Corvane.Home.LastUpdate", date ? dateAndTimeString(*date, " ") : "--"));
    }
}

// Shows one progress text at a time, chosen in the order file counts, file name, remaining count.
// Texts that arrive during the delay are dropped, not queued; a later call brings newer numbers.
void HomeMediaFooterView::updateProcessingStatus(std::optional<int64_t> remainCount,
                                                 std::optional<std::string> fileName) {
    auto label = processingStatusLabel.lock();
    // Tested before the throttle, so the line disappears at once when the work ends, even within
    // the delay.
    if (isLibraryIdle()) {
        if (label) {
            label->setHidden(true);
            label->setText("");
        }
        isUpdatingProcessing = false;
        // The next text gets its full time on screen, not what is left of the last one's.
        if (processingReset_) processingReset_->cancel();
        processingReset_.reset();
        return;
    }
    auto& scrapper = MediaScrapper::shared();
    // Each counter is read once, so the comparison and the text use the same numbers.
    const int64_t found = scrapper.foundFileCount.load();
    const int64_t finished = scrapper.finishedFileCount.load();
    std::string text;
    // Found 10 and finished 4 give 10, 4 and 6; found 4 and finished 5 give 5, 5 and 0.
    if (found >= 1) {
        // Counters of two queues: finished can run ahead of found, the remainder never below 0.
        text = found < finished
                   ? formatted("HomeFooter.Processing.Count", {finished, finished, 0})
                   : formatted("HomeFooter.Processing.Count", {found, finished, found - finished});
    } else if (fileName) {
        text = withText("HomeFooter.Processing.Scanning", *fileName);
    } else if (remainCount && *remainCount >= 1) {
        text = formatted("HomeFooter.Processing.CheckExistedRemaining", {*remainCount});
    } else {
        // Leaves before the flag is set, so a call with nothing to say does not hold back the next
        // text.
        return;
    }
    if (isUpdatingProcessing) return;
    isUpdatingProcessing = true;
    if (label) {
        label->setHidden(false);
        label->setText(text);
    }
    std::weak_ptr<HomeMediaFooterView> weakSelf = weakReference(*this);
    // The task is kept so that the idle branch can cancel it.
    processingReset_ = DispatchQueue::main()->asyncAfter(updateProcessingDelay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->isUpdatingProcessing = false;
    });
}

void HomeMediaFooterView::refreshAction(UIControl*) {
    CXLogger::info("[HomeMediaFooterView] refreshAction");
    // No busy test: the button is disabled while the library is busy.
    std::weak_ptr<HomeMediaFooterView> weakSelf = weakReference(*this);
    // The alert may be answered after the footer is gone; then the weak reference is empty and no
    // scan starts.
    explainRescanOnce([weakSelf] {
        if (auto self = weakSelf.lock()) self->startRescan();
    });
}

// Once the explanation has been shown, `scan` runs at once and `closed` is not called. Before
// that, `scan` is only handed to the alert and waits for the user's choice.
void HomeMediaFooterView::explainRescanOnce(std::function<void()> scan, std::function<void()> closed) {
    if (CXDefaults::boolForKey(kTutorialShownKey, false)) {
        scan();
        return;
    }
    CXAlert::show(
        localized("LumoraTurorial.RescanFile.Title"), localized("LumoraTurorial.RescanFile.Msg"),
        CXAlertType::info, localized("LumoraTurorial.RescanFile.Scan"),
        localized("LumoraTurorial.RescanFile.Cancel"), localized("LumoraTurorial.RescanFile.ViewTutorial"),
        true, scan, closed,
        [closed] {
            // Viewing the tutorial counts as closing the alert: `closed` runs even if the text is
            // no valid URL, and no scan starts from here.
            if (auto url = URL::string(localized("LumoraTurorial.FileSource.RescanURL")))
                UIApplication::shared().open(*url);
            closed();
        });
    // Whatever the user chooses, it is not shown again.
    CXDefaults::set(true, kTutorialShownKey);
}

void HomeMediaFooterView::startRescan() {
    // The callback captures nothing and calls a static method, so the second stage runs even if
    // the footer has gone in the meantime.
    MediaScrapper::shared().scrapeFailedVideoFiles([] { didFinishScrapeFailedVideoFiles(); });
}

// Second stage of the rescan: clears the dirty items, then requests a refresh for each available
// file source. With no sources, no refresh is started.
void HomeMediaFooterView::didFinishScrapeFailedVideoFiles() {
    CXLogger::info("[HomeMediaFooterView] Scrape Failed Video File Finished");
    auto& store = LocalDBManager::shared();
    // Queued on the store's context; the walks below need not wait for it.
    store.clearAllDirtyMediaItems(true);
    auto sources = store.fetchAvailableFileSources();
    if (!sources.ok()) return; // logged by the store
    for (const auto& source : *sources)
        MediaScrapper::shared().refreshMediaItemFiles(source, std::nullopt, std::nullopt);
}
