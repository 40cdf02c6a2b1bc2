/*
 * Narrows any content mode to one of three and derives title, image name and successor from the
 * narrowed value, so the three answers agree for the same mode.
 */
#include "KZPlayerUI/ContentMode+Extension.h"

#include "KZPlayerUI/ResourceBundle.h"

UIViewContentMode ContentMode::offered() const {
    switch (mode) {
    case UIViewContentMode::scaleToFill:
    case UIViewContentMode::scaleAspectFill: return mode;
    default: return UIViewContentMode::scaleAspectFit;
    }
}

std::string ContentMode::title() const {
    switch (offered()) {
    case UIViewContentMode::scaleToFill: return ResourceBundle::localized("Scale Fill");
    case UIViewContentMode::scaleAspectFill: return ResourceBundle::localized("Aspect Fill");
    default: return ResourceBundle::localized("Aspect Fit");
    }
}

std::string ContentMode::imageName() const {
    switch (offered()) {
    case UIViewContentMode::scaleToFill: return "scall_fill";
    case UIViewContentMode::scaleAspectFill: return "aspect_fill";
    default: return "aspect_default";
    }
}

// Steps from the offered mode, not the raw one: a mode outside the three counts as aspect fit, so
// its successor is aspect fill.
UIViewContentMode ContentMode::next() const {
    switch (offered()) {
    case UIViewContentMode::scaleAspectFill: return UIViewContentMode::scaleToFill;
    case UIViewContentMode::scaleToFill: return UIViewContentMode::scaleAspectFit;
    default: return UIViewContentMode::scaleAspectFill;
    }
}
