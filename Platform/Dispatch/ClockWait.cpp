#include "Platform/Dispatch/ClockWait.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <algorithm>

bool waitUntilClock(DispatchSemaphore& semaphore, double deadline) {
    while (true) {
        auto clock = Clock::current();
        double left = deadline - clock->now();
        if (left <= 0) return semaphore.wait(0.0);
        // A clock that moves by itself is waited on directly; a manual one is looked at again
        // every few milliseconds, as only its owner moves it.
        double slice = clock->advancesByItself() ? std::min(left, 0.25) : 0.01;
        if (semaphore.wait(slice)) return true;
    }
}

bool waitOnClock(DispatchSemaphore& semaphore, double seconds) {
    return waitUntilClock(semaphore, Clock::currentTime() + seconds);
}
