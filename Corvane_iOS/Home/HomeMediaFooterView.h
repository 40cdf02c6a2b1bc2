#pragma once
// The footer under the home screen's last section: the library's counts of movies, shows and
// other videos, the last library update, one line of scraper progress and the refresh button
// that starts a rescan. The data source and the home screen write the counts and call the two
// updates; the view reads the scraper's and sync's busy state itself. Loaded from the
// interface file of its class name. Main thread only.

#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/SharedUI/Controls/RoundCornerButton.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UILabel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class DispatchWorkItem;

class HomeMediaFooterView : public UICollectionReusableView {
public:
    static constexpr const char* className = "HomeMediaFooterView";
    explicit HomeMediaFooterView(const CGRect& frame = {}) : UICollectionReusableView(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UILabel> movieCountLabel;
    std::weak_ptr<UILabel> tvCountlabel;
    std::weak_ptr<UILabel> othersCountLabel;
    std::weak_ptr<UILabel> updateDateLabel;
    std::weak_ptr<RoundCornerButton> refreshBtn;
    std::weak_ptr<UIActivityIndicatorView> refreshIndicator;
    std::weak_ptr<UILabel> processingStatusLabel;
    // True while a progress text is younger than updateProcessingDelay.
    bool isUpdatingProcessing = false;
    const double updateProcessingDelay = 0.1;

    // The three count labels from the store's counts: Movie, TV and Video, 0 when absent.
    void showMediaTypeCount(const std::map<MediaType, int64_t>& counts);
    // Button and indicator from the busy state, and the last-update line.
    void updateBottomState();
    // The progress line: the scrape's counts, else the file being scanned, else the files
    // still to be checked. Hidden at once when the library is idle; a text arriving while the
    // last one is younger than updateProcessingDelay is dropped.
    void updateProcessingStatus(std::optional<int64_t> remainCount, std::optional<std::string> fileName);

    // The refresh button's action: the rescan tutorial the first time, else the rescan.
    void refreshAction(UIControl* sender);
    // The rescan's second stage, owned by nobody: clears the items of vanished sources and
    // walks every available source again. Runs on the scraper's thread.
    static void didFinishScrapeFailedVideoFiles();
    // The rescan's explanation, shown once whichever control asks first (Home's pull, this
    // footer, Settings): `scan` runs at once once it has been shown, or from its Scan button;
    // `closed` runs when it is cancelled or the tutorial is opened instead.
    static void explainRescanOnce(std::function<void()> scan, std::function<void()> closed = [] {});

    // Scanning: a scrape runs or a source is being walked.
    static bool isLibraryScanning();
    // Idle: not scanning and no sync in flight.
    static bool isLibraryIdle();

    void awakeFromNib() override;

private:
    void startRescan();
    std::shared_ptr<DispatchWorkItem> processingReset_;
};
