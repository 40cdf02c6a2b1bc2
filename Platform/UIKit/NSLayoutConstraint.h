#pragma once
// A layout constant a view's own layout reads (there is no constraint solver: each view that
// owns constraints positions its subviews from their constants in layoutSubviews). Changing the
// constant asks the owning view for a new layout.

#include "Platform/UIKit/UIView.h"

#include <memory>

class NSLayoutConstraint {
public:
    explicit NSLayoutConstraint(double constant = 0, UIView* owner = nullptr) : constant_(constant), owner_(owner) {}
    double constant() const { return constant_; }
    void setConstant(double c) {
        constant_ = c;
        if (owner_) owner_->setNeedsLayout();
    }
    bool isActive = true;

private:
    double constant_;
    UIView* owner_; // the view whose layout reads it; it owns the constraint
};
