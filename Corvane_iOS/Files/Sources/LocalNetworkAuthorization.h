#pragma once
// The local-network probe that launch runs once: it browses for "_bonjour._tcp" and publishes a
// service of its own; the service publishing means access is granted, the browser waiting with
// an error means it is denied, and either way the completion hears it once. A browser that
// fails ends the probe too, as denied, so that a caller never waits for nothing. The probe keeps
// itself alive (through its browser's state handler) until it ends. Main thread only.

#include "Platform/Foundation/NetService.h"
#include "Platform/Network/NWBrowser.h"

#include <functional>
#include <memory>

class LocalNetworkAuthorization : public NetServiceDelegate,
                                  public std::enable_shared_from_this<LocalNetworkAuthorization> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static std::shared_ptr<LocalNetworkAuthorization> make(std::shared_ptr<ServiceDiscovery> discovery = nullptr);
    LocalNetworkAuthorization(PrivateKey, std::shared_ptr<ServiceDiscovery> discovery);

    std::shared_ptr<NWBrowser> browser;
    std::shared_ptr<NetService> netService;
    std::function<void(bool granted)> completion;

    // A second request replaces the browser, the service and the completion.
    void requestAuthorization(std::function<void(bool granted)> completion);

    void netServiceDidPublish(NetService& service) override;

private:
    void browserChanged(const NWBrowser::State& state);
    void end(bool granted);
    std::shared_ptr<ServiceDiscovery> discovery_;
};
