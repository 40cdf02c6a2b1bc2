#include "Platform/UIKit/UIResponder.h"

#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

namespace {
std::weak_ptr<UIResponder> gFirstResponder;
}

UIResponder::~UIResponder() = default;

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() { return gFirstResponder.lock(); }

bool UIResponder::isFirstResponder() const { return gFirstResponder.lock().get() == this; }

bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto current = gFirstResponder.lock()) {
        if (!current->resignFirstResponder()) return false;
    }
    gFirstResponder = weak_from_this();
    didBecomeFirstResponder();
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    gFirstResponder.reset();
    didResignFirstResponder();
    return true;
}

void UIResponder::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& t, UIEvent* e) {
    if (auto n = nextResponder()) n->touchesBegan(t, e);
}
void UIResponder::touchesMoved(const std::vector<std::shared_ptr<UITouch>>& t, UIEvent* e) {
    if (auto n = nextResponder()) n->touchesMoved(t, e);
}
void UIResponder::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& t, UIEvent* e) {
    if (auto n = nextResponder()) n->touchesEnded(t, e);
}
void UIResponder::touchesCancelled(const std::vector<std::shared_ptr<UITouch>>& t, UIEvent* e) {
    if (auto n = nextResponder()) n->touchesCancelled(t, e);
}
std::vector<UIKeyCommand> UIResponder::keyCommands() const { return {}; }

void UIResponder::pressesBegan(const UIKey& key) {
    if (auto n = nextResponder()) n->pressesBegan(key);
}

CGPoint UITouch::location(const UIView* in) const {
    auto w = window.lock();
    if (!in || !w) return locationInWindow;
    return in->convertFrom(locationInWindow, w.get());
}

CGPoint UITouch::previousLocation(const UIView* in) const {
    auto w = window.lock();
    if (!in || !w) return previousLocationInWindow;
    return in->convertFrom(previousLocationInWindow, w.get());
}
