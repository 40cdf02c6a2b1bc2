#pragma once
// A media timeline driven by a master: a clock or another timebase. Its time is
//   anchorTime + rate × (masterTime − anchorMasterTime),
// so rate 0 freezes it and setting the time re-anchors it. A timebase slaved to another follows
// every rate and time change of its master. Thread-safe; change listeners are called on the
// changing thread, outside the timebase's lock, and must not block.

#include "Platform/AVFoundation/CMClock.h"
#include "Platform/CoreMedia/CMTime.h"
#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CMTimebase : public std::enable_shared_from_this<CMTimebase> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // Fails without a clock. A new timebase is at time 0 with rate 0.
    static Result<std::shared_ptr<CMTimebase>> createWithMasterClock(std::shared_ptr<CMClock> clock);
    // Fails without a master.
    static Result<std::shared_ptr<CMTimebase>> createWithMasterTimebase(std::shared_ptr<CMTimebase> master);
    explicit CMTimebase(PrivateKey) {}
    ~CMTimebase();
    CMTimebase(const CMTimebase&) = delete;
    CMTimebase& operator=(const CMTimebase&) = delete;

    CMTime time() const;
    double seconds() const;
    double rate() const;
    // The rate against the root clock: this rate times every master's rate.
    double effectiveRate() const;
    // The clock at the root of the master chain.
    std::shared_ptr<CMClock> rootClock() const;

    void setTime(CMTime time);
    void setRate(double rate);
    // Rate and time together: the timeline reads `time` when the master reads `masterTime`.
    void setRateAndAnchorTime(double rate, CMTime time, double masterTime);

    // The master's current time, and this timeline's time at a given master time.
    double masterSeconds() const;
    double seconds(double atMasterSeconds) const;

    // A new master keeps this timeline's current time. Fails for a missing master or one
    // that would make a cycle.
    Status setMasterTimebase(std::shared_ptr<CMTimebase> master);
    Status setMasterClock(std::shared_ptr<CMClock> clock);
    std::shared_ptr<CMTimebase> masterTimebase() const;

    // Told after every change of rate, time or master, here or up the master chain.
    uint64_t addChangeListener(std::function<void()> listener);
    void removeChangeListener(uint64_t token);

private:
    void notify();
    void attachToMaster(const std::shared_ptr<CMTimebase>& master);

    mutable std::mutex mutex_;
    std::shared_ptr<CMClock> masterClock_;
    std::shared_ptr<CMTimebase> masterTimebase_;
    uint64_t masterListener_ = 0;
    double anchorTime_ = 0;
    double anchorMaster_ = 0;
    double rate_ = 0;

    struct Listeners;
    std::shared_ptr<Listeners> listeners_;
};

// Nanosecond media time of a number of seconds.
CMTime CMTimeMakeWithSeconds(double seconds);
