#pragma once
// Stand-ins for screens that land in parallel: the cloud-sync and Trakt settings screen (the
// root's "sync" segue hands it the Trakt profile), the privacy and security settings, and the
// Trakt account card, which here shows the user's name and signs out. Each is replaced by its
// own screen; the root names them only through the storyboard identifiers and show().

#include "Corvane_iOS/Trakt/TraktRecords.h"
#include "Platform/UIKit/UIViewController.h"

#include <optional>

class SyncSettingsVCStandIn : public UIViewController {
public:
    std::optional<TraktUserProfile> traktUser;
    void viewDidLoad() override;
};

class PrivacySettingsVCStandIn : public UIViewController {
public:
    void viewDidLoad() override;
};

struct TraktUserInfoViewStandIn {
    // An alert over `from` with the display name and a log-out action, which clears the
    // stored counts, name and avatar, signs the client out and posts "TraktSignedOut".
    static void show(const TraktUserProfile& user, UIViewController& from);
    static void logout();
};

// Registers the stand-in screens in the storyboard "Settings".
void registerSettingsStandInScreens();
