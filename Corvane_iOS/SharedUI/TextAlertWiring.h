#pragma once
// Wires a small text alert's name field and its two buttons to the alert's own methods, holding
// the alert weakly (the controls live inside it); the cancel control is also the alert's Escape.
// Main thread.

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UITextField.h"

#include <functional>
#include <memory>
#include <type_traits>

// Return in the field clicks the primary control, as a desktop dialog's default button does,
// while the field's text leaves it enabled; otherwise the key keeps the field and does nothing.
inline void returnClicksPrimary(UITextField& field, UIControl& primary) {
    std::weak_ptr<UIControl> weak = std::static_pointer_cast<UIControl>(primary.shared());
    // Only the Return key asks this; a click into the field also sends the primary action.
    field.shouldReturn = [weak](UITextField&) {
        auto control = weak.lock();
        if (!control || !control->isEnabled() || control->isHidden()) return false;
        control->sendActions(UIControlEvents::touchUpInside);
        return true;
    };
}

template <class Alert, class Changed>
void wireTextAlert(const std::shared_ptr<Alert>& alert, UITextField& field, UIControl& save, UIControl& cancel,
                   Changed changed, void (Alert::*confirm)(), void (Alert::*dismiss)()) {
    alert->cancelControl = std::static_pointer_cast<UIControl>(cancel.shared());
    std::weak_ptr<Alert> weak = alert;
    field.addTarget(
        [weak, changed](UIControl& sender) {
            if (auto a = weak.lock()) {
                if constexpr (std::is_invocable_v<Changed, Alert&, UITextField&>)
                    std::invoke(changed, *a, static_cast<UITextField&>(sender));
                else
                    std::invoke(changed, *a);
            }
        },
        UIControlEvents::editingChanged);
    save.addTarget(
        [weak, confirm](UIControl&) {
            if (auto a = weak.lock()) ((*a).*confirm)();
        },
        UIControlEvents::touchUpInside);
    returnClicksPrimary(field, save);
    cancel.addTarget(
        [weak, dismiss](UIControl&) {
            if (auto a = weak.lock()) ((*a).*dismiss)();
        },
        UIControlEvents::touchUpInside);
}
