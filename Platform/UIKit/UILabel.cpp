#include "Platform/UIKit/UILabel.h"

#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/Internal/CairoSupport.h"

#include <cmath>

UILabel::UILabel(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

void UILabel::setText(std::string text) {
    text_ = std::move(text);
    invalidateIntrinsicContentSize();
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
    cairosupport::drawText(cr, text_, style, bounds());
}

void UILabel::addDrawnState(DrawnState& s) const {
    s.add(text_), s.add(font_), s.add(textColor), s.add(textAlignment), s.add(lineBreakMode), s.add(numberOfLines_);
    s.add(isEnabled);
}
