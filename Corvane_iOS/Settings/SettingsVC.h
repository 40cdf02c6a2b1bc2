#pragma once
// The settings root: the player-core switch, the rows that lead to every settings screen, the
// tutorial, share and web rows (by tag), and the Trakt button with the user's avatar, which
// follows sign-in and sign-out. Main thread only; the Trakt client's and the image loader's
// answers hop to the main queue and hold the screen weakly.

#include "Corvane_iOS/Settings/SettingsTableVC.h"
#include "Corvane_iOS/Trakt/TraktRecords.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UISwitch.h"

#include <map>
#include <optional>

class SettingsVC : public SettingsTableVC {
public:
    static std::shared_ptr<SettingsVC> make();

    std::weak_ptr<UISwitch> Switch2_0Core;
    std::shared_ptr<UIBarButtonItem> traktBtnItem;
    std::optional<TraktUserProfile> traktUser;

    // The share link's parts (the store's web address, the app's path, the maker's token).
    static constexpr const char* appStoreAddress = "https://apps.lumora.invalid/";
    static constexpr const char* appStorePath = "/app/lumora/id1000000000";
    static constexpr const char* providerToken = "lumora";
    // Rows handled by tag: the tutorial, sharing the app, the second web page.
    static constexpr int tutorialTag = 101, shareTag = 102, webPageTag = 103;
    // The row hidden while the player core is on (it sets what only the classic engine uses).
    static constexpr int classicOnlySection = 1, classicOnlyRow = 7;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupViews();
    void updateViews();
    void toggleUse2_0Core();
    void checkTraktStatus();
    void handleTraktSignedIn();
    void handleTraktSignedOut();
    void requestTraktProfile();
    void loadTraktAvatar(const std::string& address);
    // The segue's destination gets what it needs ("sync": the Trakt profile).
    void prepareForSegue(const std::string& identifier, UIViewController& destination);
    // Follows the segue of a row: the destination from the storyboard, prepared, then pushed.
    void performSegue(const std::string& identifier);
    // The store link the share row hands to the sheet.
    static std::optional<URL> shareLink();

    std::optional<double> rowHeight(const IndexPath& indexPath) override;
    std::optional<std::string> titleForFooterInSection(UITableView& tableView, int section) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;

    // Each row's segue identifier and the storyboard screen it leads to.
    struct Segue {
        std::string identifier;
        std::string destination;
    };
    std::map<const UITableViewCell*, Segue> segues;
    int avatarLoads() const { return avatarLoads_; }

private:
    std::vector<ObserverGuard> observers_;
    int avatarLoads_ = 0;
};
