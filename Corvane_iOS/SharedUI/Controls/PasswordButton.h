#pragma once
// A round key of the passcode pad: a ring in the accent colour that fills at 40 % while
// pressed. The ring follows the button's size (half the width as corner radius).

#include "Platform/UIKit/UIButton.h"

class PasswordButton : public UIButton {
public:
    static std::shared_ptr<PasswordButton> make(const CGRect& frame = {}) {
        return std::make_shared<PasswordButton>(frame);
    }
    explicit PasswordButton(const CGRect& frame = {}) : UIButton(ButtonType::custom, frame) {}

    void draw(cairo_t* cr, const CGRect& rect) override;
    void layoutSubviews() override;
    void setHighlighted(bool highlighted) override;

private:
    void applyRing();
};
