/*
 * Turns an Animation into UIView option bits and keeps the one in force while a change closure
 * runs.
 */
#include "Platform/Declarative/Animation.h"

#include "Platform/UIKit/UIView.h"

namespace {
// Main thread only, like the trees it animates.
std::optional<Animation> gCurrent;
} // namespace

unsigned Animation::options() const {
    unsigned options = curve;
    if (repeatsForever)
        options |= UIViewAnimationOptions::repeat | (autoreverses ? UIViewAnimationOptions::autoreverse : 0);
    return options;
}

void withAnimation(const Animation& animation, const std::function<void()>& changes) {
    // Nested calls restore the enclosing animation, or none at the outermost level.
    std::optional<Animation> outer = gCurrent;
    gCurrent = animation;
    changes();
    gCurrent = outer;
}

const std::optional<Animation>& currentAnimation() {
    return gCurrent;
}
