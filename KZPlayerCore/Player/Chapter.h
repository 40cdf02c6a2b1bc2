#pragma once
// One chapter of the opened media.

#include <string>

struct Chapter {
    double start = 0;  // seconds
    double end = 0;    // seconds
    std::string title;
    bool operator==(const Chapter&) const = default;
};
