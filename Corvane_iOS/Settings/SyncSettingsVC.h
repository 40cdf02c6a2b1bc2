#pragma once
// The iCloud sync and Trakt page: whether the cloud account can be used (an error row when it
// cannot), the sync switch, sync-now with its indicator, the last completed sync, and in
// section 1 the Trakt account (a sign-in row, or the user's avatar and name once signed in).
//
// A view and a controller only: the switch and sync-now call the sync engine, the indicator and
// the last-sync line follow the engine's notifications, and it reads the switch and the date
// of the last sync without writing them. Main thread only; the account status, the Trakt
// profile, the avatar and the engine's notifications arrive on other threads and hop to the
// main queue (the profile and avatar answers hold the page weakly). The engine's calls wait
// for the cloud, so they run off the main queue.

#include "Corvane_iOS/Settings/SettingsTableVC.h"
#include "Corvane_iOS/Trakt/TraktRecords.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UISwitch.h"

#include <optional>
#include <string>
#include <vector>

class SyncSettingsVC : public SettingsTableVC {
public:
    // The storyboard's page: its static cells made and the outlets below connected.
    static std::shared_ptr<SyncSettingsVC> make();
    SyncSettingsVC();

    std::weak_ptr<UIActivityIndicatorView> syncIndicator;
    std::weak_ptr<UILabel> lastSyncLabel;
    std::weak_ptr<UISwitch> cloudEnableSwitch;
    std::weak_ptr<UIButton> syncNowBtn;
    std::weak_ptr<UIStackView> errorMsgStackView;
    std::weak_ptr<UILabel> errMsgLabel;
    std::weak_ptr<UIImageView> traktUserImgView;
    std::weak_ptr<UILabel> traktUsernameLabel;
    // The last account status reported to the page, as CloudKit's integer value.
    int accountStatus = int(CKAccountStatus::couldNotDetermine);
    std::optional<TraktUserProfile> traktUser;

    // Section 1 holds the Trakt rows: the sign-in row, then the signed-in row.
    static constexpr int traktSection = 1;
    static constexpr int signInRow = 0, signedInRow = 1;
    static constexpr double signedInRowHeight = 68, signInRowHeight = 50;
    static constexpr double avatarSide = 30;

    void viewDidLoad() override;
    void setupViews();
    void loadTraktAvatar(const std::string& urlString);
    void refreshTraktUser();
    void switchCloudSyncAction(UISwitch& sender);
    void handleCloudSyncStart();
    void handleCloudSyncEnd();
    void syncNowAction();
    void accountDidChange();
    void handleTraktSignedIn();
    void handleTraktSignedOut();

    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                  const IndexPath& indexPath) override;
    std::optional<double> rowHeight(const IndexPath& indexPath) override;
    // Under the iCloud rows: local folders are the device's own and never synced (their
    // sources, positions and watched marks stay on this device).
    std::optional<std::string> titleForFooterInSection(UITableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(UITableView& tableView, int section) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    // The space bar on a row of the iCloud section works its control (the switch flips, sync-now
    // is pressed), as a click on it would; elsewhere it selects the row.
    std::vector<UIKeyCommand> keyCommands() const override;

    // The last-sync line: "unsynced", or the date and a 24-hour time of the last sync.
    static std::string lastSyncText();
    // Answers that reached the page (tests wait on them): account statuses applied, avatars set.
    int appliedAccountStatuses() const { return appliedAccountStatuses_; }
    int avatarLoads() const { return avatarLoads_; }

private:
    void askAccountStatus();
    void applyAccountStatus(CKAccountStatus status);
    void updateLastSyncLabel();
    void showError(const std::string& message);
    void setErrorRowHidden(bool hidden);
    void setSyncNowEnabled(bool enabled);
    // The end of a sync or of a switch-on gives sync-now back only where the page still allows
    // it: with the account available and the switch on (it may have been turned off meanwhile).
    bool syncNowAllowed() const;
    // Pixels per point of the screen the page shows on.
    double screenScale();
    std::shared_ptr<SyncSettingsVC> self();

    std::vector<ObserverGuard> observers_;
    // The switch's engine calls, one after the other in the order the user flipped it.
    std::shared_ptr<DispatchQueue> switchQueue_;
    int appliedAccountStatuses_ = 0;
    int avatarLoads_ = 0;
};
