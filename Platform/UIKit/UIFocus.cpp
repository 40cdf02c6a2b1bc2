/*
 * Routes presses to one focused view, held weakly, and moves that focus. A key goes through
 * handleKey, which picks a press type, then press and sendPress, which call the focused view's
 * press responder; the default handlers climb the superviews from there. setFocusedView stores the
 * new view, tells the old and new items, then runs the animations they collected.
 */
#include "Platform/UIKit/UIFocus.h"

#include "Platform/UIKit/UIResponder.h"

UIPressResponder* UIPressResponder::nextPressResponder() const {
    // The cast goes sideways to the view part of the same object; a responder that is not a UIView
    // has no next one.
    auto* self = dynamic_cast<const UIView*>(this);
    for (UIView* v = self ? self->superview() : nullptr; v; v = v->superview())
        if (auto* r = dynamic_cast<UIPressResponder*>(v)) return r;
    return nullptr;
}

void UIPressResponder::pressesBegan(const std::vector<UIPress>& presses, UIPressesEvent* event) {
    if (auto* next = nextPressResponder()) next->pressesBegan(presses, event);
}
void UIPressResponder::pressesEnded(const std::vector<UIPress>& presses, UIPressesEvent* event) {
    if (auto* next = nextPressResponder()) next->pressesEnded(presses, event);
}
void UIPressResponder::pressesCancelled(const std::vector<UIPress>& presses, UIPressesEvent* event) {
    if (auto* next = nextPressResponder()) next->pressesCancelled(presses, event);
}

void UIFocusAnimationCoordinator::addCoordinatedAnimations(std::function<void()> animations,
                                                           std::function<void()> completion) {
    if (animations) animations_.push_back(std::move(animations));
    if (completion) completions_.push_back(std::move(completion));
}

void UIFocusAnimationCoordinator::run(double duration) {
    // Both lists are moved out before anything runs, so a block that adds more does not alter the
    // vectors being walked.
    auto animations = std::move(animations_);
    auto completions = std::move(completions_);
    if (animations.empty() && completions.empty()) return;
    // The completions are captured by value, as they may run after this function and its
    // coordinator are gone.
    UIView::animate(
        duration,
        [&] {
            for (auto& a : animations)
                a();
        },
        [completions](bool) {
            for (auto& c : completions)
                c();
        });
}

bool UIFocusItem::isFocused() const {
    auto focused = UIFocusSystem::shared().focusedView();
    return focused && dynamic_cast<const UIView*>(this) == focused.get();
}

UIFocusSystem& UIFocusSystem::shared() {
    static UIFocusSystem system;
    return system;
}

bool UIFocusSystem::setFocusedView(const std::shared_ptr<UIView>& view) {
    auto* item = view ? dynamic_cast<UIFocusItem*>(view.get()) : nullptr;
    // A null view skips this check and clears the focus.
    if (view && (!item || !item->canBecomeFocused() || view->isHidden() || !view->isUserInteractionEnabled()))
        return false;
    auto previous = focused_.lock();
    if (previous == view) return true;
    // Stored before the callbacks, so isFocused already answers for the new view inside
    // didUpdateFocus.
    focused_ = view;
    UIFocusUpdateContext context{previous, view};
    UIFocusAnimationCoordinator coordinator;
    if (auto* old = dynamic_cast<UIFocusItem*>(previous.get())) old->didUpdateFocus(context, coordinator);
    if (item) item->didUpdateFocus(context, coordinator);
    coordinator.run(focusAnimationDuration);
    return true;
}

void UIFocusSystem::sendPress(UIPress::PressType type, UIPress::Phase phase) {
    // The locked pointer keeps the view alive while its handlers run, even if one of them removes
    // it.
    auto view = focused_.lock();
    auto* responder = dynamic_cast<UIPressResponder*>(view.get());
    if (!responder) return;
    UIPressesEvent event;
    event.allPresses = {UIPress{type, phase}};
    switch (phase) {
    case UIPress::Phase::began:
        responder->pressesBegan(event.allPresses, &event);
        break;
    case UIPress::Phase::ended:
        responder->pressesEnded(event.allPresses, &event);
        break;
    case UIPress::Phase::cancelled:
        responder->pressesCancelled(event.allPresses, &event);
        break;
    // The changed and stationary phases have no handler and are dropped.
    default:
        break;
    }
}

bool UIFocusSystem::handleKey(const UIKey& key) {
    auto view = focused_.lock();
    if (!view || !view->window()) return false;
    auto first = UIResponder::currentFirstResponder();
    // While text is typed, space, return and the arrows belong to the text input.
    if (first && first->isTextInput()) return false;
    UIPress::PressType type;
    switch (key.code) {
    case UIKey::Code::returnKey:
    case UIKey::Code::space:
        type = UIPress::PressType::select;
        break;
    case UIKey::Code::escape:
        type = UIPress::PressType::menu;
        break;
    case UIKey::Code::up:
        type = UIPress::PressType::upArrow;
        break;
    case UIKey::Code::down:
        type = UIPress::PressType::downArrow;
        break;
    case UIKey::Code::left:
        type = UIPress::PressType::leftArrow;
        break;
    case UIKey::Code::right:
        type = UIPress::PressType::rightArrow;
        break;
    default:
        return false;
    }
    // From here the key counts as taken, whether or not a responder reacts to the press.
    press(type);
    return true;
}

void UIFocusSystem::press(UIPress::PressType type) {
    sendPress(type, UIPress::Phase::began);
    sendPress(type, UIPress::Phase::ended);
}
