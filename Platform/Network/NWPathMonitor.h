#pragma once
// Watches the network path and calls its update handler on the queue given to start(): once
// with the current path, then on every change. Thread-safe.

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Network/NWPathSource.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class NWPathMonitor : public std::enable_shared_from_this<NWPathMonitor> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    using UpdateHandler = std::function<void(const NWPath& path)>;

    // Over all interfaces, from the kernel.
    static std::shared_ptr<NWPathMonitor> make();
    static std::shared_ptr<NWPathMonitor> make(std::shared_ptr<NWPathSource> source);
    NWPathMonitor(PrivateKey, std::shared_ptr<NWPathSource> source);
    ~NWPathMonitor();

    void setPathUpdateHandler(UpdateHandler handler);
    // Starting twice is ignored. A cancelled monitor cannot be started again.
    void start(std::shared_ptr<DispatchQueue> queue);
    void cancel();
    // The last path seen; unsatisfied before start.
    NWPath currentPath() const;

private:
    void received(const NWPath& path);
    void drain();

    mutable std::mutex mutex_;
    std::shared_ptr<NWPathSource> source_;
    std::shared_ptr<DispatchQueue> queue_;
    UpdateHandler handler_;
    NWPath current_;
    std::deque<NWPath> pending_;
    bool draining_ = false;
    bool started_ = false;
    bool cancelled_ = false;
};
