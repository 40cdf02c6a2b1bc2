#pragma once
// A view painted with a two-colour linear gradient: down, across, or along a diagonal, with
// movable stops. Its own layer is the gradient layer; every setter writes straight through to
// it, and a change of appearance re-applies everything so dynamic colours resolve again. Until
// a property is set or the traits change, the layer shows nothing. Main thread only.

#include "Platform/UIKit/CAGradientLayer.h"
#include "Platform/UIKit/UIView.h"

class GradientView : public UIView {
public:
    static std::shared_ptr<GradientView> make(const CGRect& frame = {}) {
        return std::make_shared<GradientView>(frame);
    }
    explicit GradientView(const CGRect& frame = {});

    CAGradientLayer& gradientLayer() const { return static_cast<CAGradientLayer&>(layer()); }

    UIColor startColor() const { return startColor_; }
    void setStartColor(const UIColor& color);
    UIColor endColor() const { return endColor_; }
    void setEndColor(const UIColor& color);
    double startLocation() const { return startLocation_; }
    void setStartLocation(double location);
    double endLocation() const { return endLocation_; }
    void setEndLocation(double location);
    bool horizontalMode() const { return horizontalMode_; }
    void setHorizontalMode(bool on);
    bool diagonalMode() const { return diagonalMode_; }
    void setDiagonalMode(bool on);

    void traitCollectionDidChange(const UITraitCollection* previous) override;

protected:
    virtual void updatePoints();

private:
    void updateLocations();
    void updateColors();

    UIColor startColor_ = UIColor::black();
    UIColor endColor_ = UIColor::white();
    double startLocation_ = 0.05;
    double endLocation_ = 0.95;
    bool horizontalMode_ = false;
    bool diagonalMode_ = false;
};
