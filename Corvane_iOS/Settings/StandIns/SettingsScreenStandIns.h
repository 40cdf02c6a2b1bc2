#pragma once
// Stand-ins for screens that land in parallel: the cloud-sync and Trakt settings screen (the
// root's "sync" segue hands it the Trakt profile) and the privacy and security settings. Each
// is replaced by its own screen; the root names them only through the storyboard identifiers.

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

// Registers the stand-in screens in the storyboard "Settings".
void registerSettingsStandInScreens();
