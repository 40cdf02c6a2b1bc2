#pragma once
// A time zone by its IANA identifier (ICU's zone data).

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

class TimeZone {
public:
    // An unknown identifier gives nullopt.
    static std::optional<TimeZone> withIdentifier(std::string_view identifier);
    // A fixed offset, e.g. "GMT+0800"; |seconds| up to 18 hours.
    static std::optional<TimeZone> fromSecondsFromGMT(int seconds);
    static TimeZone gmt();
    // The system zone (TZ or /etc/localtime, through ICU), unless set for tests.
    static TimeZone current();
    static void setCurrent(std::optional<TimeZone> zone);

    const std::string& identifier() const { return identifier_; }
    int secondsFromGMT(Date date = Date::now()) const;
    bool isDaylightSavingTime(Date date = Date::now()) const;
    // The short localized abbreviation, e.g. "GMT+8" or "CET".
    std::string abbreviation(Date date = Date::now()) const;

    bool operator==(const TimeZone& other) const { return identifier_ == other.identifier_; }

private:
    explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};
