/*
 * The corner radius is derived again at layout and at drawing, so the shape follows the button's
 * size; the drawing override paints nothing itself, and the disabled look is an alpha on the whole
 * view.
 */
#pragma once
// A pill-shaped button (corner radius half its height) that dims to 60 % when disabled.

#include "Platform/UIKit/UIButton.h"

class RoundCornerButton : public UIButton {
public:
    static std::shared_ptr<RoundCornerButton> make(ButtonType type = ButtonType::system,
                                                   const CGRect& frame = {}) {
        return std::make_shared<RoundCornerButton>(type, frame);
    }
    explicit RoundCornerButton(ButtonType type = ButtonType::system, const CGRect& frame = {})
        : UIButton(type, frame) {}

    void draw(cairo_t* cr, const CGRect& rect) override;
    void layoutSubviews() override;
    void setEnabled(bool enabled) override;

private:
    void round(const CGRect& rect);
};
