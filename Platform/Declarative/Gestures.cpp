/*
 * Turns gesture descriptions into UI kit recognizers and their events into callbacks. A Gesture is
 * a value: each combining call returns a changed copy, and its parts each become one recognizer
 * when the view's entry is made. The recognizers hold the shared slot and a part index, never the
 * callbacks themselves, so whatever gesture the slot holds at the time of an event is the one that
 * hears it. Hover entries work the same way with a plain function in the slot, while drop targets
 * need no recognizer and are just recorded in the view's modifiers.
 */
#include "Platform/Declarative/Gestures.h"

#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

#include <cmath>

namespace {

using State = UIGestureRecognizer::State;

// A pan that, asked for no distance at all, begins as the finger goes down.
class DragRecognizer final : public UIPanGestureRecognizer {
public:
    using UIPanGestureRecognizer::UIPanGestureRecognizer;
    // The base class sees the touch before the state is forced to began, and the zeroed
    // translation makes the drag start with no movement. With a positive minimum distance,
    // recognition is left to the base class.
    void touchesBegan(const UITouch& touch) override {
        UIPanGestureRecognizer::touchesBegan(touch);
        if (minimumDistance <= 0) {
            setTranslation({0, 0}, nullptr);
            setState(State::began);
        }
    }
    CGPoint startInWindow() const { return startLocation_; }
};

// Null when the slot holds something other than a Gesture or has too few parts; handlers then do
// nothing. The pointer leads into the slot's own gesture, so it is looked up again for each event
// and not kept.
const Gesture::Part* partOf(const std::shared_ptr<std::any>& slot, size_t index) {
    auto* gesture = std::any_cast<Gesture>(slot.get());
    return gesture && index < gesture->parts().size() ? &gesture->parts()[index] : nullptr;
}

void report(const std::vector<std::function<void(const GestureValue&)>>& actions, const GestureValue& value) {
    for (const auto& action : actions)
        action(value);
}
void resetAll(const Gesture::Part& part) {
    for (const auto& reset : part.reset)
        reset();
}

// Without a view in a window there is nothing to convert against, and the point comes back
// unchanged.
CGPoint inView(const UIGestureRecognizer& r, CGPoint inWindow) {
    UIView* view = r.view();
    UIWindow* window = view ? view->window() : nullptr;
    return window ? view->convertFrom(inWindow, window) : inWindow;
}

// Start (10, 20), location (40, 25) and predicted (60, 25) give a translation of (30, 5) and a
// predicted one of (50, 5).
DragGestureValue dragValue(CGPoint start, CGPoint location, CGPoint predicted) {
    return {location, start, {location.x - start.x, location.y - start.y}, predicted,
            {predicted.x - start.x, predicted.y - start.y}};
}

std::shared_ptr<UIGestureRecognizer> makeDrag(const std::shared_ptr<std::any>& slot, size_t index, double minimum) {
    // Places are taken in the view as it was at touch-down: a view that follows the finger
    // would otherwise move its own coordinates under the drag.
    auto start = std::make_shared<CGPoint>();
    auto recognizer = std::make_shared<DragRecognizer>([slot, index, start](UIGestureRecognizer& r) {
        const Gesture::Part* part = partOf(slot, index);
        if (!part) return;
        auto& drag = static_cast<DragRecognizer&>(r);
        // Converted once, at began; later events reuse it through the shared pointer, which
        // outlives each call of the handler.
        if (r.state() == State::began) *start = inView(r, drag.startInWindow());
        CGPoint moved = drag.translation(nullptr);
        CGPoint predicted = drag.predictedEndLocation(nullptr);
        CGPoint window = drag.location(nullptr);
        GestureValue value;
        // The predicted end is the current place plus the travel still expected in the window.
        // With start x 10, moved 30, finger at window x 130 and predicted 150, the location is 40
        // and the predicted end 60.
        value.drag = dragValue(*start, {start->x + moved.x, start->y + moved.y},
                               {start->x + moved.x + predicted.x - window.x, start->y + moved.y + predicted.y - window.y});
        switch (r.state()) {
        case State::began:
        case State::changed: report(part->changed, value); break;
        case State::ended:
            // The reset comes after the ended callbacks, so they can still read the gesture
            // state's last value.
            report(part->ended, value);
            resetAll(*part);
            break;
        // A drag that is cancelled, say, runs no ended callbacks but must still return its gesture
        // state to the initial value.
        default: resetAll(*part); break;
        }
    });
    recognizer->minimumDistance = minimum;
    return recognizer;
}

std::shared_ptr<UIGestureRecognizer> makeLongPress(const std::shared_ptr<std::any>& slot, size_t index,
                                                   const Gesture::Part& shape) {
    // Copied into the handler, as `shape` refers to a part inside the slot's gesture and may not
    // outlive this call.
    bool thenDrag = shape.kind == Gesture::Kind::longPressThenDrag;
    // The start in the view's coordinates and in the window's, taken when the press is held.
    auto start = std::make_shared<std::pair<CGPoint, CGPoint>>();
    auto recognizer = std::make_shared<UILongPressGestureRecognizer>([slot, index, thenDrag, start](UIGestureRecognizer& r) {
        const Gesture::Part* part = partOf(slot, index);
        if (!part) return;
        GestureValue value;
        value.pressing = true;
        CGPoint window = r.location(nullptr);
        // The held point plus the finger's travel in the window since then. At began the stored
        // start is not set yet, so `at` is used only in the later states.
        CGPoint at{start->first.x + window.x - start->second.x, start->first.y + window.y - start->second.y};
        switch (r.state()) {
        case State::began:
            *start = {inView(r, window), window};
            if (thenDrag) {
                report(part->changed, value);
            } else {
                // A plain long press is complete once held long enough.
                report(part->changed, value);
                // Ended is reported while the finger is still down; lifting it later only resets
                // the gesture state, and moves in between are not reported.
                report(part->ended, value);
            }
            break;
        case State::changed:
            if (thenDrag) {
                // The location doubles as the predicted end, so both translations are equal in
                // this kind of drag.
                value.drag = dragValue(start->first, at, at);
                report(part->changed, value);
            }
            break;
        case State::ended:
            if (thenDrag) {
                value.drag = dragValue(start->first, at, at);
                report(part->ended, value);
            }
            resetAll(*part);
            break;
        default: resetAll(*part); break;
        }
    });
    // Both limits are read only here, when the recognizer is made. They are part of the gesture's
    // shape text, so a change of either changes the shape.
    recognizer->minimumPressDuration = shape.minimum;
    recognizer->allowableMovement = shape.maximum;
    return recognizer;
}

std::shared_ptr<UIGestureRecognizer> makeMagnify(const std::shared_ptr<std::any>& slot, size_t index, double minimum) {
    // Remembers across events whether this pinch has passed the smallest step.
    auto started = std::make_shared<bool>(false);
    return std::make_shared<UIPinchGestureRecognizer>([slot, index, minimum, started](UIGestureRecognizer& r) {
        const Gesture::Part* part = partOf(slot, index);
        if (!part) return;
        GestureValue value;
        value.magnification = static_cast<UIPinchGestureRecognizer&>(r).scale;
        switch (r.state()) {
        case State::began:
        // With a minimum of 0.01, a scale of 1.005 is held back and 1.02 is reported; from then on
        // every change is, even one back at 1.003.
        case State::changed:
            // Changes below the smallest step are not reported until the scale has moved that far.
            if (!*started && std::fabs(value.magnification - 1) < minimum) return;
            *started = true;
            report(part->changed, value);
            break;
        case State::ended:
            // A pinch that never reached the smallest step ends without a callback, though its
            // state is still reset. Clearing the flag makes the next pinch with this recognizer
            // pass the threshold anew.
            if (*started || std::fabs(value.magnification - 1) >= minimum) report(part->ended, value);
            *started = false;
            resetAll(*part);
            break;
        default:
            *started = false;
            resetAll(*part);
            break;
        }
    });
}

// The maximum matters only to long presses; the other kinds leave it at 0.
Gesture::Part partOfKind(Gesture::Kind kind, double minimum, double maximum = 0) {
    Gesture::Part part;
    part.kind = kind;
    part.minimum = minimum;
    part.maximum = maximum;
    return part;
}

} // namespace

Gesture Gesture::drag(double minimumDistance) {
    Gesture g;
    g.parts_.push_back(partOfKind(Kind::drag, minimumDistance));
    return g;
}
Gesture Gesture::longPress(double minimumDuration, double maximumDistance) {
    Gesture g;
    g.parts_.push_back(partOfKind(Kind::longPress, minimumDuration, maximumDistance));
    return g;
}
Gesture Gesture::magnify(double minimumScaleDelta) {
    Gesture g;
    g.parts_.push_back(partOfKind(Kind::magnify, minimumScaleDelta));
    return g;
}

// Joins only a single plain long press with a single drag; for any other pair the gesture comes
// back unchanged. The joined part keeps the long press's duration and allowed movement.
Gesture Gesture::sequenced(const Gesture& drag) const {
    Gesture g = *this;
    if (g.parts_.size() == 1 && g.parts_[0].kind == Kind::longPress && drag.parts_.size() == 1 &&
        drag.parts_[0].kind == Kind::drag) {
        auto& part = g.parts_[0];
        // The changed callbacks of both gestures share one list, the long press's first. The
        // drag's therefore also run at the moment the press is recognized, when the value has
        // `pressing` set but no `drag` yet.
        part.kind = Kind::longPressThenDrag;
        // The drag's own callbacks hear the drag stage too.
        for (const auto& a : drag.parts_[0].changed)
            part.changed.push_back(a);
        for (const auto& a : drag.parts_[0].ended)
            part.ended.push_back(a);
        for (const auto& a : drag.parts_[0].reset)
            part.reset.push_back(a);
    }
    return g;
}

Gesture Gesture::simultaneously(const Gesture& other) const {
    Gesture g = *this;
    // The other gesture's parts go behind this one's, so the indexes of the existing parts stay as
    // they were.
    g.parts_.insert(g.parts_.end(), other.parts_.begin(), other.parts_.end());
    return g;
}

// Adds the action to the parts present at this call. Set before `simultaneously` it hears one
// gesture; set after, it hears both.
Gesture Gesture::onChanged(std::function<void(const GestureValue&)> action) const {
    Gesture g = *this;
    for (auto& part : g.parts_)
        part.changed.push_back(action);
    return g;
}
Gesture Gesture::onEnded(std::function<void(const GestureValue&)> action) const {
    Gesture g = *this;
    for (auto& part : g.parts_)
        part.ended.push_back(action);
    return g;
}
// The change shares a list with the onChanged actions, so they run in the order they were added.
// Its reset is kept apart because it must run on cancel too, when no ended action does.
Gesture Gesture::updatingAny(std::function<void(const GestureValue&)> change, std::function<void()> reset) const {
    Gesture g = *this;
    for (auto& part : g.parts_) {
        part.changed.push_back(change);
        part.reset.push_back(reset);
    }
    return g;
}

// A default long press reads "1:0.500000:10.000000;". Callbacks are left out, since functions
// cannot be compared and new ones alone must not replace a recognizer in the middle of a gesture.
std::string Gesture::shape() const {
    std::string text;
    for (const auto& part : parts_)
        text += std::to_string(int(part.kind)) + ":" + std::to_string(part.minimum) + ":" +
                std::to_string(part.maximum) + ";";
    return text;
}

AnyView gesture(const AnyView& view, const Gesture& gesture) {
    AnyView copy = view;
    declarative_detail::GestureEntry entry;
    entry.shape = gesture.shape();
    entry.gesture = gesture;
    // Captures nothing: kinds and limits are read from the slot when the recognizers are made. The
    // index given to each one stays right as long as the order of parts does, which the shape text
    // reflects.
    entry.make = [](const std::shared_ptr<std::any>& slot) {
        std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
        auto* g = std::any_cast<Gesture>(slot.get());
        // A slot without a Gesture ends the loop at once and gives no recognizers.
        for (size_t i = 0; g && i < g->parts().size(); ++i) {
            const auto& part = g->parts()[i];
            std::shared_ptr<UIGestureRecognizer> r;
            switch (part.kind) {
            case Gesture::Kind::drag: r = makeDrag(slot, i, part.minimum); break;
            case Gesture::Kind::longPress:
            case Gesture::Kind::longPressThenDrag: r = makeLongPress(slot, i, part); break;
            case Gesture::Kind::magnify: r = makeMagnify(slot, i, part.minimum); break;
            }
            if (!r) continue;
            // Nothing here claims the touch from the views and gestures beside it.
            r->cancelsTouchesInView = false;
            recognizers.push_back(std::move(r));
        }
        return recognizers;
    };
    copy.modifiers().gestures.push_back(std::move(entry));
    return copy;
}

namespace {

// A hover recognizer as a view's gesture; `moves` also tells every move after the first.
AnyView hoverGesture(const AnyView& view, std::function<void(bool)> action, bool moves) {
    AnyView copy = view;
    declarative_detail::GestureEntry entry;
    // `moves` is fixed in the recognizer's handler, so the two forms need different shapes to keep
    // one from being taken for the other.
    entry.shape = moves ? "continuousHover" : "hover";
    entry.gesture = std::move(action);
    entry.make = [moves](const std::shared_ptr<std::any>& slot) {
        auto recognizer = std::make_shared<UIHoverGestureRecognizer>([slot, moves](UIGestureRecognizer& r) {
            auto* action = std::any_cast<std::function<void(bool)>>(slot.get());
            // Calling an empty std::function would throw, so an action that was never given is
            // passed over.
            if (!action || !*action) return;
            const auto state = r.state();
            // Without `moves`, true is told once per visit, at began, and the changes that follow
            // are dropped.
            if (state == UIGestureRecognizer::State::began || (moves && state == UIGestureRecognizer::State::changed))
                (*action)(true);
            // Cancelling counts as leaving, so an action that heard true is not left believing the
            // pointer is still there.
            if (state == UIGestureRecognizer::State::ended || state == UIGestureRecognizer::State::cancelled)
                (*action)(false);
        });
        recognizer->cancelsTouchesInView = false;
        return std::vector<std::shared_ptr<UIGestureRecognizer>>{recognizer};
    };
    copy.modifiers().gestures.push_back(std::move(entry));
    return copy;
}

} // namespace

AnyView onHover(const AnyView& view, std::function<void(bool hovering)> action) {
    return hoverGesture(view, std::move(action), false);
}

AnyView onContinuousHover(const AnyView& view, std::function<void(bool active)> action) {
    return hoverGesture(view, std::move(action), true);
}

AnyView onDrop(const AnyView& view, std::vector<std::string> typeIdentifiers,
               std::function<bool(const std::vector<std::shared_ptr<NSItemProvider>>& providers)> action) {
    AnyView copy = view;
    // Types and action are assigned, not appended as gestures are: a second onDrop on the same
    // view replaces the first.
    copy.modifiers().dropTypes = std::move(typeIdentifiers);
    copy.modifiers().drop = std::move(action);
    return copy;
}
