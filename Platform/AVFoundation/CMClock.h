#pragma once
// A source of time that timebases follow. The host time clock reads the process clock
// (Clock::current(), so a test's manual clock drives it); an audio device's clock reads the
// device's played position. Thread-safe.

#include <memory>

class CMClock {
public:
    virtual ~CMClock() = default;
    // Seconds on this clock; never goes backwards.
    virtual double seconds() const = 0;
    // False when the clock moves only when someone moves it (a manual clock): waiters then sleep
    // until told of a change instead of for a duration.
    virtual bool advancesByItself() const { return true; }
};

// The clock of the process clock, shared.
std::shared_ptr<CMClock> CMClockGetHostTimeClock();
