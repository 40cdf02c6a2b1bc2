#pragma once
// What a standard cell shows: a text and a secondary text, each with its colour. The subtitle
// form puts the secondary text under the text.

#include "Platform/UIKit/UIColor.h"

#include <optional>
#include <string>

struct UIListContentConfiguration {
    std::optional<std::string> text;
    std::optional<std::string> secondaryText;
    UIColor textColor = UIColor::label();
    UIColor secondaryTextColor = UIColor::secondaryLabel();

    static UIListContentConfiguration subtitleCell() { return {}; }
};
