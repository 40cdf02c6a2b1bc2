#pragma once
// A minus/plus pair: a tap on one half moves the value by one step within the range and sends
// valueChanged. Main thread only.

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIImage.h"

#include <map>

class UIStepper : public UIControl {
public:
    static std::shared_ptr<UIStepper> make(const CGRect& frame = {}) { return std::make_shared<UIStepper>(frame); }
    explicit UIStepper(const CGRect& frame = {}) : UIControl(frame) {}

    double value() const { return value_; }
    // From code: clamped to the range, no action is sent.
    void setValue(double value);
    double minimumValue = 0;
    double maximumValue = 100;
    double stepValue = 1;

    void setIncrementImage(std::shared_ptr<UIImage> image, unsigned state = UIControlState::normal);
    void setDecrementImage(std::shared_ptr<UIImage> image, unsigned state = UIControlState::normal);
    std::shared_ptr<UIImage> incrementImage(unsigned state) const;
    std::shared_ptr<UIImage> decrementImage(unsigned state) const;

    // What a tap on the plus or the minus half does.
    void increment() { step(+1); }
    void decrement() { step(-1); }

    CGSize intrinsicContentSize() const override { return {94, 32}; }
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    void addDrawnState(DrawnState& state) const override;

private:
    void step(int direction);
    double value_ = 0;
    std::map<unsigned, std::shared_ptr<UIImage>> incrementImages_, decrementImages_;
};
