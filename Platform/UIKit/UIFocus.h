#pragma once
// Focus-driven navigation (a remote, keyboard or game controller moving a highlight between
// controls) and the presses that come with it. A view that can take focus also derives from
// UIFocusItem; the focus system keeps the one focused view, tells the old and the new one in
// didUpdateFocus, runs what they add to the coordinator as one animation, and sends presses to
// the focused view. Presses a view does not handle travel up its superviews to the next press
// responder. Main thread only.

#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

struct UIPress {
    enum class PressType { upArrow, downArrow, leftArrow, rightArrow, select, menu, playPause };
    enum class Phase { began, changed, stationary, ended, cancelled };
    PressType type = PressType::select;
    Phase phase = Phase::began;
};

class UIPressesEvent {
public:
    std::vector<UIPress> allPresses;
};

// A responder for presses. The defaults hand the presses to the nearest superview that is one.
class UIPressResponder {
public:
    virtual ~UIPressResponder() = default;
    virtual void pressesBegan(const std::vector<UIPress>& presses, UIPressesEvent* event);
    virtual void pressesEnded(const std::vector<UIPress>& presses, UIPressesEvent* event);
    virtual void pressesCancelled(const std::vector<UIPress>& presses, UIPressesEvent* event);

protected:
    UIPressResponder* nextPressResponder() const;
};

struct UIFocusUpdateContext {
    std::weak_ptr<UIView> previouslyFocusedView;
    std::weak_ptr<UIView> nextFocusedView;
};

// Collects the animations that should run alongside a focus change.
class UIFocusAnimationCoordinator {
public:
    void addCoordinatedAnimations(std::function<void()> animations, std::function<void()> completion = {});
    // Runs everything collected, inside one animation of `duration`.
    void run(double duration);

private:
    std::vector<std::function<void()>> animations_;
    std::vector<std::function<void()>> completions_;
};

class UIFocusItem : public UIPressResponder {
public:
    virtual bool canBecomeFocused() const { return true; }
    bool isFocused() const;
    virtual void didUpdateFocus(const UIFocusUpdateContext& context,
                                UIFocusAnimationCoordinator& coordinator) {}
};

class UIFocusSystem {
public:
    static UIFocusSystem& shared();
    // How long the system's own part of a focus change takes.
    static constexpr double focusAnimationDuration = 0.2;

    std::shared_ptr<UIView> focusedView() const { return focused_.lock(); }
    // Moves focus to `view` (nullptr: nowhere). False when the view cannot take focus: hidden,
    // not interactive, or not a focus item that says it can.
    bool setFocusedView(const std::shared_ptr<UIView>& view);
    // A whole press (began, then ended) or one phase of it, sent to the focused view.
    void press(UIPress::PressType type);
    void sendPress(UIPress::PressType type, UIPress::Phase phase);
    // A desktop key as a press on the focused view: return and space select, escape is menu,
    // arrows are arrows. False (the key goes its usual way) when no view in a window has focus,
    // text is being typed, or the key has no press.
    bool handleKey(const UIKey& key);

private:
    std::weak_ptr<UIView> focused_;
};
