#include "Corvane_iOS/SharedUI/Controls/PasswordButton.h"

void PasswordButton::applyRing() {
    // While held the key keeps its fill: a redraw then must not wipe it.
    if (!isHighlighted()) setBackgroundColor(UIColor::clear());
    layer().borderWidth = 2;
    // Without the asset the ring has no colour.
    layer().borderColor = UIColor::named("AccentColor").value_or(UIColor::clear());
    layer().cornerRadius = bounds().width() / 2;
    setClipsToBounds(true);
}

void PasswordButton::draw(cairo_t*, const CGRect&) {
    applyRing();
}

void PasswordButton::layoutSubviews() {
    UIButton::layoutSubviews();
    setNeedsDisplay();
    // The layer is composed in the same pass as the view draws here, so the ring is applied
    // with the redraw request to be in place for the frame it belongs to.
    applyRing();
}

void PasswordButton::setHighlighted(bool highlighted) {
    UIButton::setHighlighted(highlighted);
    if (isHighlighted()) {
        auto accent = UIColor::named("AccentColor");
        setBackgroundColor(accent ? std::optional<UIColor>(accent->withAlphaComponent(0.4)) : std::nullopt);
    } else {
        setBackgroundColor(UIColor::clear());
    }
}
