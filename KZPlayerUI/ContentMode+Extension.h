#pragma once
// The video's content modes the player screen offers, with their title and button image. The
// screen sets only scale to fill, aspect fit and aspect fill; any other mode reads as aspect
// fit, so a mode set elsewhere never leaves the button without a label.

#include "Platform/UIKit/UIView.h"

#include <string>

struct ContentMode {
    UIViewContentMode mode = UIViewContentMode::scaleAspectFit;

    // One of the three offered modes: `mode`, or aspect fit for any other.
    UIViewContentMode offered() const;
    // Localized.
    std::string title() const;
    // A module image.
    std::string imageName() const;
    // Aspect fit, then aspect fill, then scale to fill, then aspect fit again.
    UIViewContentMode next() const;
};
