/*
 * Adds path, fill, stroke and dash settings to a layer and overrides the base hooks for drawing,
 * ink bounds, shadow and drawn state.
 */
#pragma once
// A layer that fills and strokes a path.

#include "Platform/UIKit/CALayer.h"

class CAShapeLayer : public CALayer {
public:
    static std::shared_ptr<CAShapeLayer> make() { return std::make_shared<CAShapeLayer>(); }

    std::optional<UIBezierPath> path;
    // Black unless set; nullopt leaves the path unfilled.
    std::optional<UIColor> fillColor = UIColor::black();
    std::optional<UIColor> strokeColor;
    double lineWidth = 1;
    double strokeStart = 0;
    double strokeEnd = 1;
    enum class LineCap { butt, round, square } lineCap = LineCap::butt;
    std::vector<double> lineDashPattern;

    std::optional<CAValue> modelValue(const std::string& keyPath) const override;
    // The base presentation starts from these values before animations replace them.
    std::pair<double, double> modelStroke() const override { return {strokeStart, strokeEnd}; }
    void drawContent(cairo_t* cr, const Presentation& p, const UITraitCollection& traits) override;
    // The shadow follows the path, whatever the background or fill.
    std::optional<UIBezierPath> implicitShadowShape(const Presentation& p) const override { return path; }
    void addDrawnState(DrawnState& state) const override;
    CGRect drawnContentBounds(const Presentation& p) const override;
};
