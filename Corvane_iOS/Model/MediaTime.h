#pragma once
// A time position as users see it: on the seek preview, in the resume question, in the time
// labels and in the skip texts. Clock text H:MM:SS or MM:SS, optionally with fractions.
//
// An immutable value: copies stand for the same time. Times compare by whole milliseconds
// (truncated toward zero), so 1.0004 s and 1.0009 s are equal.

#include <compare>
#include <cstdint>
#include <string>

class MediaTime {
public:
    MediaTime() = default;
    explicit MediaTime(double second) : second(second) {}

    // 999 hours: the time that prints as "End".
    static const MediaTime& infinite();

    double second = 0;

    // precision 1 to 3: that many decimals of the seconds; anything else: whole seconds.
    // Negative times print as "-" and the text of their size; a time that is not a number
    // prints as 0; one beyond 64-bit seconds prints as "End".
    std::string stringRepresentation(unsigned precision) const;

    // Milliseconds truncated toward zero, clamped to the 64-bit range (not a number: 0).
    int64_t milliseconds() const;

    bool operator==(const MediaTime& other) const { return milliseconds() == other.milliseconds(); }
    std::strong_ordering operator<=>(const MediaTime& other) const {
        return milliseconds() <=> other.milliseconds();
    }
};
