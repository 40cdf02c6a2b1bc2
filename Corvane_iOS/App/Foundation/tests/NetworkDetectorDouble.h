#pragma once
// The network detector the app runs, over a path double, posting on the default centre: tests
// push paths (wifi, cellular, or none for offline) and see the app's reactions.

#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Network/NWPathMonitor.h"
#include "Platform/Network/NWPathSource.h"

#include <memory>
#include <optional>

struct NetworkDetectorDouble {
    std::shared_ptr<NWPathTestSource> source = std::make_shared<NWPathTestSource>();
    std::shared_ptr<DispatchQueue> updates = DispatchQueue::make("test.network");
    std::shared_ptr<NetworkInfoDetector> detector;
    NetworkDetectorDouble() {
        NetworkInfoDetector::Services services;
        services.fetchRemoteConfig = [] {};
        services.resolverDomains = [](bool, std::function<void(bool)> completion) { completion(true); };
        services.setSyncNetworkAvailable = [](bool) {};
        services.syncFirstNetworkFollowUp = [] {};
        services.suspendDownloadsForCellular = [] {};
        services.notificationCenter = NotificationCenter::defaultCenter();
        services.updateQueue = updates;
        services.resolveQueue = DispatchQueue::make("test.network.resolve");
        detector = std::make_shared<NetworkInfoDetector>(services, NWPathMonitor::make(source));
        detector->startMonitoring();
        push(NWInterface::InterfaceType::wifi);
    }
    ~NetworkDetectorDouble() {
        detector->pathMonitor()->cancel();
        updates->sync([] {});
    }
    // A path over one interface of this type; none is an unsatisfied path (offline).
    void push(std::optional<NWInterface::InterfaceType> type) {
        NWPath path;
        path.status = type ? NWPath::Status::satisfied : NWPath::Status::unsatisfied;
        if (type) path.availableInterfaces = {NWInterface{"if0", *type, 2}};
        source->push(path);
        updates->sync([] {});
    }
};
