#pragma once
// The request-rate limiters of the Aliyun and Baidu drives' open APIs, over PermitLimiter.
//
// Aliyun: 13 "others" permits refilled every tick, 80 "listFile" and 20 "getDownloadUrl"
// permits every 10th tick (nothing draws on the last). One limiter per user id, shared by every
// provider of that id, kept for the process in a registry guarded by a lock. Baidu: one
// "fileMove" permit a tick, one limiter for the process.
//
// afterPermit() is what a provider calls before a limited request: the request goes out when
// the permit comes or 30 s have passed on the shared clock, whichever is first, and no thread
// waits meanwhile. waitForPermit() is the blocking form; it must not run on the main queue or a
// session's delegate queue.

#include "Platform/Dispatch/PermitLimiter.h"

#include <functional>
#include <memory>
#include <string>

enum class AliYunQPSType { listFile, getDownloadUrl, others };
enum class BaiduDriveQPSType { fileMove };

class DispatchQueue;

class AliYunQPSFactory {
public:
    static constexpr const char* globalKey = "AliyunDriveFileProviderGlobal";
    // The limiter of a user id (none: the global key), made on first use.
    static std::shared_ptr<AliYunQPSFactory> forUser(const std::string& userId);

    void consume(AliYunQPSType type, std::function<void()> resume);
    int64_t signal(AliYunQPSType type) const;
    std::size_t waiting(AliYunQPSType type) const;
    int64_t pastedSeconds() const;
    const std::shared_ptr<PermitLimiter>& limiter() const { return limiter_; }

    AliYunQPSFactory();

private:
    std::shared_ptr<PermitLimiter> limiter_;
};

class BaiduDriveQPSFactory {
public:
    static BaiduDriveQPSFactory& shared();
    void consume(BaiduDriveQPSType type, std::function<void()> resume);
    int64_t signal(BaiduDriveQPSType type) const;
    std::size_t waiting(BaiduDriveQPSType type) const;
    int64_t pastedSeconds() const;
    const std::shared_ptr<PermitLimiter>& limiter() const { return limiter_; }

    BaiduDriveQPSFactory();

private:
    std::shared_ptr<PermitLimiter> limiter_;
};

// Blocks until `consume` hands a permit or 30 s pass on the shared clock; true when the permit came.
bool waitForPermit(const std::function<void(std::function<void()>)>& consume);

// Runs `then` once: at once on the calling thread when `consume` hands a permit before it
// returns, else on `queue` when a refill hands one or 30 s after the call on the shared clock,
// whichever comes first. `then` must not block: it may run on the main queue. A permit that comes later is spent unused, as the
// limiter cannot take back a parked caller.
void afterPermit(const std::function<void(std::function<void()>)>& consume, std::shared_ptr<DispatchQueue> queue,
                 std::function<void()> then);
