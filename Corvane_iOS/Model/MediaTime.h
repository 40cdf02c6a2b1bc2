#pragma once
// Stand-in for the player's media time, until the classic player screen brings its own: only
// the whole-second text that the track summary shows.

#include <string>

struct MediaTime {
    double second = 0;
    // "mm:ss" below an hour, "h:mm:ss" from an hour on; fractions of a second are dropped.
    // Only precision 0 is known here.
    std::string stringRepresentation(int precision) const;
};
