#pragma once
// The app's view of the network: the kind of interface the current path uses, whether the
// network was reachable once since launch, and telling the rest of the app.
//
// Path updates arrive on the monitor's queue (the global background queue); handlePathUpdate,
// the notifications and the cellular download guard run there, so observers move to the main
// queue themselves. storedStatusType is written only there and may be read from any thread.
// Each notice is posted once per real change: a repeated path posts nothing and the
// first-network steps run once per process.

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Network/NWPathMonitor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

enum class NetworkStatusType { wifi, cellular, wiredEthernet, loopback, other, offline };
std::string rawName(NetworkStatusType type);

inline constexpr const char* kNotificationNetworkChanged = "kNotificationNetworkChanged";
inline constexpr const char* kNotificationNetworkFirstAvaliable = "kNotificationNetworkFirstAvaliable";

class NetworkInfoDetector {
public:
    // What the detector asks of other subsystems.
    struct Services {
        // The remote configuration is fetched again on the first reachable path.
        std::function<void()> fetchRemoteConfig;
        // A pass of the app's host resolver (its image test included unless skipped); the
        // completion gets true when every host was resolved. Started on the resolve queue.
        std::function<void(bool skipSpeedTest, std::function<void(bool)> completion)> resolverDomains;
        // The sync engine's network flag, set on every update.
        std::function<void(bool available)> setSyncNetworkAvailable;
        // The sync engine's first-network follow-up, sent to the main queue once.
        std::function<void()> syncFirstNetworkFollowUp;
        // Stops the running downloads when the path turned cellular and cellular data is not
        // allowed for downloads.
        std::function<void()> suspendDownloadsForCellular;
        std::shared_ptr<NotificationCenter> notificationCenter;
        // Where path updates run and host resolutions start; empty: the global background queue
        // and the global queue. Tests give serial queues of their own, which they can drain.
        std::shared_ptr<DispatchQueue> updateQueue;
        std::shared_ptr<DispatchQueue> resolveQueue;
    };

    // Over the kernel's path monitor; its services are the launch's (setServices), none before.
    static NetworkInfoDetector& shared();

    NetworkInfoDetector(Services services, std::shared_ptr<NWPathMonitor> monitor);
    ~NetworkInfoDetector();

    const std::shared_ptr<NWPathMonitor>& pathMonitor() const { return pathMonitor_; }
    // The launch gives the app's services (App/Launch) before it starts monitoring: they are
    // read on the update queue without a lock.
    void setServices(Services services);
    // The launch's step: updates go to handlePathUpdate on the global background queue.
    void startMonitoring();

    void handlePathUpdate(const NWPath& path);

    bool isNetworkFirstAvaliable() const { return isNetworkFirstAvaliable_.load(); }
    // Setting true for the first time runs the first-network steps; later sets change nothing.
    void setNetworkFirstAvaliable(bool value);
    NetworkStatusType storedStatusType() const { return storedStatusType_.load(); }

private:
    void cellularDownloadGuard();

    Services services_;
    std::shared_ptr<NWPathMonitor> pathMonitor_;
    std::atomic<bool> isNetworkFirstAvaliable_{false};
    std::atomic<NetworkStatusType> storedStatusType_{NetworkStatusType::offline};
};

inline constexpr const char* kAllowsCellularAccessKey = "allowsCellularAccess";
