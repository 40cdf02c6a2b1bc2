/*
 * Computes a media timeline from an anchor, which pairs a time here with the master's time at the
 * same instant, and a rate. Readings are worked out on demand, so a slaved timebase asks up the
 * chain until a clock answers. The setters that keep or set a current time read the master first,
 * replace the anchor under the lock, and notify after releasing it. Changes travel down the chain
 * through a listener that each slave registers on its master.
 */
#include "Platform/AVFoundation/CMTimebase.h"

#include "Platform/AVFoundation/AVFoundationError.h"

#include <cmath>
#include <map>
#include <vector>

// Held through a shared pointer apart from the timebase, so a callback registered on a master can
// refer to it weakly and outlive the slave.
struct CMTimebase::Listeners {
    std::mutex mutex;
    uint64_t next = 1;
    std::map<uint64_t, std::function<void()>> entries;
};

// Rounds to the nearest nanosecond: 1.5 s becomes 1500000000 over a timescale of 1000000000.
CMTime CMTimeMakeWithSeconds(double seconds) {
    return CMTime::make(static_cast<int64_t>(std::llround(seconds * 1e9)), 1000000000);
}

Result<std::shared_ptr<CMTimebase>> CMTimebase::createWithMasterClock(std::shared_ptr<CMClock> clock) {
    if (!clock) return avError(AVError::invalidArgument, "A timebase needs a master clock");
    auto timebase = std::make_shared<CMTimebase>(PrivateKey());
    timebase->listeners_ = std::make_shared<Listeners>();
    timebase->masterClock_ = std::move(clock);
    // Anchoring time 0 at the clock's present reading keeps a later start from counting the time
    // that passed before creation.
    timebase->anchorMaster_ = timebase->masterClock_->seconds();
    return timebase;
}

Result<std::shared_ptr<CMTimebase>> CMTimebase::createWithMasterTimebase(std::shared_ptr<CMTimebase> master) {
    if (!master) return avError(AVError::invalidArgument, "A timebase needs a master timebase");
    auto timebase = std::make_shared<CMTimebase>(PrivateKey());
    timebase->listeners_ = std::make_shared<Listeners>();
    timebase->masterTimebase_ = master;
    timebase->anchorMaster_ = master->seconds();
    timebase->attachToMaster(master);
    return timebase;
}

CMTimebase::~CMTimebase() {
    // Without this the forwarding entry would stay in the master's list, doing nothing, for as
    // long as the master lives.
    if (masterTimebase_) masterTimebase_->removeChangeListener(masterListener_);
}

void CMTimebase::attachToMaster(const std::shared_ptr<CMTimebase>& master) {
    std::weak_ptr<Listeners> weakListeners = listeners_;
    // Forward the master's changes to our own listeners without holding this timebase alive.
    masterListener_ = master->addChangeListener([weakListeners] {
        auto listeners = weakListeners.lock();
        if (!listeners) return;
        std::vector<std::function<void()>> copy;
        {
            std::lock_guard lock(listeners->mutex);
            for (auto& [token, fn] : listeners->entries)
                copy.push_back(fn);
        }
        for (auto& fn : copy)
            fn();
    });
}

// A timebase has either a master clock or a master timebase. The pointers are copied under the
// lock, so the chosen master stays alive while it is read, even if another thread replaces it.
double CMTimebase::masterSeconds() const {
    std::shared_ptr<CMClock> clock;
    std::shared_ptr<CMTimebase> master;
    {
        std::lock_guard lock(mutex_);
        clock = masterClock_;
        master = masterTimebase_;
    }
    return master ? master->seconds() : clock->seconds();
}

double CMTimebase::seconds(double atMasterSeconds) const {
    std::lock_guard lock(mutex_);
    // With anchor time 10 at master time 100 and rate 2, master time 103 gives 10 + 2 × 3 = 16.
    return anchorTime_ + rate_ * (atMasterSeconds - anchorMaster_);
}

double CMTimebase::seconds() const {
    // The master is read outside our lock: locks are only ever taken from a slave to its master.
    return seconds(masterSeconds());
}

CMTime CMTimebase::time() const {
    return CMTimeMakeWithSeconds(seconds());
}

double CMTimebase::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

// Multiplies rates up the chain: rate 0.5 under a master running at 2 gives 1, and a paused master
// gives 0 whatever the rate here.
double CMTimebase::effectiveRate() const {
    std::shared_ptr<CMTimebase> master;
    double rate;
    {
        std::lock_guard lock(mutex_);
        master = masterTimebase_;
        rate = rate_;
    }
    return master ? rate * master->effectiveRate() : rate;
}

std::shared_ptr<CMClock> CMTimebase::rootClock() const {
    std::shared_ptr<CMTimebase> master;
    {
        std::lock_guard lock(mutex_);
        if (masterClock_) return masterClock_;
        master = masterTimebase_;
    }
    return master->rootClock();
}

std::shared_ptr<CMTimebase> CMTimebase::masterTimebase() const {
    std::lock_guard lock(mutex_);
    return masterTimebase_;
}

void CMTimebase::setTime(CMTime time) {
    // Read before locking, because masterSeconds() takes the same non-recursive mutex.
    double master = masterSeconds();
    {
        std::lock_guard lock(mutex_);
        anchorTime_ = time.seconds();
        anchorMaster_ = master;
    }
    notify();
}

void CMTimebase::setRate(double rate) {
    double master = masterSeconds();
    {
        std::lock_guard lock(mutex_);
        // Moves the anchor to now at the old rate before the new one applies, otherwise the new
        // rate would also count for time already passed. From anchor 10 at master 100 with rate 1,
        // a change to rate 2 at master 104 re-anchors to 14 at 104; master 105 then reads 16.
        anchorTime_ = anchorTime_ + rate_ * (master - anchorMaster_);
        anchorMaster_ = master;
        rate_ = rate;
    }
    notify();
}

// Takes the master time from the caller, so the anchor may lie before or after the present moment;
// the old timeline position is discarded.
void CMTimebase::setRateAndAnchorTime(double rate, CMTime time, double masterTime) {
    {
        std::lock_guard lock(mutex_);
        anchorTime_ = time.seconds();
        anchorMaster_ = masterTime;
        rate_ = rate;
    }
    notify();
}

Status CMTimebase::setMasterTimebase(std::shared_ptr<CMTimebase> master) {
    if (!master) return avError(AVError::invalidArgument, "A timebase needs a master timebase");
    // Walks up from the proposed master, which also catches passing this timebase itself. A cycle
    // would make seconds() recurse without end. Nothing has been changed when this fails.
    for (auto t = master; t; t = t->masterTimebase())
        if (t.get() == this)
            return avError(AVError::timebaseCycle, "The master timebase would follow this one");
    // Both readings come before the swap, since seconds() needs the lock. A timeline at 8 joining
    // a master at 30 is anchored as 8 at 30 and keeps its own rate.
    double now = seconds();
    double masterNow = master->seconds();
    std::shared_ptr<CMTimebase> old;
    uint64_t oldListener;
    {
        std::lock_guard lock(mutex_);
        old = std::move(masterTimebase_);
        oldListener = masterListener_;
        masterClock_.reset();
        masterTimebase_ = master;
        anchorTime_ = now;
        anchorMaster_ = masterNow;
    }
    // The old master must stop forwarding its changes here; its token was saved before
    // attachToMaster() replaces it.
    if (old) old->removeChangeListener(oldListener);
    attachToMaster(master);
    notify();
    return std::nullopt;
}

Status CMTimebase::setMasterClock(std::shared_ptr<CMClock> clock) {
    if (!clock) return avError(AVError::invalidArgument, "A timebase needs a master clock");
    double now = seconds();
    double clockNow = clock->seconds();
    std::shared_ptr<CMTimebase> old;
    uint64_t oldListener;
    {
        std::lock_guard lock(mutex_);
        // Moving the pointer out leaves it null, which matters because masterSeconds() prefers a
        // master timebase over a clock.
        old = std::move(masterTimebase_);
        oldListener = masterListener_;
        masterClock_ = std::move(clock);
        anchorTime_ = now;
        anchorMaster_ = clockNow;
    }
    if (old) old->removeChangeListener(oldListener);
    notify();
    return std::nullopt;
}

uint64_t CMTimebase::addChangeListener(std::function<void()> listener) {
    std::lock_guard lock(listeners_->mutex);
    uint64_t token = listeners_->next++;
    listeners_->entries.emplace(token, std::move(listener));
    return token;
}

void CMTimebase::removeChangeListener(uint64_t token) {
    std::lock_guard lock(listeners_->mutex);
    listeners_->entries.erase(token);
}

// Calls copies of the listeners with the list unlocked, so a listener can add or remove entries
// without deadlock. One removed after the copy was made can still be called once.
void CMTimebase::notify() {
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(listeners_->mutex);
        for (auto& [token, fn] : listeners_->entries)
            copy.push_back(fn);
    }
    for (auto& fn : copy)
        fn();
}
