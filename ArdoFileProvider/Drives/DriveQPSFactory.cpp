#include "ArdoFileProvider/Drives/DriveQPSFactory.h"

#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/DispatchWorkItem.h"

#include <atomic>

#include <map>
#include <mutex>

namespace {

// Kinds in the order a tick refills them: "others" first, then the two of every 10th tick.
std::size_t aliyunIndex(AliYunQPSType type) {
    switch (type) {
    case AliYunQPSType::others:
        return 0;
    case AliYunQPSType::listFile:
        return 1;
    case AliYunQPSType::getDownloadUrl:
        return 2;
    }
    return 0;
}

} // namespace

AliYunQPSFactory::AliYunQPSFactory() : limiter_(PermitLimiter::make({{13, 1}, {80, 10}, {20, 10}})) {}

std::shared_ptr<AliYunQPSFactory> AliYunQPSFactory::forUser(const std::string& userId) {
    static std::mutex mutex;
    static auto* registry = new std::map<std::string, std::shared_ptr<AliYunQPSFactory>>();
    std::lock_guard lock(mutex);
    auto& entry = (*registry)[userId.empty() ? std::string(globalKey) : userId];
    if (!entry) entry = std::make_shared<AliYunQPSFactory>();
    return entry;
}

void AliYunQPSFactory::consume(AliYunQPSType type, std::function<void()> resume) {
    limiter_->consume(aliyunIndex(type), std::move(resume));
}
int64_t AliYunQPSFactory::signal(AliYunQPSType type) const {
    return limiter_->counter(aliyunIndex(type));
}
std::size_t AliYunQPSFactory::waiting(AliYunQPSType type) const {
    return limiter_->parked(aliyunIndex(type));
}
int64_t AliYunQPSFactory::pastedSeconds() const {
    return limiter_->ticks();
}

BaiduDriveQPSFactory::BaiduDriveQPSFactory() : limiter_(PermitLimiter::make({{1, 1}})) {}

BaiduDriveQPSFactory& BaiduDriveQPSFactory::shared() {
    static auto* factory = new BaiduDriveQPSFactory();
    return *factory;
}

void BaiduDriveQPSFactory::consume(BaiduDriveQPSType, std::function<void()> resume) {
    limiter_->consume(0, std::move(resume));
}
int64_t BaiduDriveQPSFactory::signal(BaiduDriveQPSType) const {
    return limiter_->counter(0);
}
std::size_t BaiduDriveQPSFactory::waiting(BaiduDriveQPSType) const {
    return limiter_->parked(0);
}
int64_t BaiduDriveQPSFactory::pastedSeconds() const {
    return limiter_->ticks();
}

bool waitForPermit(const std::function<void(std::function<void()>)>& consume) {
    auto permit = std::make_shared<DispatchSemaphore>(0);
    consume([permit] { permit->signal(); });
    return waitOnClock(*permit, 30);
}

void afterPermit(const std::function<void(std::function<void()>)>& consume, std::shared_ptr<DispatchQueue> queue,
                 std::function<void()> then) {
    struct Once {
        std::atomic<bool> done{false};
        std::shared_ptr<DispatchQueue> queue;
        std::function<void()> then;
        std::shared_ptr<DispatchWorkItem> deadline;
        std::mutex mutex; // guards the two below
        bool consuming = true;
        bool permitted = false;
    };
    auto once = std::make_shared<Once>();
    once->queue = std::move(queue);
    once->then = std::move(then);
    std::weak_ptr<Once> weak = once;
    once->deadline = once->queue->asyncAfter(30, [weak] {
        auto waiting = weak.lock();
        if (!waiting || waiting->done.exchange(true)) return;
        auto go = std::move(waiting->then);
        go();
    });
    // The permit's continuation holds the state; the deadline only looks at it.
    consume([once] {
        if (once->done.exchange(true)) return;
        once->deadline->cancel();
        {
            std::lock_guard lock(once->mutex);
            if (once->consuming) {
                once->permitted = true;
                return;
            }
        }
        once->queue->async(std::move(once->then));
    });
    // A permit that was left is used at once, on this thread: sending does not wait, and the
    // hop to the queue would only add latency to every request.
    {
        std::lock_guard lock(once->mutex);
        once->consuming = false;
        if (!once->permitted) return;
    }
    auto go = std::move(once->then);
    go();
}
