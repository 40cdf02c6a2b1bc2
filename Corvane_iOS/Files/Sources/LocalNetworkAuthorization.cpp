#include "Corvane_iOS/Files/Sources/LocalNetworkAuthorization.h"

#include <iostream>

LocalNetworkAuthorization::LocalNetworkAuthorization(PrivateKey, std::shared_ptr<ServiceDiscovery> discovery)
    : discovery_(std::move(discovery)) {}

std::shared_ptr<LocalNetworkAuthorization> LocalNetworkAuthorization::make(std::shared_ptr<ServiceDiscovery> discovery) {
    return std::make_shared<LocalNetworkAuthorization>(PrivateKey{}, std::move(discovery));
}

void LocalNetworkAuthorization::requestAuthorization(std::function<void(bool granted)> done) {
    completion = std::move(done);
    NWBrowser::Parameters parameters;
    parameters.includePeerToPeer = true;
    browser = NWBrowser::make(NWBrowser::Descriptor::bonjour("_bonjour._tcp"), parameters, discovery_);
    // Held strongly: the probe outlives its caller's reference until it ends.
    browser->stateUpdateHandler = [self = shared_from_this()](const NWBrowser::State& state) {
        self->browserChanged(state);
    };
    netService = NetService::make("local.", "_lnp._tcp.", "LocalNetworkPrivacy", 1100, discovery_);
    netService->delegate = weak_from_this();
    browser->start(DispatchQueue::main());
    netService->publish();
}

void LocalNetworkAuthorization::end(bool granted) {
    if (browser) browser->cancel();
    browser.reset();
    if (netService) netService->stop();
    netService.reset();
    if (completion) completion(granted);
}

void LocalNetworkAuthorization::netServiceDidPublish(NetService&) {
    std::cout << "Local network permission has been granted" << std::endl;
    end(true);
}

void LocalNetworkAuthorization::browserChanged(const NWBrowser::State& state) {
    const std::string description = state.error ? state.error->localizedDescription() : std::string();
    switch (state.kind) {
    case NWBrowser::State::Kind::waiting:
        std::cout << "Local network permission has been denied: " << description << std::endl;
        end(false);
        break;
    case NWBrowser::State::Kind::failed:
        std::cout << description << std::endl;
        end(false);
        break;
    case NWBrowser::State::Kind::setup:
    case NWBrowser::State::Kind::ready:
    case NWBrowser::State::Kind::cancelled: break;
    }
}
