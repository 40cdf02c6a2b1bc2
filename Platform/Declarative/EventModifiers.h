#pragma once
// Keyboard modifier keys of an event, as an option set.

#include <cstdint>

struct EventModifiers {
    int rawValue = 0;

    // Made once, on first use, and shared.
    static const EventModifiers& none() {
        static const EventModifiers empty{0};
        return empty;
    }
    bool contains(EventModifiers other) const { return (rawValue & other.rawValue) == other.rawValue; }
    bool operator==(const EventModifiers&) const = default;
};
