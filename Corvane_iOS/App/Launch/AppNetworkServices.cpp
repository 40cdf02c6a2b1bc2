/*
 * Builds the set of callbacks through which the network detector reaches the configuration, the
 * resolver, the sync engine and the downloads. The callbacks look up their shared objects when
 * they run, so building the set itself touches only the notification center.
 */
#include "Corvane_iOS/App/Launch/AppNetworkServices.h"

#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Model/ServerConfigManager.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncStartUpFlow.h"
#include "Platform/Dispatch/DispatchQueue.h"

NetworkInfoDetector::Services appNetworkServices() {
    NetworkInfoDetector::Services services;
    // The launch fetches the configuration too: once it arrived, the first network path
    // does not fetch it again.
    services.fetchRemoteConfig = [] {
        auto& manager = ServerConfigManager::shared();
        if (!manager.hasFetched()) manager.fetchConfig([](Result<ServerConfigure>) {});
    };
    services.resolverDomains = [](bool skipSpeedTest, std::function<void(bool)> completion) {
        DNSResolver::shared().resolverDomains(skipSpeedTest, std::move(completion));
    };
    services.setSyncNetworkAvailable = [](bool available) {
        SyncEngine::shared().isNetworkAvaliable = available;
    };
    // Queued rather than called directly: even on the main thread, the detector's callback returns
    // before the flow starts.
    services.syncFirstNetworkFollowUp = [] { DispatchQueue::main()->async([] { SyncStartUpFlow::start(); }); };
    services.suspendDownloadsForCellular = [] { CXDataTaskManager::shared()->pauseAllTasks(); };
    services.notificationCenter = NotificationCenter::defaultCenter();
    return services;
}
