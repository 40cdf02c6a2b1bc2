#pragma once
// Wires a small text alert's name field and its two buttons to the alert's own methods, holding
// the alert weakly (the controls live inside it); the cancel control is also the alert's Escape.
// Main thread.

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UITextField.h"

#include <functional>
#include <memory>
#include <type_traits>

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
    cancel.addTarget(
        [weak, dismiss](UIControl&) {
            if (auto a = weak.lock()) ((*a).*dismiss)();
        },
        UIControlEvents::touchUpInside);
}
