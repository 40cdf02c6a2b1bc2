#pragma once
// The chrome around a declarative screen that its views ask to hide: the status bar and the
// navigation bar of the controller the screen is shown in. The requests travel up the tree as
// preferences (any view asking is enough); the hosting view applies them after each pass.
// Main thread only.

#include "Platform/Declarative/View.h"

struct StatusBarHiddenPreference {
    using Value = bool;
    static bool defaultValue() { return false; }
    static void reduce(bool& value, bool next) { value = value || next; }
};

struct NavigationBarHiddenPreference {
    using Value = bool;
    static bool defaultValue() { return false; }
    static void reduce(bool& value, bool next) { value = value || next; }
};

inline AnyView statusBarHidden(const AnyView& view, bool hidden = true) {
    return view.preference<StatusBarHiddenPreference>(hidden);
}
inline AnyView navigationBarHidden(const AnyView& view, bool hidden = true) {
    return view.preference<NavigationBarHiddenPreference>(hidden);
}
