#pragma once
// The two button styles of the controls. Both shrink the padded label to 0.9 while pressed
// (0.2 s ease-out) and fire one medium impact when a press begins. The blur style puts the
// label on a frosted plate of a fixed size, centred, whatever the label's size; the clear style
// has no plate but a nearly invisible fill, so its whole padded area takes touches.

#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/CGGeometry.h"

class BlurButtonStyle final : public ButtonStyle {
public:
    explicit BlurButtonStyle(CGSize size) : size(size) {}
    AnyView makeBody(const ButtonStyleConfiguration& configuration) const override;
    CGSize size;
};

class ClearButtonStyle final : public ButtonStyle {
public:
    // The size is not read: the style draws no plate.
    explicit ClearButtonStyle(CGSize size = {}) : size(size) {}
    AnyView makeBody(const ButtonStyleConfiguration& configuration) const override;
    CGSize size;
};
