#pragma once
// An on/off switch: a tap flips it and sends valueChanged. Main thread only.

#include "Platform/UIKit/UIControl.h"

class UISwitch : public UIControl {
public:
    static std::shared_ptr<UISwitch> make(const CGRect& frame = {}) { return std::make_shared<UISwitch>(frame); }
    explicit UISwitch(const CGRect& frame = {}) : UIControl(frame) {}

    bool isOn() const { return on_; }
    // From code: no action is sent.
    void setOn(bool on, bool animated = false);
    std::optional<UIColor> onTintColor;

    CGSize intrinsicContentSize() const override { return {51, 31}; }
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    void addDrawnState(DrawnState& state) const override;

private:
    bool on_ = false;
};
