#pragma once
// Time-driven publishers on the shared clock: a one-shot value after a delay, and a repeating
// timer that starts at once (auto-connected). Each runs until its cancellable is cancelled or
// destroyed; a cancelled one never delivers again.

#include "Platform/Combine/AnyCancellable.h"

#include <functional>
#include <memory>

class DispatchQueue;

// `action` once, `seconds` from now, on `queue` (the main queue for views).
[[nodiscard]] AnyCancellable afterDelay(double seconds, const std::shared_ptr<DispatchQueue>& queue,
                                        std::function<void()> action);
// `action` with the clock time every `interval` seconds on the main thread, while the main loop
// runs; missed ticks are skipped, not bunched.
[[nodiscard]] AnyCancellable timerPublisher(double interval, std::function<void(double date)> action);
