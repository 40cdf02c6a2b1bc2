#pragma once
// Clock texts of a whole number of seconds.

#include <cstdint>
#include <string>

enum class TimeType { min, hour, minOrHour, millisecond };

// min "MM:SS" (minutes not reduced: 3725 s is "62:05"); hour "H:MM:SS"; minOrHour picks hour
// from one hour on; millisecond "MM:SS.cc" or "H:MM:SS.cc" from one hour on. Hours are never
// wrapped, so 60 h reads "60:00:00.00".
std::string toString(int64_t seconds, TimeType type);
