#pragma once
// The time of day as the system's clocks show it: hours and minutes in the short time format of
// the locale the user set for times (LC_ALL, else LC_TIME, else LANG). The C and POSIX locales
// read as ICU's root locale, whose clock runs to 24 hours like the C library's own.

#include "Platform/Foundation/Date.h"

#include <string>

std::string clockText(const Date& date);
// The locale identifier times are written in ("root" for C or POSIX).
std::string clockLocaleIdentifier();
