/*
 * Turns a delayed block and a repeating timer of the dispatch layer into cancellation handles.
 * Each handle's closure holds the item or timer by shared pointer, so it can still cancel it long
 * after the creating call has returned.
 */
#include "Platform/Combine/Schedulers.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/Dispatch/Timer.h"

AnyCancellable afterDelay(double seconds, const std::shared_ptr<DispatchQueue>& queue,
                          std::function<void()> action) {
    auto item = queue->asyncAfter(seconds, std::move(action));
    return AnyCancellable([item] { item->cancel(); });
}

AnyCancellable timerPublisher(double interval, std::function<void(double date)> action) {
    auto timer =
        Timer::scheduledTimer(interval, true, [action = std::move(action)](const std::shared_ptr<Timer>&) {
            action(Clock::currentTime());
        });
    return AnyCancellable([timer] { timer->invalidate(); });
}
