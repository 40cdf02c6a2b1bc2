#pragma once
// Dates as text, written as the user's locale writes them, in the current time zone.

#include "Platform/Declarative/View.h"

struct Date;

enum class TextDateStyle {
    // Hours and minutes.
    time,
};

AnyView Text(const Date& date, TextDateStyle style);
