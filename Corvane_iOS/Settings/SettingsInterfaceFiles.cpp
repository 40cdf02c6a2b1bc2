/*
 * Ties each screen name in the storyboard "Settings" to the make function that builds it, and
 * registers the nibs the settings use. The lambdas only hold the call to make, for when a screen
 * is instantiated by name. The names must match those looked up elsewhere, such as the
 * destinations in SettingsVC::make, or the lookup finds no screen.
 */
#include "Corvane_iOS/Settings/SettingsInterfaceFiles.h"

#include "Corvane_iOS/Settings/AboutVC.h"
#include "Corvane_iOS/Settings/CaptureSettingsVC.h"
#include "Corvane_iOS/Settings/CustomizeSpeedAlert.h"
#include "Corvane_iOS/Settings/GeneralSettingsVC.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Corvane_iOS/Settings/PlaybackSettingsVC.h"
#include "Corvane_iOS/Settings/PlayerUISettingsVC.h"
#include "Corvane_iOS/Settings/SecuritySettingsVC.h"
#include "Corvane_iOS/Settings/ResourceSettingsVC.h"
#include "Corvane_iOS/Settings/SettingsVC.h"
#include "Corvane_iOS/Settings/SubtitleSettingsVC.h"
#include "Corvane_iOS/Settings/SyncSettingsVC.h"
#include "Corvane_iOS/Settings/ThirdPartyViewController.h"
#include "Corvane_iOS/Settings/TraktUserInfoView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

void registerSettingsInterfaceFiles() {
    static std::once_flag once;
    // SettingsNC::make comes through here each time it is called; the flag lets the registrations
    // run once. Should two threads arrive together, the second waits until they are done.
    std::call_once(once, [] {
        CustomizeSpeedAlert::registerNib();
        PasswordProtectionVC::registerInterfaceFile();
        UIStoryboard::registerViewController("Settings", "GeneralSettingsVC", [] { return GeneralSettingsVC::make(); });
        UIStoryboard::registerViewController("Settings", "PlaybackSettingsVC", [] { return PlaybackSettingsVC::make(); });
        UIStoryboard::registerViewController("Settings", "PlayerUISettingsVC", [] { return PlayerUISettingsVC::make(); });
        UIStoryboard::registerViewController("Settings", "CaptureSettingsVC", [] { return CaptureSettingsVC::make(); });
        UIStoryboard::registerViewController("Settings", "SubtitleSettingsVC", [] { return SubtitleSettingsVC::make(); });
        UIStoryboard::registerViewController("Settings", "SecuritySettingsVC", [] { return SecuritySettingsVC::make(); });
        // The root of the settings stack: SettingsNC::make asks for this name.
        UIStoryboard::registerViewController("Settings", "SettingsVC", [] { return SettingsVC::make(); });
        UIStoryboard::registerViewController("Settings", "ResourceSettingsVC", [] { return ResourceSettingsVC::make(); });
        UIStoryboard::registerViewController("Settings", "SyncSettingsVC", [] { return SyncSettingsVC::make(); });
        UIStoryboard::registerViewController("Settings", "AboutVC", [] { return AboutVC::make(); });
        UIStoryboard::registerViewController("Settings", "ThirdPartyViewController",
                                             [] { return ThirdPartyViewController::make(); });
        registerTraktUserInfoViewNib();
    });
}
