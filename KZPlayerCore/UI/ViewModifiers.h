#pragma once
// The player screen's view modifiers as values. Applying them to views comes with the
// declarative UI layer.

#include "KZPlayerCore/UI/ValueBinding.h"
#include "Platform/UIKit/UIColor.h"

// A small label with a thin rounded frame of `color`.
struct TagStyleModifier {
    UIColor color;
};

// A symbol that turns once (clockwise or not) each time `valChange` changes.
struct RotateAnimationModifier {
    ValueBinding<bool> valChange;
    bool clockWise = true;
};

// A symbol that bounces once each time `valChange` changes.
struct BounceAnimationModifier {
    ValueBinding<bool> valChange;
};
