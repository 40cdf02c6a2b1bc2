#include "Corvane_iOS/SharedUI/Controls/RoundCornerButton.h"

void RoundCornerButton::round(const CGRect& rect) {
    layer().cornerRadius = rect.height() / 2;
    setClipsToBounds(true);
}

// Nothing is drawn; the base drawing is not called either.
void RoundCornerButton::draw(cairo_t*, const CGRect& rect) {
    round(rect);
}

void RoundCornerButton::layoutSubviews() {
    UIButton::layoutSubviews();
    // The layer is composed in the same pass as the view draws here: round it before the frame.
    round(bounds());
}

void RoundCornerButton::setEnabled(bool enabled) {
    UIButton::setEnabled(enabled);
    setAlpha(isEnabled() ? 1.0 : 0.6);
}
