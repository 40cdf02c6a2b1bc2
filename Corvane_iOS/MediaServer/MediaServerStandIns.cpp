/*
 * Shows how many servers the screen was given, with a button that closes it, and builds the Escape
 * key command that other screens can use to go back. Both ways out depend on the navigation stack
 * as it is at the moment of the tap or key press.
 */
#include "Corvane_iOS/MediaServer/MediaServerStandIns.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

namespace {

void note(UIViewController& screen, const std::string& text) {
    auto label = UILabel::make();
    label->setText(text);
    label->setNumberOfLines(0);
    label->accessibilityIdentifier = "standin.note";
    // Leaves 20 points on each side: a 320-point view gives a 280-point label. Views narrower than
    // 40 points give width 0 rather than a negative one.
    label->setFrame({20, 120, std::max(0.0, screen.view()->bounds().width() - 40), 80});
    label->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    screen.view()->addSubview(label);
}

} // namespace

void MediaServerCombinedSearchVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::systemBackground());
    note(*this, std::to_string(mediaServers.size()));
    auto close = UIButton::make();
    close->setTitle(localized("Alert.Action.Cancel"));
    close->accessibilityIdentifier = "combinedsearch.close";
    close->setFrame({20, 60, 120, 44});
    UIViewController* self = this;
    // Copied when the view loads, so inMediaServer has to be set before then.
    const bool pushed = inMediaServer;
    close->addTarget([self, pushed](UIControl&) {
        // Pushed from a server's home it closes by popping; presented, by dismissing.
        if (pushed && self->navigationController()) self->navigationController()->popViewController(true);
        else self->dismiss(true);
    }, UIControlEvents::touchUpInside);
    view()->addSubview(close);
}

UIKeyCommand escapeGoesBack(const UIViewController& screen) {
    UIKeyCommand back;
    back.input = UIKeyInputEscape;
    auto* self = const_cast<UIViewController*>(&screen);
    // Held weakly, so the command does not keep its screen alive; once the screen is gone the key
    // does nothing.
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
