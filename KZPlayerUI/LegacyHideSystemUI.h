#pragma once
// Hides the status bar and the navigation bar around a screen, for systems without the
// toolbar and system-overlay modifiers. The root view uses those newer modifiers here, so this
// is kept for screens that need the older form.

#include "Platform/Declarative/SystemChrome.h"

struct LegacyHideSystemUI {
    // The empty toolbar group of the older form draws nothing, so only the two bars remain.
    AnyView body(const AnyView& content) const { return navigationBarHidden(statusBarHidden(content)); }
};
