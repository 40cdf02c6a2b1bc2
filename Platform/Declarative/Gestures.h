#pragma once
// Gestures of declarative views beyond taps: drags, long presses (also going on as a drag of
// the same touch), magnification, and gestures combined to run side by side. Each is recognized
// by UI kit recognizers on the view's box, kept while the gesture's shape stays the same, so a
// gesture in progress survives a redraw; the newest callbacks are used. Every recognizer of the
// layer hears every touch, so combined and simultaneous gestures never wait for one another.
// Main thread only.

#include "Platform/Declarative/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DragGestureValue {
    // In the view's coordinates as they were at touch-down.
    CGPoint location, startLocation;
    CGSize translation;
    CGPoint predictedEndLocation;
    CGSize predictedEndTranslation;
};

// What a gesture reports. A drag fills `drag`; a magnification `magnification`; a long press
// sets `pressing` once recognized, and, sequenced before a drag, fills `drag` as the touch moves.
struct GestureValue {
    std::optional<DragGestureValue> drag;
    double magnification = 1;
    bool pressing = false;
};

// State that lives while a gesture does: `updating` writes it, and it returns to its first
// value when the gesture ends or is cancelled. Made by `gestureState` in a body.
template <class T> class GestureState {
public:
    struct Box {
        T initial;
        T value;
        std::function<void()> invalidate;
    };
    explicit GestureState(std::shared_ptr<Box> box) : box_(std::move(box)) {}
    const T& get() const { return box_->value; }
    // For the gesture machinery: a write that changes the value redraws the owner.
    void write(T value) const {
        if constexpr (std::equality_comparable<T>) {
            if (box_->value == value) return;
        }
        box_->value = std::move(value);
        if (box_->invalidate) box_->invalidate();
    }
    void reset() const { write(box_->initial); }

private:
    std::shared_ptr<Box> box_;
};

template <class T> GestureState<T> gestureState(ViewContext& context, T initial) {
    auto box = context.state<std::shared_ptr<typename GestureState<T>::Box>>(nullptr);
    if (!box.get()) {
        auto made = std::make_shared<typename GestureState<T>::Box>();
        made->initial = initial;
        made->value = std::move(initial);
        // A counter slot of the body: bumping it redraws the body.
        auto redraw = context.state<int>(0);
        made->invalidate = [redraw] { redraw.set(redraw.get() + 1); };
        box.set(made);
    } else {
        context.state<int>(0); // keeps the slots in step

    }
    return GestureState<T>(box.get());
}

class Gesture {
public:
    enum class Kind { drag, longPress, magnify, longPressThenDrag };

    static Gesture drag(double minimumDistance = 10);
    static Gesture longPress(double minimumDuration = 0.5, double maximumDistance = 10);
    static Gesture magnify(double minimumScaleDelta = 0.01);
    // This long press, once recognized, goes on as a drag of the same touch.
    Gesture sequenced(const Gesture& drag) const;
    // Both gestures, each with its own callbacks, side by side.
    Gesture simultaneously(const Gesture& other) const;

    Gesture onChanged(std::function<void(const GestureValue&)> action) const;
    Gesture onEnded(std::function<void(const GestureValue&)> action) const;
    // Runs on every change with the gesture state's value to edit; the state is reset on end and
    // on cancel.
    template <class T> Gesture updating(GestureState<T> state, std::function<void(const GestureValue&, T&)> body) const {
        return updatingAny(
            [state, body](const GestureValue& value) {
                T next = state.get();
                body(value, next);
                state.write(std::move(next));
            },
            [state] { state.reset(); });
    }

    struct Part {
        Kind kind = Kind::drag;
        double minimum = 10;  // distance, duration or scale delta
        double maximum = 10;  // a long press's allowed movement
        std::vector<std::function<void(const GestureValue&)>> changed, ended;
        std::vector<std::function<void()>> reset;
    };
    const std::vector<Part>& parts() const { return parts_; }
    // Kinds and parameters: the recognizers stay while this stays.
    std::string shape() const;

private:
    Gesture updatingAny(std::function<void(const GestureValue&)> change, std::function<void()> reset) const;
    std::vector<Part> parts_;
};

// Attaches `gesture` to the view (a simultaneous gesture is the same here: nothing waits).
AnyView gesture(const AnyView& view, const Gesture& gesture);
inline AnyView simultaneousGesture(const AnyView& view, const Gesture& g) {
    return gesture(view, g);
}

// Pointer input. `action` hears true when the pointer comes over the view and false when it
// leaves it (or the window).
AnyView onHover(const AnyView& view, std::function<void(bool hovering)> action);
// `action` hears every move of the pointer over the view (true) and its leaving (false).
AnyView onContinuousHover(const AnyView& view, std::function<void(bool active)> action);
// The view is a drop target for items of the type identifiers given (kFileURLTypeIdentifier
// for files from the desktop), also where it takes no touches; the innermost target takes a
// drop. `action` gets the drop's providers of those types, on the main thread, and answers
// whether it takes the drop; the data is its to load.
AnyView onDrop(const AnyView& view, std::vector<std::string> typeIdentifiers,
               std::function<bool(const std::vector<std::shared_ptr<NSItemProvider>>& providers)> action);
