/*
 * Keeps the start gate fair by giving each blocked caller a numbered ticket: signal() moves the
 * oldest tickets from waiters_ to released_, and wait() returns once its own is there. The last
 * function reads the queue's width from the settings.
 */
#include "Corvane_iOS/Downloads/Semaphore.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Platform/Foundation/NSLog.h"

#include <algorithm>
#include <limits>

// Never destroyed: start threads may still wait on the gate while the process exits, and
// destroying a condition variable with waiters blocks the exit for good.
Semaphore& Semaphore::shared() {
    static Semaphore* gate = new Semaphore(1);
    return *gate;
}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    // With one permit the first caller leaves 0 and passes; the second makes it -1 and queues.
    if (--count_ >= 0) return;
    uint64_t ticket = nextTicket_++;
    waiters_.push_back(ticket);
    woken_.wait(lock, [&] { return std::find(released_.begin(), released_.end(), ticket) != released_.end(); });
    released_.erase(std::find(released_.begin(), released_.end(), ticket));
}

void Semaphore::signal(int n) {
    if (n < 0) {
        NSLog("downloads: a negative signal of the start gate was refused");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        count_ += n;
        for (int i = 0; i < n && !waiters_.empty(); ++i) {
            released_.push_back(waiters_.front());
            waiters_.pop_front();
        }
    }
    // Everyone is woken because only the ticket's holder may go on; notify_one could pick another
    // waiter, which would just sleep again.
    woken_.notify_all();
}

int Semaphore::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

int downloadQueueWidth() {
    auto stored = CXDefaults::object(kMaxConcurrentDownloadCountKey);
    if (!stored || !stored->isInteger()) return 3;
    auto width = stored->integerValue();
    return width && *width >= 1 && *width <= std::numeric_limits<int>::max() ? int(*width) : 3;
}
