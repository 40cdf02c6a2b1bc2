#pragma once
// Duration text ("1 hour, 30 minutes", "1:30:00") through ICU's measure
// formats. Smaller units than the allowed ones are dropped, not rounded.
// Not thread-safe: one per queue.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"

#include <optional>
#include <string>

class DateComponentsFormatter {
public:
    enum class UnitsStyle { positional, abbreviated, shortStyle, full, spellOut, brief };
    enum Units : unsigned { second = 1u << 0, minute = 1u << 1, hour = 1u << 2, day = 1u << 3 };

    UnitsStyle unitsStyle = UnitsStyle::positional;
    unsigned allowedUnits = hour | minute | second;
    Locale locale = Locale::current();

    // nullopt for a negative, infinite or NaN interval, or no allowed units.
    std::optional<std::string> string(TimeInterval from) const;
};
