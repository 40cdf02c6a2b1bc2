#pragma once
// Base of the operations whose work ends after main() returns (the scraper's per-file work,
// the download task). A subclass starts its work in main() and calls finish() when it is done
// (also when it failed or was cancelled); until then it holds one place of its queue's width.
//
// The ready, executing and finished flags are guarded by lockQueue(): reads are synchronous
// blocks on it, writes synchronous barrier blocks. Each subclass overrides lockQueue() with one
// concurrent queue of its own, shared by all its instances. Will/did change notices are sent
// on the setting thread, outside the lock queue; the lock queue must never be the caller's.

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Operation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CXAsyncOperation : public Operation {
public:
    enum class Change { willChange, didChange };
    // Told with the key ("isReady", "isExecuting", "isFinished") before and after each write.
    using ChangeObserver = std::function<void(const std::string& key, Change change)>;

    CXAsyncOperation();

    // "com.lumora.asyncoperation", created once per process.
    virtual std::shared_ptr<DispatchQueue> lockQueue() const;
    // Makes a lock queue of the kind every subclass uses (concurrent, unspecified QoS).
    static std::shared_ptr<DispatchQueue> makeLockQueue(const std::string& label);

    bool isAsynchronous() const override { return true; }
    bool isReady() const override;
    bool isExecuting() const;
    bool isFinished() const;
    // Public: the download code ends a started operation from outside (executing false, then
    // finished true).
    void setReady(bool ready);
    void setExecuting(bool executing);
    void setFinished(bool finished);

    // Set when start() ran; never reset. Read without the lock queue.
    bool hasStarted() const { return hasStarted_.load(); }

    // A cancelled operation finishes here without running main().
    void start() final;
    // Executing false, then finished true. Overrides do their bookkeeping first, then call this.
    virtual void finish();

    uint64_t addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(uint64_t token);

private:
    void setFlag(bool& flag, bool value, const char* key);
    void notify(const char* key, Change change);

    std::atomic<bool> hasStarted_{false};
    bool isReady_ = true;
    bool isExecuting_ = false;
    bool isFinished_ = false;

    std::mutex observersMutex_;
    std::map<uint64_t, ChangeObserver> observers_;
    uint64_t nextToken_ = 1;
};
