#pragma once
// The player screen's view helpers on the declarative layer: conditional building, the tagged
// label frame and the symbol effects' modifier values.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"
#include "Platform/UIKit/UIColor.h"

#include <functional>
#include <optional>

// A small label with a thin rounded frame of `color`.
struct TagStyleModifier {
    UIColor color;
    AnyView body(const AnyView& content) const;
};

// A symbol that turns once (clockwise or not) each time `valChange` changes.
struct RotateAnimationModifier {
    Binding<bool> valChange;
    bool clockWise = true;
};

// A symbol that bounces once each time `valChange` changes.
struct BounceAnimationModifier {
    Binding<bool> valChange;
};

// The branches are distinct identities: switching the condition replaces the view (and its
// state) instead of updating it.
AnyView viewIf(const AnyView& view, bool condition, const std::function<AnyView(const AnyView&)>& transform);
AnyView viewIf(const AnyView& view, bool condition, const std::function<AnyView(const AnyView&)>& ifTransform,
               const std::function<AnyView(const AnyView&)>& elseTransform);
template <class T>
AnyView ifLet(const AnyView& view, const std::optional<T>& value,
              const std::function<AnyView(const AnyView&, const T&)>& transform) {
    return value ? transform(view, *value) : view;
}
inline AnyView with(const AnyView& view, const std::function<AnyView(const AnyView&)>& transform) {
    return transform(view);
}
// Sets the environment's allowed dynamic range ("allowedDynamicRange") to "constrainedHigh".
AnyView allowHighDynamicRange(const AnyView& view);
AnyView taggedBorder(const AnyView& view, UIColor color);
