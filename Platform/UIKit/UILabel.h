#pragma once
// A label: one or more lines of text in a font and colour, drawn with pango.

#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIView.h"

class UILabel : public UIView {
public:
    static std::shared_ptr<UILabel> make(const CGRect& frame = {}) { return std::make_shared<UILabel>(frame); }
    explicit UILabel(const CGRect& frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    UIColor textColor = UIColor::label();
    NSTextAlignment textAlignment = NSTextAlignment::natural;
    // One-line text too wide for the bounds is drawn in a smaller font (down to half size).
    bool adjustsFontSizeToFitWidth = false;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::byTruncatingTail;
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    bool isEnabled = true;
    // Attributed text with one coloured run: the first occurrence of `part` in the text.
    void setText(std::string text, const std::string& part, UIColor partColor);
    struct ColoredRange {
        size_t location = 0, length = 0; // bytes of the UTF-8 text
        UIColor color;
    };
    const std::optional<ColoredRange>& coloredRange() const { return coloredRange_; }

    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(const CGSize& size) const override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    void addDrawnState(DrawnState& state) const override;

private:
    std::string text_;
    std::optional<ColoredRange> coloredRange_;
    UIFont font_ = UIFont::systemFont(17);
    int numberOfLines_ = 1;
};
