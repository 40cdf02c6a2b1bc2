#pragma once
// Finds SMB servers on the local network over Bonjour for the form that adds a share: browses
// "_smb._tcp." in "local.", resolves each find (10 s each) and tells its one delegate. A search
// ends by itself after the first batch of finds; resolves still running go on and still
// report. Callbacks come on the main run loop; main thread only.

#include "Platform/Foundation/NetServiceBrowser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class NetworkDetector;

class NetworkDetectorDelegate {
public:
    virtual ~NetworkDetectorDelegate() = default;
    virtual void networkDetectorWillSearch(NetworkDetector& detector) = 0;
    virtual void networkDetectorDidNotSearch(NetworkDetector& detector, const std::map<std::string, int>& error) = 0;
    virtual void networkDetectorDidResolve(NetworkDetector& detector, const std::shared_ptr<NetService>& service) = 0;
    virtual void networkDetectorDidStopSearch(NetworkDetector& detector,
                                              const std::vector<std::shared_ptr<NetService>>& services) = 0;
};

class NetworkDetector : public NetServiceBrowserDelegate,
                        public NetServiceDelegate,
                        public std::enable_shared_from_this<NetworkDetector> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // The process-wide detector, made on first use, over the machine's service discovery.
    static const std::shared_ptr<NetworkDetector>& shared();
    static std::shared_ptr<NetworkDetector> make(std::shared_ptr<ServiceDiscovery> discovery = nullptr);
    NetworkDetector(PrivateKey, std::shared_ptr<ServiceDiscovery> discovery);

    std::shared_ptr<NetServiceBrowser> browser;
    // Resolved so far, in order of resolution.
    std::vector<std::shared_ptr<NetService>> services;
    // Every find, in order of finding; holds each while it resolves.
    std::vector<std::shared_ptr<NetService>> templateServices;
    // From the browser's will-search until it stops or fails. The caller looks at it.
    bool running = false;
    std::weak_ptr<NetworkDetectorDelegate> delegate;
    std::string localDomain = "local.";

    void startSearch();
    void stopSearch();

    void netServiceBrowserWillSearch(NetServiceBrowser& browser) override;
    void netServiceBrowserDidFindService(NetServiceBrowser& browser, const std::shared_ptr<NetService>& service,
                                         bool moreComing) override;
    void netServiceBrowserDidNotSearch(NetServiceBrowser& browser, const std::map<std::string, int>& error) override;
    void netServiceBrowserDidStopSearch(NetServiceBrowser& browser) override;
    void netServiceDidResolveAddress(NetService& service) override;
};
