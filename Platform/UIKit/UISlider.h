#pragma once
// A horizontal slider: a track and a thumb; dragging moves the value between minimum and
// maximum and sends valueChanged (while dragging when continuous, else at the end).

#include "Platform/UIKit/UIControl.h"

class UISlider : public UIControl {
public:
    static std::shared_ptr<UISlider> make(const CGRect& frame = {}) { return std::make_shared<UISlider>(frame); }
    explicit UISlider(const CGRect& frame = {}) : UIControl(frame) {}

    float value() const { return value_; }
    void setValue(float value, bool animated = false);
    float minimumValue = 0;
    float maximumValue = 1;
    bool isContinuous = true;
    std::optional<UIColor> minimumTrackTintColor;
    std::optional<UIColor> maximumTrackTintColor;
    std::optional<UIColor> thumbTintColor;

    // The thumb's centre x for a value, in the slider's coordinates.
    double thumbCenterX(float value) const;
    CGSize intrinsicContentSize() const override { return {-1, 31}; }
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void draw(cairo_t* cr, const CGRect& rect) override;

private:
    void track(double x, bool send);
    float value_ = 0;
    bool changed_ = false;
};
