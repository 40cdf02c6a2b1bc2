#pragma once
// The Trakt account card over the whole window: avatar and name, the watched counts (the
// stored ones first, then Trakt's), the switch that sends watch records to Trakt, the period
// the history sync reaches back, the sync itself and the log-out. A new card comes from its
// interface file each time; loading it starts the count refresh. Main thread only; the
// client's answers hop to the main queue.

#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Corvane_iOS/Trakt/TraktRecords.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITableViewController.h"
#include "Platform/UIKit/UIViewControllerTransitioning.h"

#include <functional>

class TraktUserInfoView : public UIView,
                          public NibInstantiatable<TraktUserInfoView>,
                          public UIAdaptivePresentationControllerDelegate {
public:
    static constexpr const char* className = "TraktUserInfoView";

    std::weak_ptr<UIView> contentView;
    std::weak_ptr<UIImageView> userImgView;
    std::weak_ptr<UILabel> userNameLabel, episodesCountLabel, tvShowsCountLabel, moviesCountLabel;
    std::weak_ptr<UISwitch> enableSyncRecordSwitch;
    std::weak_ptr<UIButton> periodBtn, syncBtn, logoutBtn;
    std::weak_ptr<UIViewController> fromVC;

    void awakeFromNib() override;
    void show(const TraktUserProfile& user, const std::shared_ptr<UIViewController>& from);
    void hide();
    void enableSyncRecordAction();
    void showPeriodMenu(UIButton& button);
    void syncWatchedHistory(UIButton& button);
    void logout();
    void fetchWatchedCounts();
    void loadAvatar(const std::string& address);
    // The period stored under "traktSyncPeriodType"; outside the cases, the last 7 days.
    static TraktSyncPeriodType storedPeriod();
    UIModalPresentationStyle adaptivePresentationStyle(UIPresentationController&, const UITraitCollection&) override;
    void layoutSubviews() override;

    // Answers of the count requests and avatar loads that reached the labels (tests wait on it).
    int answers() const { return answers_; }

private:
    friend std::vector<std::shared_ptr<UIView>> buildTraktUserInfoView();
    std::vector<std::shared_ptr<UIView>> parts_;
    int answers_ = 0;
};

class TraktSelectPeriodPopoverVC : public UITableViewController {
public:
    TraktSelectPeriodPopoverVC() : UITableViewController(UITableView::Style::plain) {}
    std::function<void(int)> selectAction;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    int numberOfSections(UITableView&) override { return 1; }
    int numberOfRowsInSection(UITableView&, int) override { return 6; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 40; }
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
};

// The card's interface file "TraktUserInfoView".
void registerTraktUserInfoViewNib();
