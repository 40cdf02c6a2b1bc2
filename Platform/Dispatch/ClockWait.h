#pragma once
// Waits bounded on the shared clock (Clock::current()) instead of real time: a test that swaps
// in a manual clock ends such a wait by moving the clock past its deadline, without sleeping.

class DispatchSemaphore;

// True when the semaphore was signalled before the shared clock reached `deadline`.
bool waitUntilClock(DispatchSemaphore& semaphore, double deadline);
// waitUntilClock(semaphore, Clock::currentTime() + seconds).
bool waitOnClock(DispatchSemaphore& semaphore, double seconds);
