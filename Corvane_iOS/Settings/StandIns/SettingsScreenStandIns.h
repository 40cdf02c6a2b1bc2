#pragma once
// A stand-in until the cloud-sync and Trakt settings screen lands (the root's "sync" segue hands
// it the Trakt profile); the root names it only through its storyboard identifier.

#include "Corvane_iOS/Trakt/TraktRecords.h"
#include "Platform/UIKit/UIViewController.h"

#include <optional>

class SyncSettingsVCStandIn : public UIViewController {
public:
    std::optional<TraktUserProfile> traktUser;
    void viewDidLoad() override;
};

// Registers the stand-in screen in the storyboard "Settings".
void registerSettingsStandInScreens();
