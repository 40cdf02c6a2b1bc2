#pragma once
// Fixed colours the shared controls default to (the platform's standard greys and the app's
// brand green), in one place so tests and controls agree.

#include "Platform/UIKit/UIColor.h"

namespace controlcolors {

inline constexpr UIColor lightGray{2.0 / 3.0, 1};
inline constexpr UIColor gray{0.5, 1};
inline constexpr UIColor darkGray{1.0 / 3.0, 1};
inline constexpr UIColor red{1, 0, 0, 1};
inline constexpr UIColor brandGreen{0, 198.0 / 255.0, 123.0 / 255.0, 1};
// The system's placeholder-text colour: a translucent grey that follows the appearance.
inline constexpr UIColor placeholderText = UIColor::dynamic(
    {60.0 / 255.0, 60.0 / 255.0, 67.0 / 255.0, 0.3}, {235.0 / 255.0, 235.0 / 255.0, 245.0 / 255.0, 0.3});

} // namespace controlcolors

// Views built in code have no plain initialiser: the app stops with this message.
[[noreturn]] void unsupportedInitializer();
