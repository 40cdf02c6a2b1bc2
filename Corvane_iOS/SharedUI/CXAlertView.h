#pragma once
// The visible card of the kit's alerts: a rounded, shadowed shape drawn by a shape layer below
// the card's content, rebuilt at every layout and when the appearance changes (its colours are
// resolved for the current traits).

#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/UIView.h"

class CXAlertView : public UIView {
public:
    explicit CXAlertView(const CGRect& frame = {});

    std::shared_ptr<CAShapeLayer> shadowLayer;
    double cornerRadius = 10;
    UIColor fillColor;
    UIColor shadowColor;

    void layoutSubviews() override;
    void traitCollectionDidChange(const UITraitCollection* previous) override;
};
