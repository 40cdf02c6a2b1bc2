#pragma once
// The stored text of a colour: red, green, blue and alpha, each capped at 1, in the shortest
// decimal that reads back the same (whole numbers keep ".0"), joined by "/": opaque white is
// "1.0/1.0/1.0/1.0". mpv reads the same text for its subtitle colours. Any thread.

#include "Platform/UIKit/UIColor.h"

#include <optional>
#include <string>

std::string componentString(const UIColor& color);
// Four numbers give that alpha, three an opaque colour; anything else (a piece that is not a
// number, another count) gives none.
std::optional<UIColor> colorWithComponentString(const std::string& text);
// The shortest decimal of a number that reads back the same, with ".0" on whole numbers.
std::string shortestDecimalString(double value);
