#pragma once
// How the lines of a text sit: their alignment and where they break. With an attributed string
// it gives a button its whole title look at once. Main thread.

#include "Platform/UIKit/NSAttributedString.h"
#include "Platform/UIKit/UIFont.h"

class UIButton;

struct NSParagraphStyle {
    NSTextAlignment alignment = NSTextAlignment::natural;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping;
};

// The title of `state` with the string's font and colour and the paragraph's lines; the title
// takes as many lines as it needs.
void setAttributedTitle(UIButton& button, const NSAttributedString& title, const NSParagraphStyle& paragraph,
                        unsigned state);
