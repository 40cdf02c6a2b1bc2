/*
 * Shows a fixed card in the centre of the key window and keeps its controller alive through a
 * function-local static. The static stays filled after the card leaves the window, so shown() also
 * checks that the view still has a superview before it reports the screen.
 */
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleAlertStandIn.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

namespace {
// Held while on display, as the window would hold the real screen's controller.
std::shared_ptr<OnlineSubtitleAlertVC>& current() {
    static std::shared_ptr<OnlineSubtitleAlertVC> screen;
    return screen;
}
} // namespace

void OnlineSubtitleAlertVC::loadView() {
    auto root = UIView::make({{0, 0}, {300, 160}});
    root->setBackgroundColor(UIColor::secondarySystemBackground());
    root->layer().cornerRadius = 14;
    auto label = UILabel::make();
    label->setText("Online subtitles");
    label->setFrame({{16, 16}, {268, 30}});
    root->addSubview(label);
    root->accessibilityIdentifier = "OnlineSubtitleAlertVC";
    setView(root);
}

void OnlineSubtitleAlertVC::show() {
    auto window = UIApplication::shared().keyWindow();
    // Without a key window nothing is shown and the static keeps its earlier value.
    if (!window) return;
    auto v = view();
    CGRect b = window->bounds();
    // Half the card's size is taken off the centre: an 800 by 600 window puts the origin at (250,
    // 220).
    v->setFrame({{b.midX() - 150, b.midY() - 80}, {300, 160}});
    window->addSubview(v);
    current() = std::static_pointer_cast<OnlineSubtitleAlertVC>(shared());
}

void OnlineSubtitleAlertVC::reportSubtitleAdded() {
    if (auto d = delegate.lock()) d->onlineSubtitleDidAdd();
}

std::shared_ptr<OnlineSubtitleAlertVC> OnlineSubtitleAlertVC::shown() {
    auto screen = current();
    return screen && screen->isViewLoaded() && screen->view()->superview() ? screen : nullptr;
}
