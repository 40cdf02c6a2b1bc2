#pragma once
// The resource screen's library rows. The rescan row retries the failed matches, then cleans
// out stale entries and walks every enabled folder; the first tap only explains it. The online
// row refreshes the stored titles' online metadata. Each shows busy while the scraper's or the
// sync engine's flags say work runs; the screen calls the state updates on their notices.
// Main thread only.

#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <memory>

class RefreshCorvaneCell : public UITableViewCell {
public:
    RefreshCorvaneCell();
    std::weak_ptr<UIButton> refreshBtn;
    std::weak_ptr<UIActivityIndicatorView> progressIndicator;

    void refreshCorvaneAction();
    void updateRescanState();
    // The rescan itself: the failed matches first, then the clean-up and the folder walks.
    static void rescan();
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIButton> button_;
    std::shared_ptr<UIActivityIndicatorView> indicator_;
};

class RefreshOnlineDataCell : public UITableViewCell {
public:
    RefreshOnlineDataCell();
    std::weak_ptr<UIButton> refreshBtn;
    std::weak_ptr<UIActivityIndicatorView> progressIndicator;

    void refreshOnlineDataAction();
    void updateOnlineRefreshState();
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIButton> button_;
    std::shared_ptr<UIActivityIndicatorView> indicator_;
};
