#pragma once
// How declarative changes move: an `Animation` (duration, curve, repetition) and the
// `AnyTransition` a view enters and leaves with. A change animates when it comes from a state
// write inside `withAnimation`, or under a view whose `.animation(_, value)` value changed in
// that pass: then the views of that subtree move to their new frames, fade and scale, and the
// ones coming and going play their transitions. Everything runs on the shared clock. Main
// thread only.

#include <functional>
#include <optional>

struct Animation {
    double duration = 0.35;
    // A curve of UIViewAnimationOptions (ease in and out is 0).
    unsigned curve = 0;
    bool repeatsForever = false;
    bool autoreverses = true;

    static Animation easeInOut(double duration = 0.35) { return {duration, 0}; }
    static Animation easeOut(double duration = 0.35) { return {duration, 2u << 16}; }
    static Animation linear(double duration = 0.35) { return {duration, 3u << 16}; }
    Animation repeatForever(bool reverses = true) const {
        Animation copy = *this;
        copy.repeatsForever = true;
        copy.autoreverses = reverses;
        return copy;
    }
    // The UIViewAnimationOptions this animation runs with.
    unsigned options() const;
    bool operator==(const Animation&) const = default;
};

// The context of one pass's changes, as a `.transaction` modifier sees it on its way down to
// the views below: the animation they run with (none: at once), and whether animations are
// switched off for them.
struct Transaction {
    std::optional<Animation> animation;
    bool disablesAnimations = false;
};

enum class Edge { top, leading, bottom, trailing };

// How a view comes in and goes out. `move` slides it by its own size from beyond an edge;
// `scale` grows it from (and shrinks it to) a factor around its centre; `opacity` fades it.
struct AnyTransition {
    enum class Kind { identity, move, scale, opacity };
    Kind kind = Kind::identity;
    Edge edge = Edge::bottom;
    double factor = 0;

    static AnyTransition move(Edge edge) { return {Kind::move, edge, 0}; }
    static AnyTransition scale(double factor = 0) { return {Kind::scale, Edge::bottom, factor}; }
    static AnyTransition opacity() { return {Kind::opacity, Edge::bottom, 0}; }
    bool operator==(const AnyTransition&) const = default;
};

// Runs `changes`; the updates its state writes cause animate with `animation`.
void withAnimation(const Animation& animation, const std::function<void()>& changes);
// The animation of the `withAnimation` running now, if any.
const std::optional<Animation>& currentAnimation();
