/*
 * Keeps the process-wide clock in a mutex-guarded registry, next to the observers that are called
 * after the clock is swapped or a manual clock is moved. Time is read through Clock::current(),
 * which installs the system clock the first time if nothing else was set. A change is made under a
 * lock, and notification starts only after the registry's or the manual clock's own mutex is
 * released, so an observer can read the time. Scoped manual clocks sit in a list, and their links
 * to earlier clocks are rejoined when one ends out of order.
 */
#include "Platform/Dispatch/Clock.h"

#include "Platform/Dispatch/Internal/NoDestructor.h"

#include <algorithm>
#include <map>
#include <vector>
#include <time.h>

namespace {

struct ClockRegistry {
    std::mutex mutex;
    std::shared_ptr<Clock> current;
    std::map<uint64_t, std::function<void()>> observers;
    uint64_t nextToken = 1;
};

ClockRegistry& registry() {
    static NoDestructor<ClockRegistry> instance;
    return *instance;
}

} // namespace

std::shared_ptr<Clock> Clock::current() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.current) r.current = SystemClock::shared();
    return r.current;
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.current = clock ? std::move(clock) : SystemClock::shared();
    }
    notifyChanged();
}

double Clock::currentTime() {
    return current()->now();
}

uint64_t Clock::addChangeObserver(std::function<void()> observer) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    uint64_t token = r.nextToken++;
    r.observers.emplace(token, std::move(observer));
    return token;
}

void Clock::removeChangeObserver(uint64_t token) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.observers.erase(token);
}

void Clock::notifyChanged() {
    // Copied under the mutex and called after it is released: an observer that reads the current
    // clock, or adds or removes an observer, would otherwise lock the same non-recursive mutex
    // twice. An observer removed after the copy was taken can still be called from it.
    std::vector<std::function<void()>> observers;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (auto& [token, observer] : r.observers)
            observers.push_back(observer);
    }
    for (auto& observer : observers)
        observer();
}

double SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::shared_ptr<SystemClock> SystemClock::shared() {
    static NoDestructor<std::shared_ptr<SystemClock>> instance(std::make_shared<SystemClock>());
    return *instance;
}

ManualClock::ManualClock(double start) : time_(start) {}

double ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return time_;
}

void ManualClock::advance(double seconds) {
    {
        std::lock_guard lock(mutex_);
        time_ += seconds;
    }
    notifyChanged();
}

void ManualClock::set(double time) {
    {
        std::lock_guard lock(mutex_);
        time_ = time;
    }
    notifyChanged();
}

namespace {

// The scopes alive, oldest first: one may end before a later one (a test making its next
// host before the last is gone), and each must still hand back the clock before it.
struct ScopeList {
    std::mutex mutex;
    std::vector<ScopedManualClock*> scopes;
};

ScopeList& scopeList() {
    static NoDestructor<ScopeList> instance;
    return *instance;
}

} // namespace

ScopedManualClock::ScopedManualClock(double start) : clock_(std::make_shared<ManualClock>(start)) {
    auto& list = scopeList();
    std::lock_guard lock(list.mutex);
    // Read and replaced under the list's mutex, so the list order matches the order in which the
    // scopes took over the clock.
    previous_ = Clock::current();
    list.scopes.push_back(this);
    Clock::setCurrent(clock_);
}

ScopedManualClock::~ScopedManualClock() {
    auto& list = scopeList();
    std::lock_guard lock(list.mutex);
    auto it = std::find(list.scopes.begin(), list.scopes.end(), this);
    if (it == list.scopes.end()) return;
    // With A opened before B, ending A first gives B the clock from before A and leaves B's clock
    // current; ending B then installs that earlier clock.
    if (std::next(it) == list.scopes.end()) Clock::setCurrent(previous_);
    else (*std::next(it))->previous_ = previous_; // the next scope had this one's clock before it
    list.scopes.erase(it);
}
