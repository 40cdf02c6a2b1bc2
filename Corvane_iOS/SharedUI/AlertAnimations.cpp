#include "Corvane_iOS/SharedUI/AlertAnimations.h"

#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

namespace AlertAnimations {

void popIn(UIView& view) {
    std::weak_ptr<UIView> weak = view.shared();
    UIView::animate(0.2, [&] {
        view.setAlpha(1);
        view.setTransform(CGAffineTransform::scale(1.05, 1.05));
    }, [weak](bool finished) {
        if (!finished) return;
        if (auto v = weak.lock()) UIView::animate(0.2, [&] { v->setTransform(CGAffineTransform::identity()); });
    });
}

void fadeOut(const std::shared_ptr<UIView>& view) {
    std::weak_ptr<UIView> weak = view;
    UIView::animate(0.2, [&] { view->setAlpha(0); }, [weak](bool finished) {
        auto v = weak.lock();
        if (!v) return;
        // Interrupted by a new show, the view is visible again and stays.
        if (finished || v->alpha() < 0.01) v->removeFromSuperview();
    });
}

void placeInWindow(UIView& view, UIWindow& window) {
    view.setFrame(window.bounds());
    // A window resized while the alert is up (the window manager sizing a new window, a drag)
    // keeps it covering the window, its card laid out again in the middle.
    view.autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    window.addSubview(view.shared());
}

} // namespace AlertAnimations
