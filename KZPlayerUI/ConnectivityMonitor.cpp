/*
 * Turns network path updates and a repeated reading of a byte counter into published values.
 * make() builds the object first and starts it second, because start() takes weak pointers from
 * the owning shared_ptr. Each speed tick samples and then schedules the next one, so samples do
 * not overlap, and stop() breaks that chain under the timer mutex.
 */
#include "KZPlayerUI/ConnectivityMonitor.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Network/NWPathMonitor.h"
#include "Platform/Network/NetworkInterfaceCounters.h"

#include <limits>

std::shared_ptr<ConnectivityMonitor> ConnectivityMonitor::shared() {
    static const std::shared_ptr<ConnectivityMonitor> monitor = make(NWPathMonitor::make());
    return monitor;
}

std::shared_ptr<ConnectivityMonitor> ConnectivityMonitor::make(std::shared_ptr<NWPathMonitor> pathMonitor,
                                                               ReceivedBytes receivedBytes) {
    if (!receivedBytes) receivedBytes = [] { return NetworkInterfaceCounters::totalReceivedBytes(); };
    // Plain `new`, since make_shared cannot reach the private constructor. Calling start() from
    // the constructor would yield empty weak pointers, and no callback could ever lock them.
    std::shared_ptr<ConnectivityMonitor> monitor(
        new ConnectivityMonitor(std::move(pathMonitor), std::move(receivedBytes)));
    monitor->start();
    return monitor;
}

ConnectivityMonitor::ConnectivityMonitor(std::shared_ptr<NWPathMonitor> pathMonitor,
                                         ReceivedBytes receivedBytes)
    : monitor_(std::move(pathMonitor)), receivedBytes_(std::move(receivedBytes)),
      queue_(DispatchQueue::make("ConnectivityMonitorQueue")),
      speedQueue_(DispatchQueue::make("ConnectivityMonitorSpeed")) {
    publishes(networkSpeed, isConnectedViaWiFi, isConnectedViaCellular, isOffline);
}

ConnectivityMonitor::~ConnectivityMonitor() {
    stop();
}

void ConnectivityMonitor::start() {
    std::weak_ptr<ConnectivityMonitor> weak = weak_from_this();
    monitor_->setPathUpdateHandler([weak](const NWPath& path) {
        // The path is captured by value because the block runs after the handler has returned.
        DispatchQueue::main()->async([weak, path] {
            if (auto self = weak.lock()) self->handlePathUpdate(path);
        });
    });
    monitor_->start(queue_);
    scheduleSample();
}

void ConnectivityMonitor::stop() {
    {
        // Flag and cancel share one lock: a tick already running finds stopped_ set when it
        // reaches scheduleSample() and queues nothing more. The destructor may call this a second
        // time, with timer_ already null.
        std::lock_guard lock(timerMutex_);
        stopped_ = true;
        if (timer_) timer_->cancel();
        timer_.reset();
    }
    monitor_->cancel();
}

void ConnectivityMonitor::handlePathUpdate(const NWPath& path) {
    // A satisfied path over neither Wi-Fi nor cellular leaves both interface flags false while
    // isOffline is false too.
    if (path.status == NWPath::Status::satisfied) {
        isOffline.set(false);
        isConnectedViaWiFi.set(path.usesInterfaceType(NWInterface::InterfaceType::wifi));
        isConnectedViaCellular.set(path.usesInterfaceType(NWInterface::InterfaceType::cellular));
    } else {
        isOffline.set(true);
        isConnectedViaWiFi.set(false);
        isConnectedViaCellular.set(false);
    }
}

void ConnectivityMonitor::scheduleSample() {
    std::weak_ptr<ConnectivityMonitor> weak = weak_from_this();
    std::lock_guard lock(timerMutex_);
    if (stopped_) return;
    timer_ = speedQueue_->asyncAfter(1.0, [weak] {
        if (auto self = weak.lock()) {
            self->sampleNetworkSpeed();
            self->scheduleSample();
        }
    });
}

void ConnectivityMonitor::sampleNetworkSpeed() {
    uint64_t total = receivedBytes_();
    // The first reading is just a baseline. After that the difference counts as a rate without
    // division, because ticks are about one second apart: 5,000,000 then 5,250,000 bytes gives
    // 250,000, or 250 KB. Another tick interval would need a division here.
    if (lastTotalReceivedBytes_ != 0) {
        // A counter that went back (an interface went away) gives no negative rate.
        uint64_t delta = total >= lastTotalReceivedBytes_ ? total - lastTotalReceivedBytes_ : 0;
        ByteCountFormatter formatter;
        formatter.allowedUnits = ByteCountFormatter::useKB | ByteCountFormatter::useMB;
        formatter.countStyle = ByteCountFormatter::CountStyle::decimal;
        formatter.includesUnit = true;
        // Clamped before the cast, so a huge unsigned difference cannot turn negative.
        auto bytes = static_cast<int64_t>(std::min<uint64_t>(delta, std::numeric_limits<int64_t>::max()));
        std::string text = formatter.string(bytes) + "/s";
        std::weak_ptr<ConnectivityMonitor> weak = weak_from_this();
        DispatchQueue::main()->async([weak, text] {
            if (auto self = weak.lock()) self->networkSpeed.set(text);
        });
    }
    lastTotalReceivedBytes_ = total;
}
