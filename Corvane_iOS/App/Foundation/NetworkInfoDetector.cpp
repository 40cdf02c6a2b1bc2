/*
 * Turns path updates into one stored network kind and passes each change on to the services and
 * observers. An update first handles the first reachable path, then picks the interface, starts
 * host resolution if the kind differs, stores it and applies the cellular guard. The sync flag
 * follows, and the change notification comes last, so its observers already read the new kind.
 * Services are optional callbacks, tested before use; the notification centre is filled in when
 * none is given.
 */
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <iostream>
#include <optional>

std::string rawName(NetworkStatusType type) {
    switch (type) {
    case NetworkStatusType::wifi:
        return "wifi";
    case NetworkStatusType::cellular:
        return "cellular";
    case NetworkStatusType::wiredEthernet:
        return "wiredEthernet";
    case NetworkStatusType::loopback:
        return "loopback";
    case NetworkStatusType::other:
        return "other";
    case NetworkStatusType::offline:
        return "offline";
    }
    return "offline";
}

NetworkInfoDetector& NetworkInfoDetector::shared() {
    static NetworkInfoDetector detector(Services{}, NWPathMonitor::make());
    return detector;
}

NetworkInfoDetector::NetworkInfoDetector(Services services, std::shared_ptr<NWPathMonitor> monitor)
    : services_(std::move(services)), pathMonitor_(std::move(monitor)) {
    if (!services_.notificationCenter) services_.notificationCenter = NotificationCenter::defaultCenter();
}

// Replaces the whole set: a callback left empty here is gone even if it was given before. The
// default centre is put back because the posts below use the pointer without a test.
void NetworkInfoDetector::setServices(Services services) {
    services_ = std::move(services);
    if (!services_.notificationCenter) services_.notificationCenter = NotificationCenter::defaultCenter();
}

NetworkInfoDetector::~NetworkInfoDetector() {
    // The update handler holds a bare this, so the monitor is cancelled before the members go
    // away.
    if (pathMonitor_) pathMonitor_->cancel();
}

void NetworkInfoDetector::startMonitoring() {
    // Set before start, so that the first path already finds a handler.
    pathMonitor_->setPathUpdateHandler([this](const NWPath& path) { handlePathUpdate(path); });
    pathMonitor_->start(services_.updateQueue ? services_.updateQueue
                                              : DispatchQueue::global(DispatchQoS::background));
}

void NetworkInfoDetector::setNetworkFirstAvaliable(bool value) {
    // exchange reads and sets in one step: of two threads setting true at once, only one sees
    // false and runs the steps below. Setting false just clears the flag.
    bool was = isNetworkFirstAvaliable_.exchange(value);
    if (!value || was) return;
    if (services_.fetchRemoteConfig) services_.fetchRemoteConfig();
    services_.notificationCenter->post(kNotificationNetworkFirstAvaliable);
    if (auto followUp = services_.syncFirstNetworkFollowUp) DispatchQueue::main()->async(followUp);
}

void NetworkInfoDetector::handlePathUpdate(const NWPath& path) {
    NetworkStatusType old = storedStatusType();
    if (path.status == NWPath::Status::satisfied) {
        if (!isNetworkFirstAvaliable()) setNetworkFirstAvaliable(true);
        using Interface = NWInterface::InterfaceType;
        std::optional<NetworkStatusType> kind;
        // The order is the priority when a path uses several interfaces: with both wifi and
        // cellular, wifi is stored.
        const std::pair<Interface, NetworkStatusType> order[] = {
            {Interface::wifi, NetworkStatusType::wifi},
            {Interface::cellular, NetworkStatusType::cellular},
            {Interface::wiredEthernet, NetworkStatusType::wiredEthernet},
            {Interface::loopback, NetworkStatusType::loopback},
            {Interface::other, NetworkStatusType::other}};
        for (const auto& [interface, status] : order) {
            if (path.usesInterfaceType(interface)) {
                kind = status;
                break;
            }
        }
        // A satisfied path with none of these interfaces keeps the stored kind, so it posts no
        // change, yet sync is still told that the network is available.
        if (kind) {
            std::cout << "\"NWPathMonitor " << rawName(*kind) << "\"" << std::endl;
            // Compared before the store below, which would make both sides equal. Going from
            // offline to wifi resolves the hosts; a repeated wifi path does not.
            if (*kind != storedStatusType()) {
                if (auto resolve = services_.resolverDomains) {
                    auto queue = services_.resolveQueue ? services_.resolveQueue : DispatchQueue::global();
                    // The callback is captured as a copy, so the queued block needs neither the
                    // detector nor its services.
                    queue->async([resolve] {
                        resolve(false, [](bool resolved) {
                            CXLogger::info(std::string("[DNSResolver] resolverDomains ret is ") +
                                           (resolved ? "true" : "false"));
                        });
                    });
                }
            }
            storedStatusType_.store(*kind);
            cellularDownloadGuard();
        }
        if (services_.setSyncNetworkAvailable) services_.setSyncNetworkAvailable(true);
    } else {
        std::cout << "\"NWPathMonitor not connected\"" << std::endl;
        storedStatusType_.store(NetworkStatusType::offline);
        cellularDownloadGuard();
        if (services_.setSyncNetworkAvailable) services_.setSyncNetworkAvailable(false);
    }
    if (storedStatusType() != old) services_.notificationCenter->post(kNotificationNetworkChanged);
}

// Reads the stored kind, so callers store first. It runs on repeated cellular paths too, and the
// suspend callback must bear being called again.
void NetworkInfoDetector::cellularDownloadGuard() {
    if (storedStatusType() != NetworkStatusType::cellular) return;
    if (CXDefaults::boolForKey(kAllowsCellularAccessKey, false)) return;
    if (services_.suspendDownloadsForCellular) services_.suspendDownloadsForCellular();
}
