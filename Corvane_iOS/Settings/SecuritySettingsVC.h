#pragma once
// The privacy and security screen: the passcode on and off, biometrics as an alternative, the
// passcode changed, and three protections (the lock when the app opens, the passcode before
// privacy folders are shown, whether they are shown at all). Turning a protection off, or
// showing protected privacy folders, first needs the passcode screen's yes. The passcode store
// and the stored settings are the truth: every appearance shows them again. Main thread only.

#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Corvane_iOS/Settings/SettingsTableVC.h"
#include "Platform/UIKit/UISwitch.h"

class SecuritySettingsVC : public SettingsTableVC {
public:
    static std::shared_ptr<SecuritySettingsVC> make();

    std::weak_ptr<UISwitch> protectionSwitch;
    std::weak_ptr<UISwitch> biometryEnableSwitch;
    std::weak_ptr<UILabel> biometryTypeLabel;
    std::weak_ptr<UISwitch> openAppPasswordSwitch;
    std::weak_ptr<UISwitch> privateFolderPasswordSwitch;
    std::weak_ptr<UISwitch> showPrivateFolderSwitch;
    bool evaluated = true;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::optional<double> rowHeight(const IndexPath& indexPath) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;

    void switchPasswordProtectionAction(UISwitch& sender);
    void switchBiometricsAction(UISwitch& sender);
    void switchOpenAppPasswordAction(UISwitch& sender);
    void switchPrivateFolderPasswordAction(UISwitch& sender);
    void switchPrivateFolderAction(UISwitch& sender);

    // The rows fixed by the screen: in the first section.
    static constexpr int kBiometricsRow = 1, kChangePasscodeRow = 2;

private:
    // A passcode screen of this mode, shown modally in full screen.
    std::shared_ptr<PasswordProtectionVC> presentPasscodeScreen(bool setup, bool modify,
                                                                std::optional<PasswordVerifyType> verifyType);
    void enableDependentSwitches(bool enabled);
};
