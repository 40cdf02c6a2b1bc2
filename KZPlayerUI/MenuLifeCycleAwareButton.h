#pragma once
// A custom button that reports each opening and closing of its menu (the callers keep the
// controls up meanwhile) and whose natural size is fixed by its caller: zero unless set, so a
// long title does not widen it. Main thread.

#include "Platform/UIKit/UIButton.h"

#include <functional>
#include <memory>

class MenuLifeCycleAwareButton : public UIButton {
public:
    static std::shared_ptr<MenuLifeCycleAwareButton> make() {
        return std::make_shared<MenuLifeCycleAwareButton>();
    }
    // A custom button has no content insets: a short title ("1.25x") fits its 44-point box.
    MenuLifeCycleAwareButton() : UIButton(ButtonType::custom) { contentEdgeInsets = {}; }

    std::function<void()> onMenuShow;
    std::function<void()> onMenuDismissed;
    // Callers invalidate the intrinsic content size after changing it.
    CGSize fixedContentSize{0, 0};

    CGSize intrinsicContentSize() const override { return fixedContentSize; }
    void contextMenuInteractionWillDisplayMenu() override {
        if (onMenuShow) onMenuShow();
    }
    void contextMenuInteractionWillEnd() override {
        if (onMenuDismissed) onMenuDismissed();
    }
};
