#pragma once
// One thread that fires background deadlines on Clock::current(). A clock that does not move
// by itself wakes it through the clock's change notification.

#include <cstdint>
#include <functional>

class TimerService {
public:
    static TimerService& shared();
    // `fire` runs on the timer thread: it must only hand work on (queue->async), never block.
    uint64_t schedule(double clockTime, std::function<void()> fire);
    bool cancel(uint64_t id);

    struct State;
    TimerService();

private:
    State* state_;
};
