/*
 * Shows the stored security settings as switches and writes a change back once it is allowed. make
 * wires the switches to their actions, viewDidLoad asks the device about biometrics, and
 * viewWillAppear copies the stored state into the switches. A tap moves a switch before its action
 * runs, so an action that needs the passcode presents the passcode screen, waits with the stored
 * value until the answer is yes, and puts the switch back on a cancel.
 */
#include "Corvane_iOS/Settings/SecuritySettingsVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/LocalAuthentication/LAContext.h"

namespace {

// An unset key follows the passcode: with nothing stored this is false without a passcode and true
// as soon as one exists. That is why setupSucceed reads it again after a setup.
bool requireOpenApp() {
    return CXDefaults::boolForKey("requirePasswordWhenOpenApp", CXPasscodeStore::hasPasscode());
}
bool requireForPrivacyFolders() {
    return CXDefaults::boolForKey("requirePasswordWhenShowPrivacyFolders", false);
}
bool privacyFoldersShown() {
    return CXDefaults::boolForKey("showPrivacyFolders", true);
}

} // namespace

std::shared_ptr<SecuritySettingsVC> SecuritySettingsVC::make() {
    auto screen = std::make_shared<SecuritySettingsVC>();
    screen->title = localized("Preferences.PrivacySecurity.Title");
    // The switches belong to rows the screen owns, so a strong capture in their handlers would
    // keep the screen alive for good.
    std::weak_ptr<SecuritySettingsVC> weak = screen;
    auto switchRow = [&](std::weak_ptr<UISwitch> SecuritySettingsVC::*outlet, const std::string& identifier,
                         const char* titleKey, void (SecuritySettingsVC::*action)(UISwitch&)) {
        auto control = UISwitch::make();
        control->accessibilityIdentifier = "security." + identifier;
        screen.get()->*outlet = control;
        control->addTarget(
            [weak, action](UIControl& sender) {
                if (auto self = weak.lock()) ((*self).*action)(static_cast<UISwitch&>(sender));
            },
            UIControlEvents::valueChanged);
        return row(titleKey, {control});
    };
    auto protection =
        switchRow(&SecuritySettingsVC::protectionSwitch, "passcode", "Preferences.PrivacySecurity.Passcode",
                  &SecuritySettingsVC::switchPasswordProtectionAction);
    auto biometrics =
        switchRow(&SecuritySettingsVC::biometryEnableSwitch, "biometrics",
                  "Preferences.PrivacySecurity.UseBiometrics", &SecuritySettingsVC::switchBiometricsAction);
    screen->biometryTypeLabel = biometrics->titleLabel;
    auto change = row("Preferences.PrivacySecurity.ChangePasscode", {});
    change->accessibilityIdentifier = "security.changePasscode";
    StaticSection passcodeSection;
    // rowHeight and didSelectRowAt go by position, so this order must agree with kBiometricsRow
    // (1) and kChangePasscodeRow (2).
    passcodeSection.rows = {protection, biometrics, change};
    StaticSection protections;
    protections.rows = {switchRow(&SecuritySettingsVC::openAppPasswordSwitch, "openApp",
                                  "Preferences.PrivacySecurity.RequirePasswordOpenApp",
                                  &SecuritySettingsVC::switchOpenAppPasswordAction),
                        switchRow(&SecuritySettingsVC::privateFolderPasswordSwitch, "privacyFolderPasscode",
                                  "Preferences.PrivacySecurity.RequirePasswordShowPrivacy",
                                  &SecuritySettingsVC::switchPrivateFolderPasswordAction),
                        switchRow(&SecuritySettingsVC::showPrivateFolderSwitch, "showPrivacyFolders",
                                  "Preferences.PrivacySecurity.ShowPrivacyFolders",
                                  &SecuritySettingsVC::switchPrivateFolderAction)};
    screen->staticSections = {passcodeSection, protections};
    return screen;
}

void SecuritySettingsVC::viewDidLoad() {
    SettingsTableVC::viewDidLoad();
    // biometryType is meaningful only after canEvaluatePolicy has run on the same context, so the
    // check comes first. Its result also decides whether rowHeight collapses the biometrics row.
    auto context = LAContext::make();
    evaluated = context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, nullptr);
    auto label = biometryTypeLabel.lock();
    if (!label) return;
    switch (context->biometryType()) {
    case LABiometryType::touchID:
        label->setText(localized("Preferences.PrivacySecurity.UseTouchID"));
        break;
    case LABiometryType::faceID:
        label->setText(localized("Preferences.PrivacySecurity.UseFaceID"));
        break;
    case LABiometryType::none:
        break;
    }
}

// Reads everything again, since another screen may have changed it meanwhile. Setting a UISwitch
// from code sends no valueChanged, so none of the actions runs here.
void SecuritySettingsVC::viewWillAppear(bool animated) {
    SettingsTableVC::viewWillAppear(animated);
    const bool hasPasscode = CXPasscodeStore::hasPasscode();
    if (auto s = protectionSwitch.lock()) s->setOn(hasPasscode);
    // Biometrics only stand in for a passcode: a stored true without one shows as off, and the
    // stored value stays.
    if (auto s = biometryEnableSwitch.lock())
        s->setOn(hasPasscode && CXDefaults::boolForKey("useBiometricsUnlockApp", false));
    enableDependentSwitches(hasPasscode);
    if (auto s = openAppPasswordSwitch.lock()) s->setOn(requireOpenApp());
    if (auto s = privateFolderPasswordSwitch.lock()) s->setOn(requireForPrivacyFolders());
    if (auto s = showPrivateFolderSwitch.lock()) {
        s->setOn(privacyFoldersShown());
        s->setEnabled(true);
    }
}

void SecuritySettingsVC::enableDependentSwitches(bool enabled) {
    for (auto* outlet : {&biometryEnableSwitch, &openAppPasswordSwitch, &privateFolderPasswordSwitch})
        if (auto s = outlet->lock()) s->setEnabled(enabled);
}

// The biometrics row is collapsed, not removed, so the passcode change row keeps index 2. The tiny
// height is below 1, which makes heightForRowAt in the base class hide the cell; nullopt leaves
// the height automatic.
std::optional<double> SecuritySettingsVC::rowHeight(const IndexPath& indexPath) {
    if (indexPath.section == 0 && indexPath.row() == kBiometricsRow && !evaluated) return collapsedHeight;
    return std::nullopt;
}

void SecuritySettingsVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    if (indexPath.section != 0 || indexPath.row() != kChangePasscodeRow || !CXPasscodeStore::hasPasscode())
        return;
    presentPasscodeScreen(false, true, std::nullopt);
}

// With setup and modify both false the screen checks the passcode for the purpose in verifyType.
// Callers must attach their callbacks to the returned screen in the same main-thread turn, before
// a tap can be handled.
std::shared_ptr<PasswordProtectionVC>
SecuritySettingsVC::presentPasscodeScreen(bool setup, bool modify,
                                          std::optional<PasswordVerifyType> verifyType) {
    auto screen = PasswordProtectionVC::fromInterfaceFile();
    screen->isSetup = setup;
    screen->isModify = modify;
    screen->verifyType = verifyType;
    screen->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    present(screen, true);
    return screen;
}

// Goes by the stored passcode, not by the switch, which the tap has already moved. With a passcode
// it asks for it before removing it; without one it starts the setup.
void SecuritySettingsVC::switchPasswordProtectionAction(UISwitch&) {
    std::weak_ptr<SecuritySettingsVC> weak = std::static_pointer_cast<SecuritySettingsVC>(shared());
    if (CXPasscodeStore::hasPasscode()) {
        auto screen = presentPasscodeScreen(false, false, PasswordVerifyType::DisableApp);
        screen->cancelled = [weak] {
            if (auto self = weak.lock())
                if (auto s = self->protectionSwitch.lock()) s->setOn(CXPasscodeStore::hasPasscode());
        };
        // Removes the passcode only after a yes and while this screen still exists, then disables
        // the switches that depend on having one.
        screen->verifyResult = [weak](bool accepted) {
            auto self = weak.lock();
            if (!accepted || !self) return;
            CXPasscodeStore::removePasscode();
            if (auto s = self->protectionSwitch.lock()) s->setOn(false);
            self->enableDependentSwitches(false);
        };
        return;
    }
    auto screen = presentPasscodeScreen(true, false, std::nullopt);
    screen->cancelled = [weak] {
        auto self = weak.lock();
        if (!self) return;
        const bool hasPasscode = CXPasscodeStore::hasPasscode();
        if (auto s = self->protectionSwitch.lock()) s->setOn(hasPasscode);
        if (auto s = self->biometryEnableSwitch.lock())
            s->setOn(hasPasscode && CXDefaults::boolForKey("useBiometricsUnlockApp", false));
        self->enableDependentSwitches(hasPasscode);
    };
    // The open-app switch is refreshed because its default has just changed: with nothing stored
    // it goes from off to on.
    screen->setupSucceed = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->enableDependentSwitches(true);
        if (auto s = self->openAppPasswordSwitch.lock()) s->setOn(requireOpenApp());
    };
}

void SecuritySettingsVC::switchBiometricsAction(UISwitch& sender) {
    CXDefaults::set(sender.isOn(), "useBiometricsUnlockApp");
}

// Turning on is stored at once. Turning off waits for the passcode: the key stays true until the
// answer is yes, so leaving midway keeps the lock.
void SecuritySettingsVC::switchOpenAppPasswordAction(UISwitch& sender) {
    if (sender.isOn()) return CXDefaults::set(true, "requirePasswordWhenOpenApp");
    std::weak_ptr<SecuritySettingsVC> weak = std::static_pointer_cast<SecuritySettingsVC>(shared());
    auto screen = presentPasscodeScreen(false, false, PasswordVerifyType::DisableApp);
    // Shared by a cancel and a refused passcode: both leave the stored true in place, so the
    // switch returns to on.
    auto backOn = [weak] {
        if (auto self = weak.lock())
            if (auto s = self->openAppPasswordSwitch.lock()) s->setOn(true);
    };
    screen->cancelled = backOn;
    screen->verifyResult = [backOn](bool accepted) {
        if (accepted)
            CXDefaults::set(false, "requirePasswordWhenOpenApp");
        else
            backOn();
    };
}

void SecuritySettingsVC::switchPrivateFolderPasswordAction(UISwitch& sender) {
    if (sender.isOn()) {
        CXDefaults::set(true, "requirePasswordWhenShowPrivacyFolders");
        // The tip is shown once: its key is stored right after showing it, without waiting for the
        // button.
        if (!CXDefaults::boolForKey("hasShowPrivacyFolderPasswordSwitchTips", false)) {
            CXAlert::show(
                std::nullopt, localized("Preferences.PrivacySecurity.RequirePasswordShowPrivacyTips"),
                CXAlertType::info, localized("Alert.Action.OK"), std::nullopt, std::nullopt, false, [] {});
            CXDefaults::set(true, "hasShowPrivacyFolderPasswordSwitchTips");
        }
        return;
    }
    std::weak_ptr<SecuritySettingsVC> weak = std::static_pointer_cast<SecuritySettingsVC>(shared());
    auto screen = presentPasscodeScreen(false, false, PasswordVerifyType::DisableApp);
    auto backOn = [weak] {
        if (auto self = weak.lock())
            if (auto s = self->privateFolderPasswordSwitch.lock()) s->setOn(true);
    };
    screen->cancelled = backOn;
    screen->verifyResult = [backOn](bool accepted) {
        if (accepted)
            CXDefaults::set(false, "requirePasswordWhenShowPrivacyFolders");
        else
            backOn();
    };
}

// The passcode is needed only to reveal: one exists, the folders require it and they are stored as
// hidden. Folders stored as shown fail the last test, so hiding them is stored at once, as is
// either change without the requirement.
void SecuritySettingsVC::switchPrivateFolderAction(UISwitch& sender) {
    const bool protectedAndHidden =
        CXPasscodeStore::hasPasscode() && requireForPrivacyFolders() && !privacyFoldersShown();
    if (!protectedAndHidden) return CXDefaults::set(sender.isOn(), "showPrivacyFolders");
    std::weak_ptr<SecuritySettingsVC> weak = std::static_pointer_cast<SecuritySettingsVC>(shared());
    auto screen = presentPasscodeScreen(false, false, PasswordVerifyType::ShowPrivacyFolders);
    auto backToStored = [weak] {
        if (auto self = weak.lock())
            if (auto s = self->showPrivateFolderSwitch.lock()) s->setOn(privacyFoldersShown());
    };
    screen->cancelled = backToStored;
    // The passcode screen owns verifyResult, so a strong reference to the screen in that callback
    // would be a cycle.
    std::weak_ptr<PasswordProtectionVC> weakScreen = screen;
    screen->verifyResult = [weak, weakScreen, backToStored](bool accepted) {
        if (!accepted) return backToStored();
        // The user asked to show them: a wrong try before this one has put the switch back off,
        // so its state now is not the answer.
        CXDefaults::set(true, "showPrivacyFolders");
        if (auto self = weak.lock())
            if (auto s = self->showPrivateFolderSwitch.lock()) s->setOn(true);
        // Dismisses only a screen that is still presented and not already on its way out, so no
        // second dismissal starts.
        if (auto passcode = weakScreen.lock();
            passcode && passcode->presentingViewController() && !passcode->isBeingDismissed())
            passcode->dismiss(true);
    };
    // Started only once both callbacks are set, so an answer it brings finds them in place.
    screen->evaluateBiometrics();
}
