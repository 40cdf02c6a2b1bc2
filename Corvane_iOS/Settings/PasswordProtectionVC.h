#pragma once
// The one passcode screen: sets up a passcode (entered twice), changes it (the old one first)
// and verifies it for a purpose. It tells its caller the outcome through the closures and never
// decides what the outcome means. Made from the interface file "PasswordProtectionVC"
// (fromInterfaceFile()). Main queue only; the passcode store's slow hashing runs on a
// background queue, and the pad takes no digits until its answer is back.
// The entered digits live only in `passcode`, which is emptied when a check ends.
// Digits may be typed (the screen takes the keyboard while shown), Backspace deletes the last
// one and Escape cancels where the cancel button is shown.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DispatchWorkItem;

enum class PasswordVerifyType { EnterApp, ShowPrivacyFolders, DisableApp };

class PasswordProtectionVC : public UIViewController {
public:
    // A new screen from its interface file.
    static std::shared_ptr<PasswordProtectionVC> fromInterfaceFile();
    static void registerInterfaceFile();

    // Outlets.
    std::weak_ptr<UIImageView> iconImageView;
    std::vector<std::shared_ptr<UIImageView>> passcodeImageViews;
    std::weak_ptr<UIButton> cancelBtn;
    std::weak_ptr<UILabel> titleLabel;
    std::weak_ptr<UIButton> biometricsBtn;
    std::weak_ptr<UIButton> clearBtn;
    std::weak_ptr<UIStackView> passcodeStackView;
    std::weak_ptr<UILabel> tipLabel;

    std::optional<std::string> setupPasscode;
    std::string passcode;
    bool isSetup = false;
    bool isModify = false;
    std::optional<PasswordVerifyType> verifyType;
    std::function<void(bool)> verifyResult;
    std::function<void()> cancelled;
    std::function<void()> setupSucceed;
    bool evaluated = true;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override;

    void passcodeTypeAction(UIControl& sender);
    void clearAction(UIControl& sender);
    void verifyFaceAction(UIControl& sender);
    void cancelAction(UIControl& sender);

    void passcodeDidChange();
    void resetPasscode(bool shake);
    void showTip(const std::string& text);
    void evaluateBiometrics();

    // A check of a complete entry is on its way (the pad takes no digits).
    bool isChecking() const { return checking_; }
    // A digit typed or tapped: appended unless a check runs or wrong entries hold the pad.
    void enterDigit(int digit);
    // The digit buttons (tags 0 to 9), found in the view.
    std::shared_ptr<UIButton> digitButton(int digit);

private:
    void runChecks();
    void finishVerification(bool matched);
    void finishChange(bool matched);
    void finishSetupStore(bool stored);
    // Whether wrong entries hold the pad now (then the tip says until when).
    bool refusedByRetryRule();
    void updateIconVisibility();
    void layoutForSize(CGSize size);
    bool checking_ = false;
    std::shared_ptr<DispatchWorkItem> hideTip_;
    std::shared_ptr<UIView> pad_;
};
