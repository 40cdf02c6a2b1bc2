#pragma once
// The spinning wheel: eight spokes that turn while animating (an endless rotation of its layer
// on the shared clock). Hidden while stopped unless told otherwise.

#include "Platform/UIKit/UIView.h"

class UIActivityIndicatorView : public UIView {
public:
    enum class Style { medium, large };
    static std::shared_ptr<UIActivityIndicatorView> make(Style style = Style::medium) {
        return std::make_shared<UIActivityIndicatorView>(style);
    }
    explicit UIActivityIndicatorView(Style style = Style::medium);

    Style style() const { return style_; }
    std::optional<UIColor> color;
    bool hidesWhenStopped = true;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    CGSize intrinsicContentSize() const override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    void addDrawnState(DrawnState& state) const override;

private:
    Style style_;
    bool animating_ = false;
};
