/*
 * Keeps a label's text and style, and measures and draws them through the same cairosupport text
 * calls. Setters that can change the size invalidate the intrinsic size; the public style fields
 * are read afresh at each measure or draw.
 */
#include "Platform/UIKit/UILabel.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"

#include <algorithm>
#include <cmath>

UILabel::UILabel(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

void UILabel::setText(std::string text) {
    text_ = std::move(text);
    // The range holds byte offsets into the old text, so it can't outlive it.
    coloredRange_.reset();
    invalidateIntrinsicContentSize();
}

void UILabel::setText(std::string text, const std::string& part, UIColor partColor) {
    setText(std::move(text));
    // Searches text_, since the argument has been moved from. An empty or absent part leaves the
    // label uncoloured.
    auto at = part.empty() ? std::string::npos : text_.find(part);
    if (at != std::string::npos) coloredRange_ = ColoredRange{at, part.size(), partColor};
}

void UILabel::setFont(const UIFont& font) {
    font_ = font;
    invalidateIntrinsicContentSize();
}

void UILabel::setNumberOfLines(int lines) {
    numberOfLines_ = lines;
    invalidateIntrinsicContentSize();
}

CGSize UILabel::sizeThatFits(const CGSize& size) const {
    if (text_.empty()) return {0, 0};
    cairosupport::TextStyle style{font_, textColor, textAlignment, NSLineBreakMode::byWordWrapping, numberOfLines_};
    // One line is measured at width 0, not the offered width, so the result can be wider than the
    // caller's size.
    CGSize s = cairosupport::measure(text_, style, numberOfLines_ == 1 ? 0 : size.width, 0);
    return {std::ceil(s.width), std::ceil(s.height)};
}

CGSize UILabel::intrinsicContentSize() const {
    double width = numberOfLines_ == 1 ? 0 : bounds().width();
    return sizeThatFits({width, 0});
}

void UILabel::draw(cairo_t* cr, const CGRect& rect) {
    UIColor color = textColor.resolvedColor(traitCollection());
    if (!isEnabled) color = color.withAlphaComponent(color.alpha * 0.4);
    cairosupport::TextStyle style{font_, color, textAlignment, lineBreakMode, numberOfLines_};
    if (adjustsFontSizeToFitWidth && numberOfLines_ == 1) {
        double natural = cairosupport::measure(text_, style, 0, 0).width;
        // Text 300 wide in 200 bounds takes 17 pt to about 11.3; in 100 bounds it stops at 8.5,
        // half size, and lineBreakMode handles the rest.
        if (natural > bounds().width() && natural > 0)
            style.font = font_.withSize(std::max(font_.pointSize / 2, font_.pointSize * bounds().width() / natural));
    }
    if (coloredRange_) {
        style.rangeLocation = coloredRange_->location;
        style.rangeLength = coloredRange_->length;
        style.rangeColor = coloredRange_->color.resolvedColor(traitCollection());
    }
    cairosupport::drawText(cr, text_, style, bounds());
}

// Covers the label's own fields that draw reads; a new one that affects drawing belongs here too.
void UILabel::addDrawnState(DrawnState& s) const {
    s.add(text_), s.add(font_), s.add(adjustsFontSizeToFitWidth), s.add(textColor), s.add(textAlignment), s.add(lineBreakMode), s.add(numberOfLines_);
    s.add(isEnabled);
    if (coloredRange_) s.add(double(coloredRange_->location)), s.add(double(coloredRange_->length)), s.add(coloredRange_->color);
}
