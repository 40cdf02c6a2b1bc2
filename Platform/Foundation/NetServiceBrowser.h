#pragma once
// Searches for Bonjour services of one type in one domain. Callbacks reach the delegate on the
// main run loop: will-search once the daemon searches, or did-not-search when it cannot; the
// finds, each saying whether more of its batch follow; did-stop after stop(). Without a
// running daemon the search does not start. Main thread only.

#include "Platform/Foundation/NetService.h"

#include <map>
#include <memory>
#include <string>

class NetServiceBrowser;

class NetServiceBrowserDelegate {
public:
    virtual ~NetServiceBrowserDelegate() = default;
    virtual void netServiceBrowserWillSearch(NetServiceBrowser&) {}
    virtual void netServiceBrowserDidNotSearch(NetServiceBrowser&, const std::map<std::string, int>&) {}
    virtual void netServiceBrowserDidFindService(NetServiceBrowser&, const std::shared_ptr<NetService>&,
                                                 bool moreComing) {}
    virtual void netServiceBrowserDidRemoveService(NetServiceBrowser&, const std::shared_ptr<NetService>&,
                                                   bool moreComing) {}
    virtual void netServiceBrowserDidStopSearch(NetServiceBrowser&) {}
};

class NetServiceBrowser : public std::enable_shared_from_this<NetServiceBrowser> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static std::shared_ptr<NetServiceBrowser> make(std::shared_ptr<ServiceDiscovery> discovery = nullptr);
    NetServiceBrowser(PrivateKey, std::shared_ptr<ServiceDiscovery> discovery);

    std::weak_ptr<NetServiceBrowserDelegate> delegate;

    // A search while one runs is refused (did-not-search, activity in progress).
    void searchForServices(const std::string& type, const std::string& domain);
    void stop();
    bool isSearching() const { return request_ != nullptr; }

private:
    void post(std::function<void(NetServiceBrowser&, NetServiceBrowserDelegate&)> call);

    std::shared_ptr<ServiceDiscovery> discovery_;
    std::unique_ptr<ServiceDiscovery::Request> request_;
    uint64_t generation_ = 0;
};
