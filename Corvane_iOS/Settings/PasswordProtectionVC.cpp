/*
 * Runs the four-digit passcode screen, which checks a passcode, changes it or sets up a new one.
 * Taps and typed keys meet in enterDigit; the fourth digit makes passcodeDidChange call runChecks,
 * which picks the path from verifyType, isModify and isSetup. Work on the passcode store runs on a
 * background queue and comes back to the main queue in one of the finish methods, while checking_
 * holds off further input. A change begins by checking the old passcode and then goes on as a
 * setup. The mode and callbacks should be set before the view loads, because viewDidLoad chooses
 * the visible buttons from verifyType.
 */
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/SharedUI/Controls/PasswordButton.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/AudioToolbox/AudioServices.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/LocalAuthentication/LAContext.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDigits = 4;
// The pad is three keys wide and four high: 3 * 72 + 2 * 20 = 256 by 4 * 72 + 3 * 20 = 348 points.
constexpr double kKey = 72, kKeyGap = 20;

// Fills only the first "%@"; a text without one comes back unchanged.
std::string withArgument(std::string format, const std::string& argument) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

// Setup and change have no verify type and so never offer biometrics. The setting is read on each
// call and counts as off when unset.
bool biometricsOffered(const std::optional<PasswordVerifyType>& type) {
    return type &&
           (*type == PasswordVerifyType::EnterApp || *type == PasswordVerifyType::ShowPrivacyFolders) &&
           CXDefaults::boolForKey("useBiometricsUnlockApp", false);
}

// The screen's root view: it takes the keyboard, so that digits can be typed and Escape cancels.
class PasscodeKeyInputView : public UIView {
public:
    // Weak, because the controller owns this view and a strong pointer back would keep both alive.
    std::weak_ptr<PasswordProtectionVC> owner;
    bool canBecomeFirstResponder() const override { return true; }
    bool isTextInput() const override { return true; }
    // A lock laid over the window as a child (not presented) hears no appearance: it takes the
    // keyboard when it is put in a window.
    void didMoveToWindow() override {
        if (window()) becomeFirstResponder();
    }
    // Characters other than digits are skipped, so "12a4" enters 1, 2 and 4. Each digit passes the
    // same guards as a tap on the pad.
    void insertText(const std::string& text) override {
        for (char c : text)
            if (c >= '0' && c <= '9')
                if (auto screen = owner.lock()) screen->enterDigit(c - '0');
    }
    void deleteBackward() override {
        auto screen = owner.lock();
        auto clear = screen ? screen->clearBtn.lock() : nullptr;
        // The clear button's visibility tells whether there is something to delete: it is hidden
        // while the entry is empty or being checked.
        if (clear && !clear->isHidden()) screen->clearAction(*clear);
    }
    std::vector<UIKeyCommand> keyCommands() const override {
        auto screen = owner.lock();
        auto cancel = screen ? screen->cancelBtn.lock() : nullptr;
        // Escape exists only while the cancel button shows, so a lock without that button cannot
        // be left from the keyboard.
        if (!cancel || cancel->isHidden()) return {};
        UIKeyCommand command;
        command.input = UIKeyInputEscape;
        command.wantsPriorityOverSystemBehavior = true;
        command.action = [weak = owner] {
            auto screen = weak.lock();
            if (auto cancel = screen ? screen->cancelBtn.lock() : nullptr) screen->cancelAction(*cancel);
        };
        return {command};
    }
};

// Drawn in the view's tint, so that the pictures follow light and dark.
std::shared_ptr<UIImage> templateNamed(const std::string& name) {
    auto image = UIImage::named(name);
    return image ? image->withRenderingMode(UIImage::RenderingMode::alwaysTemplate) : nullptr;
}

std::shared_ptr<UIImage> dotImage(bool filled) {
    return templateNamed(filled ? "ic_passcode_dot_filled" : "ic_passcode_dot");
}

std::string waitText(double seconds) {
    const int whole = int(std::ceil(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    return std::to_string((whole + 59) / 60) + " min";
}

} // namespace

void PasswordProtectionVC::registerInterfaceFile() {
    UINib::registerViewController("PasswordProtectionVC",
                                  [] { return std::make_shared<PasswordProtectionVC>(); });
}

// Registers the builder on first need, so callers do not have to call registerInterfaceFile
// themselves.
std::shared_ptr<PasswordProtectionVC> PasswordProtectionVC::fromInterfaceFile() {
    if (!UINib::instantiateViewController("PasswordProtectionVC")) registerInterfaceFile();
    return std::dynamic_pointer_cast<PasswordProtectionVC>(
        UINib::instantiateViewController("PasswordProtectionVC"));
}

// Builds the whole view tree in code. The view tree owns most of the controls and the fields only
// watch them weakly, so other methods lock a field before use; the dots and the pad are held
// strongly. shared_from_this() requires the controller to be owned by a shared_ptr already.
void PasswordProtectionVC::loadView() {
    auto root = std::make_shared<PasscodeKeyInputView>();
    root->owner = std::static_pointer_cast<PasswordProtectionVC>(shared_from_this());
    root->setBackgroundColor(UIColor::systemBackground());
    root->accessibilityIdentifier = "passcode.screen";

    auto icon = UIImageView::make(templateNamed("ic_player_lock_closed"));
    icon->setContentMode(UIViewContentMode::scaleAspectFit);
    icon->setTintColor(UIColor::named("AccentColor").value_or(UIColor::label()));
    root->addSubview(icon);
    iconImageView = icon;

    auto title = UILabel::make();
    title->setFont(UIFont::systemFont(20, UIFont::Weight::semibold));
    title->textAlignment = NSTextAlignment::center;
    title->setText(localized("PasswordProtection.Enter.Title"));
    root->addSubview(title);
    titleLabel = title;

    auto dots = UIStackView::make();
    dots->setAxis(UIStackView::Axis::horizontal);
    dots->setDistribution(UIStackView::Distribution::fillEqually);
    dots->setSpacing(18);
    dots->accessibilityIdentifier = "passcode.dots";
    passcodeImageViews.clear();
    for (int i = 0; i < kDigits; ++i) {
        auto dot = UIImageView::make(dotImage(false));
        // Filled and empty are the highlighted and normal pictures of one view, so later updates
        // only flip a flag.
        dot->setHighlightedImage(dotImage(true));
        dot->setContentMode(UIViewContentMode::scaleAspectFit);
        dot->setTintColor(UIColor::label());
        // The dot's position, which passcodeDidChange compares with the number of digits entered.
        dot->tag = i;
        dots->addArrangedSubview(dot);
        passcodeImageViews.push_back(dot);
    }
    root->addSubview(dots);
    passcodeStackView = dots;

    auto tip = UILabel::make();
    tip->setFont(UIFont::systemFont(14));
    tip->textColor = UIColor::systemRed();
    tip->textAlignment = NSTextAlignment::center;
    tip->setNumberOfLines(2);
    tip->setHidden(true);
    root->addSubview(tip);
    tipLabel = tip;

    pad_ = UIView::make();
    pad_->accessibilityIdentifier = "passcode.pad";
    std::weak_ptr<PasswordProtectionVC> weak =
        std::static_pointer_cast<PasswordProtectionVC>(shared_from_this());
    // Turns a member function into a button handler that holds the controller weakly; the buttons
    // live in the controller's own view, so a strong hold would be a cycle.
    auto on = [weak](void (PasswordProtectionVC::*action)(UIControl&)) {
        return [weak, action](UIControl& sender) {
            if (auto self = weak.lock()) ((*self).*action)(sender);
        };
    };
    for (int digit = 0; digit <= 9; ++digit) {
        auto key = PasswordButton::make();
        // The tag carries the digit: passcodeTypeAction reads it from the tapped key and
        // digitButton finds the key by it.
        key->tag = digit;
        key->setTitle(std::to_string(digit));
        key->titleLabel()->setFont(UIFont::systemFont(28));
        key->setTitleColor(UIColor::label());
        key->accessibilityIdentifier = "passcode.digit." + std::to_string(digit);
        key->addTarget(on(&PasswordProtectionVC::passcodeTypeAction), UIControlEvents::touchUpInside);
        pad_->addSubview(key);
    }
    auto biometrics = UIButton::make(UIButton::ButtonType::custom);
    biometrics->accessibilityIdentifier = "passcode.biometrics";
    biometrics->setTintColor(UIColor::named("AccentColor").value_or(UIColor::label()));
    biometrics->addTarget(on(&PasswordProtectionVC::verifyFaceAction), UIControlEvents::touchUpInside);
    pad_->addSubview(biometrics);
    biometricsBtn = biometrics;
    auto clear = UIButton::make(UIButton::ButtonType::system);
    clear->accessibilityIdentifier = "passcode.clear";
    clear->setTitle(localized("PasswordProtection.Delete"));
    clear->addTarget(on(&PasswordProtectionVC::clearAction), UIControlEvents::touchUpInside);
    pad_->addSubview(clear);
    clearBtn = clear;
    root->addSubview(pad_);

    auto cancel = UIButton::make(UIButton::ButtonType::system);
    cancel->accessibilityIdentifier = "passcode.cancel";
    cancel->setTitle(localized("Alert.Action.Cancel"));
    cancel->addTarget(on(&PasswordProtectionVC::cancelAction), UIControlEvents::touchUpInside);
    root->addSubview(cancel);
    cancelBtn = cancel;

    setView(root);
}

void PasswordProtectionVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto context = LAContext::make();
    // Must come before biometryType() is read, since LAContext fills in the type only when a
    // policy has been evaluated or tested.
    evaluated = context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, nullptr);
    auto biometrics = biometricsBtn.lock();
    if (biometrics) {
        switch (context->biometryType()) {
        case LABiometryType::touchID:
            biometrics->setImage(templateNamed("ic_touchID"));
            break;
        case LABiometryType::faceID:
            biometrics->setImage(templateNamed("ic_faceID"));
            break;
        case LABiometryType::none:
            break;
        }
    }
    // Without a verify type the screen sets up or changes a passcode, and biometrics cannot stand
    // in for typing one.
    if (!verifyType) {
        if (biometrics) biometrics->setHidden(true);
    } else {
        // The app lock has no way back, so its cancel button is hidden, which also turns off
        // Escape in keyCommands().
        if (auto cancel = cancelBtn.lock()) cancel->setHidden(*verifyType == PasswordVerifyType::EnterApp);
        if (biometrics) biometrics->setHidden(!(evaluated && biometricsOffered(verifyType)));
    }
    if (auto clear = clearBtn.lock()) clear->setHidden(true);
    updateIconVisibility();
}

void PasswordProtectionVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    view()->becomeFirstResponder();
}

void PasswordProtectionVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (view()->isFirstResponder()) view()->resignFirstResponder();
}

// Hides the icon in landscape, where height is short; layoutForSize then moves the title up into
// its place.
void PasswordProtectionVC::updateIconVisibility() {
    const auto orientation = CXUtils::currentDeviceOrientation();
    const bool landscape = orientation == UIDeviceOrientation::landscapeLeft ||
                           orientation == UIDeviceOrientation::landscapeRight;
    if (auto icon = iconImageView.lock()) icon->setHidden(landscape);
}

void PasswordProtectionVC::viewWillTransitionToSize(CGSize size,
                                                    UIViewControllerTransitionCoordinator& coordinator) {
    UIViewController::viewWillTransitionToSize(size, coordinator);
    std::weak_ptr<PasswordProtectionVC> weak =
        std::static_pointer_cast<PasswordProtectionVC>(shared_from_this());
    // Runs with the rotation's animation rather than before it, and does nothing if the screen has
    // gone by then.
    coordinator.animateAlongsideTransition({}, [weak](const UIViewControllerTransitionCoordinator::Context&) {
        if (auto self = weak.lock()) self->updateIconVisibility();
    });
}

void PasswordProtectionVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    layoutForSize(view()->bounds().size);
}

// Places everything by hand from the size alone; a square counts as tall. At 390 x 844 the icon
// starts at y = 60, the title at 136, the dots at 186, the tip at 222 and the pad at (67, 278). At
// 844 x 390 the texts centre on x = 211 and the pad sits at (505, 21).
void PasswordProtectionVC::layoutForSize(CGSize size) {
    const double padWidth = 3 * kKey + 2 * kKeyGap, padHeight = 4 * kKey + 3 * kKeyGap;
    const bool wide = size.width > size.height;
    // Side by side when wide: the title and dots on the left half, the pad on the right.
    const double infoCentre = wide ? size.width / 4 : size.width / 2;
    const double infoWidth = wide ? size.width / 2 - 32 : size.width - 32;
    double y =
        wide ? std::max(40.0, size.height / 2 - 90) : std::max(60.0, size.height / 2 - padHeight / 2 - 220);
    if (auto icon = iconImageView.lock(); icon && !icon->isHidden()) {
        icon->setFrame({infoCentre - 28, y, 56, 56});
        y += 76;
    }
    if (auto title = titleLabel.lock()) title->setFrame({infoCentre - infoWidth / 2, y, infoWidth, 30});
    y += 50;
    if (auto dots = passcodeStackView.lock()) dots->setFrame({infoCentre - 70, y, 140, 20});
    y += 36;
    if (auto tip = tipLabel.lock()) tip->setFrame({infoCentre - infoWidth / 2, y, infoWidth, 40});
    y += 56;
    const double padX = wide ? size.width * 3 / 4 - padWidth / 2 : size.width / 2 - padWidth / 2;
    const double padY = wide ? std::max(16.0, size.height / 2 - padHeight / 2) : y;
    pad_->setFrame({padX, padY, padWidth, padHeight});
    // Cells are 92 points apart, a key and its gap, measured inside the pad.
    auto cell = [](int column, int row) {
        return CGRect{column * (kKey + kKeyGap), row * (kKey + kKeyGap), kKey, kKey};
    };
    // 1 to 9 fill three rows, so 5 lands in column 1, row 1, at (92, 92). 0 takes the middle of
    // the fourth row, between biometrics and clear.
    for (int digit = 0; digit <= 9; ++digit)
        if (auto key = digitButton(digit))
            key->setFrame(digit == 0 ? cell(1, 3) : cell((digit - 1) % 3, (digit - 1) / 3));
    if (auto biometrics = biometricsBtn.lock()) biometrics->setFrame(cell(0, 3));
    if (auto clear = clearBtn.lock()) clear->setFrame(cell(2, 3));
    if (auto cancel = cancelBtn.lock()) cancel->setFrame({16, 44, 90, 32});
}

std::shared_ptr<UIButton> PasswordProtectionVC::digitButton(int digit) {
    // Null before loadView has made the pad. Asking for the PasswordButton type matters for 0,
    // which is also the tag of views that were given none.
    return pad_ ? pad_->viewWithTag<PasswordButton>(digit) : nullptr;
}

void PasswordProtectionVC::passcodeTypeAction(UIControl& sender) {
    enterDigit(sender.tag);
}

// The one way in for digits. Input is dropped while a check runs or the entry is full, so one
// entry cannot start two checks.
void PasswordProtectionVC::enterDigit(int digit) {
    if (checking_ || passcode.size() >= kDigits || digit < 0 || digit > 9) return;
    // Asked before the digit is added, so during a wait the dots stay as they are and only the tip
    // appears.
    if (refusedByRetryRule()) return;
    passcode += std::to_string(digit);
    passcodeDidChange();
}

// Returns true when the digit must be refused, and has then already told the user how long to
// wait.
bool PasswordProtectionVC::refusedByRetryRule() {
    // Only entries checked against the stored passcode are slowed; a new one is not.
    if (!verifyType && !isModify) return false;
    const double wait = CXPasscodeStore::retryWaitRemaining();
    if (wait <= 0) return false;
    showTip(withArgument(localized("PasswordProtection.Tip.TryAgainLater"), waitText(wait)));
    return true;
}

void PasswordProtectionVC::clearAction(UIControl&) {
    if (checking_ || passcode.empty()) return;
    passcode.pop_back();
    passcodeDidChange();
}

void PasswordProtectionVC::verifyFaceAction(UIControl&) {
    evaluateBiometrics();
}

// Forgets a half-finished setup as well as the current digits, and tells the caller before the
// screen starts to close.
void PasswordProtectionVC::cancelAction(UIControl&) {
    passcode.clear();
    setupPasscode.reset();
    if (cancelled) cancelled();
    dismiss(true);
}

// Must follow every change of `passcode`. With "12" entered, the dots tagged 0 and 1 light up.
// runChecks may empty the entry and so call back into this method; that ends there, because an
// empty entry starts no check.
void PasswordProtectionVC::passcodeDidChange() {
    for (auto& dot : passcodeImageViews)
        dot->setHighlighted(size_t(dot->tag) < passcode.size());
    if (passcode.size() == kDigits) runChecks();
    // Comes after runChecks, which may have set checking_ or cleared the entry; earlier, the
    // button would show the old state.
    if (auto clear = clearBtn.lock()) clear->setHidden(passcode.empty() || checking_);
}

void PasswordProtectionVC::runChecks() {
    std::weak_ptr<PasswordProtectionVC> weak =
        std::static_pointer_cast<PasswordProtectionVC>(shared_from_this());
    // A copy for the background work, since cancelling may clear `passcode` on the main thread
    // meanwhile.
    const std::string entry = passcode;
    if (verifyType || isModify) {
        checking_ = true;
        // Fixed at the start, so the answer goes to the mode that asked for it.
        const bool verifying = verifyType.has_value();
        DispatchQueue::global()->async([weak, entry, verifying] {
            const bool matched = CXPasscodeStore::matches(entry);
            // The failure count is updated here, before the screen is looked up, so closing the
            // screen during a check does not lose the result.
            if (matched)
                CXPasscodeStore::resetFailures();
            else
                CXPasscodeStore::recordFailure();
            DispatchQueue::main()->async([weak, matched, verifying] {
                auto self = weak.lock();
                if (!self) return;
                self->checking_ = false;
                if (verifying)
                    self->finishVerification(matched);
                else
                    self->finishChange(matched);
            });
        });
        return;
    }
    // With no mode set, a full entry simply stays on the dots.
    if (!isSetup) return;
    // Setup takes two entries: the first is kept and cleared from the dots, and the second must
    // equal it.
    if (!setupPasscode) {
        setupPasscode = entry;
        resetPasscode(false);
        if (auto title = titleLabel.lock()) title->setText(localized("PasswordProtection.EnterAgain.Title"));
        return;
    }
    // After 1234 and then 1235 both are dropped, and the next entry counts as a first one again.
    if (*setupPasscode != entry) {
        setupPasscode.reset();
        resetPasscode(true);
        if (auto title = titleLabel.lock()) title->setText(localized("PasswordProtection.Enter.Title"));
        showTip(localized("PasswordProtection.Tip.PasswordNotMatch"));
        return;
    }
    checking_ = true;
    DispatchQueue::global()->async([weak, entry] {
        // setPasscode returns an error or nothing, so an empty result means the passcode was
        // stored.
        const bool stored = !CXPasscodeStore::setPasscode(entry).has_value();
        DispatchQueue::main()->async([weak, stored] {
            if (auto self = weak.lock()) {
                self->checking_ = false;
                self->finishSetupStore(stored);
            }
        });
    });
}

// The caller hears of both outcomes, and before the screen changes. After a match the app lock is
// not dismissed here; taking it away is up to whoever put it up.
void PasswordProtectionVC::finishVerification(bool matched) {
    if (verifyResult) verifyResult(matched);
    if (matched) {
        resetPasscode(false);
        // The caller may have closed it already from verifyResult.
        if (verifyType && *verifyType != PasswordVerifyType::EnterApp && presentingViewController() &&
            !isBeingDismissed())
            dismiss(true);
        return;
    }
    resetPasscode(true);
    showTip(localized("PasswordProtection.Tip.WrongPassword"));
}

void PasswordProtectionVC::finishChange(bool matched) {
    if (!matched) {
        resetPasscode(true);
        showTip(localized("PasswordProtection.Tip.WrongPassword"));
        return;
    }
    // From here the screen is in setup: the next entry counts as the first of the new passcode,
    // and refusedByRetryRule no longer applies.
    isModify = false;
    isSetup = true;
    resetPasscode(false);
    if (auto title = titleLabel.lock()) title->setText(localized("PasswordProtection.EnterNew.Title"));
}

void PasswordProtectionVC::finishSetupStore(bool stored) {
    // Dropped on both outcomes, so that a retry after a failed write asks for the new passcode
    // twice again.
    setupPasscode.reset();
    if (!stored) {
        // The store refused the write: nothing was set up, the user may try again.
        resetPasscode(true);
        if (auto title = titleLabel.lock()) title->setText(localized("PasswordProtection.Enter.Title"));
        showTip(localized("PasswordProtection.Tip.SaveFailed"));
        return;
    }
    resetPasscode(false);
    if (setupSucceed) setupSucceed();
    dismiss(true);
}

// Empties the entry and the dots. The shake and vibration are for refusals; moving on to the next
// step passes false.
void PasswordProtectionVC::resetPasscode(bool shakeDots) {
    passcode.clear();
    passcodeDidChange();
    for (auto& dot : passcodeImageViews)
        dot->setHighlighted(false);
    if (!shakeDots) return;
    if (auto dots = passcodeStackView.lock()) shake(*dots);
    AudioServicesPlayAlertSound(kSystemSoundID_Vibrate);
}

void PasswordProtectionVC::showTip(const std::string& text) {
    auto tip = tipLabel.lock();
    if (!tip) return;
    tip->setText(text);
    tip->setHidden(false);
    // A newer tip keeps its own 1.5 s.
    if (hideTip_) hideTip_->cancel();
    std::weak_ptr<UILabel> weakTip = tip;
    // Holds only the label, and weakly, so a pending tip does not keep a closed screen alive.
    hideTip_ = DispatchQueue::main()->asyncAfter(1.5, [weakTip] {
        if (auto tip = weakTip.lock()) tip->setHidden(true);
    });
}

void PasswordProtectionVC::evaluateBiometrics() {
    // Checked again on each attempt, since the setting may have changed after viewDidLoad chose
    // whether to show the button.
    if (!biometricsOffered(verifyType)) return;
    auto context = LAContext::make();
    // Nothing to offer where biometrics are not available: no prompt, the passcode stands.
    if (!context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, nullptr)) return;
    std::string name;
    switch (context->biometryType()) {
    case LABiometryType::touchID:
        name = "Touch ID";
        break;
    case LABiometryType::faceID:
        name = "Face ID";
        break;
    case LABiometryType::none:
        break;
    }
    const std::string reason = withArgument(localized("Preferences.PrivacySecurity.LogInWith"), name);
    std::weak_ptr<PasswordProtectionVC> weak =
        std::static_pointer_cast<PasswordProtectionVC>(shared_from_this());
    context->evaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, reason,
                            [weak, context](bool success, std::optional<NSError>) {
                                // The reply may come on another thread. Its result goes only to
                                // verifyResult: unlike a typed passcode, it neither counts as a
                                // failure nor closes the screen here.
                                DispatchQueue::main()->async([weak, success] {
                                    auto self = weak.lock();
                                    if (self && self->verifyResult) self->verifyResult(success);
                                });
                            });
}
