#pragma once
// The system alert over a view: while its binding is true, an alert with a title, a message and
// buttons is presented from the screen's controller. A tapped button closes the alert, sets
// the binding to false and then runs its action; setting the binding to false from outside
// closes the alert without running one. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <functional>
#include <string>
#include <vector>

struct AlertButton {
    enum class Role { standard, cancel, destructive };
    std::string title;
    Role role = Role::standard;
    std::function<void()> action;
};

// A view with no controller above it (not yet in a screen) shows the alert once it is in one.
AnyView alert(const AnyView& view, const std::string& title, Binding<bool> isPresented,
              std::vector<AlertButton> buttons, const std::string& message = "");
