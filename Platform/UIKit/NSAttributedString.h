#pragma once
// Text with one look over all of it: the font and colour a control draws a title in. Either
// may be left out, and the control's own then applies.

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"

#include <optional>
#include <string>

struct NSAttributedString {
    struct Attributes {
        std::optional<UIFont> font;
        std::optional<UIColor> foregroundColor;
    };
    NSAttributedString() = default;
    explicit NSAttributedString(std::string string, Attributes attributes = {})
        : string(std::move(string)), attributes(std::move(attributes)) {}

    std::string string;
    Attributes attributes;
};
