#pragma once
// Moves a test's manual clock until what waits on it has ended. A wait measures its bound from
// the clock's time when it begins; on a loaded machine the test can step the clock between
// the request that a fake saw and the start of that wait, so a single step may come too early.

#include "Platform/Dispatch/Clock.h"

#include <chrono>
#include <functional>
#include <thread>

// Steps `clock` by `seconds` and gives `ended` a moment to hold, up to `steps` times; true
// once it holds.
inline bool stepClockUntil(ScopedManualClock& clock, double seconds, const std::function<bool()>& ended,
                           int steps = 300) {
    for (int step = 0; step < steps; ++step) {
        clock.advance(seconds);
        for (int look = 0; look < 10; ++look) {
            if (ended()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return ended();
}
