#pragma once
// The player screen's network facts: online or not, Wi-Fi or cellular, and the download rate of
// the whole device as a short text ("250 KB/s"), refreshed every second. One shared instance
// serves the loading view, the status bar and the network symbol.
//
// Path updates arrive on the serial queue "ConnectivityMonitorQueue" and the speed ticks on a
// queue of their own; both hand their results to the main queue, the only writer of the
// published fields. The pending tick and the path handler hold the monitor weakly.

#include "Platform/Declarative/ObservableObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class DispatchQueue;
class DispatchWorkItem;
class NWPathMonitor;
struct NWPath;

class ConnectivityMonitor : public ObservableObject,
                            public std::enable_shared_from_this<ConnectivityMonitor> {
public:
    // Bytes received so far by the device.
    using ReceivedBytes = std::function<uint64_t()>;

    // The module's monitor, started on first use and kept for the process.
    static std::shared_ptr<ConnectivityMonitor> shared();
    // A monitor over `pathMonitor` and `receivedBytes` (the kernel's counters by default),
    // started at once.
    static std::shared_ptr<ConnectivityMonitor> make(std::shared_ptr<NWPathMonitor> pathMonitor,
                                                     ReceivedBytes receivedBytes = {});
    ~ConnectivityMonitor() override;

    Published<std::string> networkSpeed;
    Published<bool> isConnectedViaWiFi{false};
    Published<bool> isConnectedViaCellular{false};
    Published<bool> isOffline{false};

    // Ends the speed ticks and the path monitoring.
    void stop();

private:
    ConnectivityMonitor(std::shared_ptr<NWPathMonitor> pathMonitor, ReceivedBytes receivedBytes);
    void start();
    void handlePathUpdate(const NWPath& path);
    void scheduleSample();
    // One tick: the bytes received since the last one, published as a rate.
    void sampleNetworkSpeed();

    std::shared_ptr<NWPathMonitor> monitor_;
    ReceivedBytes receivedBytes_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<DispatchQueue> speedQueue_;
    std::mutex timerMutex_; // guards timer_ and stopped_
    std::shared_ptr<DispatchWorkItem> timer_;
    bool stopped_ = false;
    // Only the ticks touch it, and they run one at a time on the speed queue. 0: no sample yet.
    uint64_t lastTotalReceivedBytes_ = 0;
};
