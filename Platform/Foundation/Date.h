#pragma once
// A point in time: seconds since 1970-01-01 00:00:00 UTC (wall clock).
// `Date()` is the epoch, not now: records default-construct dates and must
// not read the clock by accident. Use `Date::now()`.

#include <compare>
#include <functional>
#include <string>

using TimeInterval = double;

struct Date {
    // Seconds between 1970-01-01 and 2001-01-01, the platform's reference date.
    static constexpr TimeInterval timeIntervalBetween1970AndReferenceDate = 978307200.0;

    TimeInterval secondsSince1970 = 0;

    constexpr Date() = default;
    constexpr explicit Date(TimeInterval since1970) : secondsSince1970(since1970) {}

    // The wall clock (system_clock), or the provider set for tests.
    static Date now();
    // Replaces the source of now() (seconds since 1970); an empty function
    // restores the system clock. For tests.
    static void setNowProvider(std::function<double()> provider);

    static constexpr Date fromTimeIntervalSince1970(TimeInterval t) { return Date(t); }
    static constexpr Date fromTimeIntervalSinceReferenceDate(TimeInterval t) {
        return Date(t + timeIntervalBetween1970AndReferenceDate);
    }
    static Date fromTimeIntervalSinceNow(TimeInterval t) { return Date(now().secondsSince1970 + t); }
    static constexpr Date distantPast() { return Date(-62135769600.0); }   // 0001-01-01
    static constexpr Date distantFuture() { return Date(64092211200.0); }  // 4001-01-01

    constexpr TimeInterval timeIntervalSince1970() const { return secondsSince1970; }
    constexpr TimeInterval timeIntervalSinceReferenceDate() const {
        return secondsSince1970 - timeIntervalBetween1970AndReferenceDate;
    }
    constexpr TimeInterval timeIntervalSince(const Date& other) const {
        return secondsSince1970 - other.secondsSince1970;
    }
    TimeInterval timeIntervalSinceNow() const { return secondsSince1970 - now().secondsSince1970; }
    constexpr Date addingTimeInterval(TimeInterval t) const { return Date(secondsSince1970 + t); }

    constexpr Date operator+(TimeInterval t) const { return Date(secondsSince1970 + t); }
    constexpr Date operator-(TimeInterval t) const { return Date(secondsSince1970 - t); }
    constexpr TimeInterval operator-(const Date& other) const { return secondsSince1970 - other.secondsSince1970; }
    Date& operator+=(TimeInterval t) { secondsSince1970 += t; return *this; }
    Date& operator-=(TimeInterval t) { secondsSince1970 -= t; return *this; }
    constexpr auto operator<=>(const Date& other) const = default;
    constexpr bool operator==(const Date& other) const = default;

    // "2024-05-01 12:00:00 +0000", like the platform's description; for logs.
    std::string description() const;
};
