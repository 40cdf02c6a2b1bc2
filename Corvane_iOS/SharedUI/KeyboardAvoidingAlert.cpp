/*
 * Places a card by one number, the constant of bottomConstraint: awakeFromNib() sets the centred
 * value, the keyboard notifications change it, and layoutSubviews() turns it into the card's
 * frame. alertView and bottomConstraint must be set before awakeFromNib() runs, since it
 * dereferences both.
 */
#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"

#include "Platform/UIKit/UIApplication.h"

double KeyboardAvoidingAlert::centredConstant() const {
    // For an alert 800 high and a card 176 high this is 400 - 88 = 312, and layoutSubviews() then
    // puts the card's top at 800 - 312 - 176 = 312 too.
    return bounds().height() / 2 - alertView->bounds().height() / 2;
}

void KeyboardAvoidingAlert::awakeFromNib() {
    UIView::awakeFromNib();
    bottomConstraint->setConstant(centredConstant());
    auto center = NotificationCenter::defaultCenter();
    // The alert owns the observers, so a strong capture in their blocks would keep it alive for
    // good.
    std::weak_ptr<UIView> weak = shared();
    willShow_ = ObserverGuard(center, center->addObserver(UIKeyboardWillShowNotification, nullptr, nullptr,
                                                          [weak](const Notification& n) {
        auto self = std::static_pointer_cast<KeyboardAvoidingAlert>(weak.lock());
        if (!self) return;
        auto it = n.userInfo.find(UIKeyboardFrameEndUserInfoKey);
        if (it == n.userInfo.end()) return;
        // A value that is not a CGRect makes any_cast return null, and the card stays put. A
        // keyboard 336 high gives 348.
        if (auto frame = std::any_cast<CGRect>(&it->second)) self->bottomConstraint->setConstant(frame->height() + 12);
    }));
    willHide_ = ObserverGuard(center, center->addObserver(UIKeyboardWillHideNotification, nullptr, nullptr,
                                                          [weak](const Notification&) {
        auto self = std::static_pointer_cast<KeyboardAvoidingAlert>(weak.lock());
        if (self) self->bottomConstraint->setConstant(self->centredConstant());
    }));
}

void KeyboardAvoidingAlert::layoutSubviews() {
    CGRect b = bounds();
    CGRect card = alertView->bounds();
    // Leaves at least 16 points on each side: in an alert 320 wide, a 300-point card shrinks to
    // 288.
    double w = std::min(card.width(), b.width() - 32);
    alertView->setFrame({b.midX() - w / 2, b.height() - bottomConstraint->constant() - card.height(), w, card.height()});
}

bool KeyboardAvoidingAlert::accessibilityPerformEscape() {
    auto cancel = cancelControl.lock();
    // With Cancel missing or disabled the gesture is reported as not handled.
    if (!cancel || !cancel->isEnabled()) return false;
    cancel->sendActions(UIControlEvents::touchUpInside);
    return true;
}

std::string KeyboardAvoidingAlert::trimmed(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    size_t start = text.find_first_not_of(space);
    // Text of white space only ends here; npos passed on to substr() would throw.
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(space);
    return text.substr(start, end - start + 1);
}

bool KeyboardAvoidingAlert::hasContent(const std::optional<std::string>& text) {
    return text && !trimmed(*text).empty();
}
