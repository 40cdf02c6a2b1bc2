#pragma once
// A layer filled with a colour gradient along startPoint → endPoint (unit coordinates).

#include "Platform/UIKit/CALayer.h"

class CAGradientLayer : public CALayer {
public:
    static std::shared_ptr<CAGradientLayer> make() { return std::make_shared<CAGradientLayer>(); }

    enum class Type { axial, radial };
    std::vector<UIColor> colors;
    std::vector<double> locations; // evenly spread when empty or of another count
    CGPoint startPoint{0.5, 0};
    CGPoint endPoint{0.5, 1};
    Type type = Type::axial;

    void drawContent(cairo_t* cr, const Presentation& p, const UITraitCollection& traits) override;
    void addDrawnState(DrawnState& state) const override;
};
