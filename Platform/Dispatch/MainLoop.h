#pragma once
// The host side of the main queue. The app's SDL loop and the tests pump main-queue work and
// due main timers through here. Pumping and waiting happen on the main thread; stop, wakeUp,
// the wake handler and the timer calls may come from any thread.
//
// The main thread is the process's initial thread, unless a thread adopts the role explicitly
// or the first pumping thread is another one (it then adopts it).

#include <cstdint>
#include <functional>
#include <optional>

class MainLoop {
public:
    static void adoptCurrentThreadAsMain();
    static bool isMainThread();

    // Pumps until `condition` is true or until `timeoutSeconds` of real time passed; returns
    // the condition's last value. The condition is checked after every pass and at least every
    // few milliseconds while idle, so other threads may make it true. The timeout is on the
    // system clock so that a manual clock cannot hang a test.
    static bool runUntil(const std::function<bool()>& condition, double timeoutSeconds);
    // Pumps for `seconds` of real time.
    static void runFor(double seconds);
    // Runs all main work and main timers that are due now, including work they submit, and
    // returns how many blocks ran. Never waits.
    static size_t drain();
    // Blocks until main work is queued, a main timer is due, the clock changed, wakeUp() or
    // stop() was called, or `maxSeconds` of real time passed. Returns true when work is due.
    // It may also return early (false) on a change that brought no due work.
    static bool waitForWork(double maxSeconds);

    // The app's loop: pumps and waits until stop().
    static void run();
    // Ends run() (callable from any thread); a stop before run() ends the next run().
    static void stop();

    // Wakes a waitForWork from any thread.
    static void wakeUp();
    // Called (from any thread) whenever main work or a main timer is added, so a host that
    // waits on its own events (SDL_WaitEvent) can be woken. Pass nullptr to remove.
    static void setWakeHandler(std::function<void()> handler);
    // Clock time of the earliest main timer, if any: a host waits at most until then.
    static std::optional<double> nextTimerDate();

    // Low-level main timers (Timer and asyncAfter build on these): `fire` runs on the main
    // thread during a pump once Clock::current() reaches `clockTime`.
    static uint64_t scheduleTimer(double clockTime, std::function<void()> fire);
    static bool cancelTimer(uint64_t id);
};
