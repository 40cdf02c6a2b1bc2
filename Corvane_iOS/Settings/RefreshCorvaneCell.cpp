/*
 * Two table rows that start long-running library work and show while it runs. Both are built by
 * the same helper: a label, a system button and a spinner, held by the cell and also exposed
 * through weak outlets. A tap goes to the cell's action, which hands the work to the scraper and
 * returns without touching the busy look. That look changes only when the state methods are
 * called, and they read the current flags afresh, so the owner has to call them when work starts
 * or ends.
 */
#include "Corvane_iOS/Settings/RefreshCorvaneCell.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Settings/CacheClearCell.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIFont.h"

namespace {


struct RowParts {
    std::shared_ptr<UILabel> label;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<UIActivityIndicatorView> indicator;
};

// Builds the subviews both rows share and adds them to the cell's content view. The caller must
// keep the returned pointers, since layout dereferences the label and button without a check.
RowParts makeRow(UITableViewCell& cell, const char* titleKey, const char* identifier) {
    RowParts parts{UILabel::make(), UIButton::make(UIButton::ButtonType::system), UIActivityIndicatorView::make()};
    parts.label->setText(localized(titleKey));
    parts.label->setFont(UIFont::systemFont(16));
    parts.label->setNumberOfLines(0);
    parts.button->setTitle(localized("Preferences.Resource.Refresh"));
    parts.button->accessibilityIdentifier = identifier;
    cell.contentView()->addSubview(parts.label);
    cell.contentView()->addSubview(parts.indicator);
    cell.contentView()->addSubview(parts.button);
    return parts;
}

// Disables the button and spins the indicator together, so a second tap cannot start the work
// again while it runs. An outlet whose view is gone is skipped.
void showBusy(const std::weak_ptr<UIButton>& button, const std::weak_ptr<UIActivityIndicatorView>& indicator,
              bool busy) {
    if (auto b = button.lock()) b->setEnabled(!busy);
    if (auto i = indicator.lock()) busy ? i->startAnimating() : i->stopAnimating();
}

} // namespace

RefreshCorvaneCell::RefreshCorvaneCell() {
    auto parts = makeRow(*this, "Preferences.Resource.Rescan", "resource.rescan");
    label_ = parts.label;
    button_ = parts.button;
    indicator_ = parts.indicator;
    refreshBtn = button_;
    progressIndicator = indicator_;
    // The action holds a plain pointer, because shared_from_this cannot be used inside a
    // constructor and a strong one would make the cell own itself through its button.
    button_->addTarget([this](UIControl&) { refreshCorvaneAction(); }, UIControlEvents::touchUpInside);
}

void RefreshCorvaneCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    layoutActionRow(*this, *label_, *button_, indicator_.get());
}

CGSize RefreshCorvaneCell::sizeThatFits(const CGSize& size) const { return {size.width, 56}; }

void RefreshCorvaneCell::refreshCorvaneAction() {
    CXLogger::info("[RefreshCorvaneCell] refreshCorvaneAction");
    std::weak_ptr<RefreshCorvaneCell> weak = std::static_pointer_cast<RefreshCorvaneCell>(shared_from_this());
    // The weak pointer serves only as a sign of life: rescan is static and needs no cell, but it
    // does not start if the row has gone by the time this callback runs.
    HomeMediaFooterView::explainRescanOnce([weak] {
        if (weak.lock()) rescan();
    });
}

void RefreshCorvaneCell::rescan() {
    // The home footer's rescan does the same second stage; it is said once there.
    MediaScrapper::shared().scrapeFailedVideoFiles([] { HomeMediaFooterView::didFinishScrapeFailedVideoFiles(); });
}

void RefreshCorvaneCell::updateRescanState() {
    // The idle flag is inverted here: an idle library gives busy = false, which enables the button
    // and stops the spinner.
    showBusy(refreshBtn, progressIndicator, !HomeMediaFooterView::isLibraryIdle());
}

RefreshOnlineDataCell::RefreshOnlineDataCell() {
    auto parts = makeRow(*this, "Preferences.Resource.RefreshOnlineData", "resource.refreshOnline");
    label_ = parts.label;
    button_ = parts.button;
    indicator_ = parts.indicator;
    refreshBtn = button_;
    progressIndicator = indicator_;
    button_->addTarget([this](UIControl&) { refreshOnlineDataAction(); }, UIControlEvents::touchUpInside);
}

void RefreshOnlineDataCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    layoutActionRow(*this, *label_, *button_, indicator_.get());
}

CGSize RefreshOnlineDataCell::sizeThatFits(const CGSize& size) const { return {size.width, 56}; }

void RefreshOnlineDataCell::refreshOnlineDataAction() { MediaScrapper::shared().refreshAllMediaItemTmdbInfo(); }

void RefreshOnlineDataCell::updateOnlineRefreshState() {
    showBusy(refreshBtn, progressIndicator, MediaScrapper::shared().isRefreshTmdbInfo.load());
}
