/*
 * Spreads one title look over a button: text and colour are stored for the given state, while
 * font, alignment and line breaking go straight onto the title label, whatever the state.
 */
#include "Platform/UIKit/NSParagraphStyle.h"

#include "Platform/UIKit/UIButton.h"

void setAttributedTitle(UIButton& button, const NSAttributedString& title, const NSParagraphStyle& paragraph,
                        unsigned state) {
    button.setTitle(title.string, state);
    if (title.attributes.foregroundColor) button.setTitleColor(title.attributes.foregroundColor, state);
    auto& label = *button.titleLabel();
    if (title.attributes.font) label.setFont(*title.attributes.font);
    label.textAlignment = paragraph.alignment;
    label.lineBreakMode = paragraph.lineBreakMode;
    label.setNumberOfLines(0);
    button.setNeedsLayout();
}
