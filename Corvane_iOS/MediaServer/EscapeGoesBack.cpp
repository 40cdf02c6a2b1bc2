/*
 * Builds the Escape key command for a screen and checks the navigation stack when the key is
 * pressed, not when the command is made.
 */
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

UIKeyCommand escapeGoesBack(const UIViewController& screen) {
    UIKeyCommand back;
    back.input = UIKeyInputEscape;
    auto* self = const_cast<UIViewController*>(&screen);
    // Held weakly, so a command kept by its own screen does not keep that screen alive.
    std::weak_ptr<UIViewController> weak = std::static_pointer_cast<UIViewController>(self->shared_from_this());
    back.action = [weak] {
        auto page = weak.lock();
        auto* nav = page ? page->navigationController() : nullptr;
        if (!nav || nav->topViewController() != page || nav->viewControllers().size() < 2) return;
        nav->popViewController(true);
        // The screen below takes the keys again, so a second Escape goes further back.
        if (auto below = nav->topViewController(); below && below->canBecomeFirstResponder()) below->becomeFirstResponder();
    };
    return back;
}
