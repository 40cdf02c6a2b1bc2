#pragma once
// The common part of the one-line text alerts: a card whose bottom edge sits bottomConstraint
// points above the alert's bottom edge, centred at first and moved 12 points above the
// on-screen keyboard while it shows (keyboard notifications of the default centre). Escape
// presses its Cancel, as a click would, whichever of its controls has the keys.

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIView.h"

class KeyboardAvoidingAlert : public UIView {
public:
    explicit KeyboardAvoidingAlert(const CGRect& frame = {}) : UIView(frame) {}

    std::shared_ptr<UIView> alertView;
    std::shared_ptr<NSLayoutConstraint> bottomConstraint;
    std::weak_ptr<UIControl> cancelControl;

    // Centres the card and starts following the keyboard.
    void awakeFromNib() override;
    void layoutSubviews() override;
    bool accessibilityPerformEscape() override;

    // Whether the trimmed text (white space and new lines) has something in it.
    static bool hasContent(const std::optional<std::string>& text);
    static std::string trimmed(const std::string& text);

protected:
    double centredConstant() const;

private:
    // Held weakly by the blocks; removed with the alert.
    ObserverGuard willShow_;
    ObserverGuard willHide_;
};
