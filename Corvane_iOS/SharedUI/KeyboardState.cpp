/*
 * Mirrors the keyboard's show and hide notifications into one flag. The observers are added by the
 * constructor, so a keyboard shown before the first call of shared() goes unnoticed until the next
 * notification.
 */
#include "Corvane_iOS/SharedUI/KeyboardState.h"

#include "Platform/UIKit/UIApplication.h"

KeyboardState& KeyboardState::shared() {
    static KeyboardState state;
    return state;
}

KeyboardState::KeyboardState() {
    auto center = NotificationCenter::defaultCenter();
    show_ = ObserverGuard(center, center->addObserver(UIKeyboardWillShowNotification, nullptr, nullptr,
                                                      [this](const Notification&) { showing_ = true; }));
    hide_ = ObserverGuard(center, center->addObserver(UIKeyboardWillHideNotification, nullptr, nullptr,
                                                      [this](const Notification&) { showing_ = false; }));
}
