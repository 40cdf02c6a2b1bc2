#include "Corvane_iOS/Files/Sources/NetworkDetector.h"

NetworkDetector::NetworkDetector(PrivateKey, std::shared_ptr<ServiceDiscovery> discovery)
    : browser(NetServiceBrowser::make(std::move(discovery))) {}

std::shared_ptr<NetworkDetector> NetworkDetector::make(std::shared_ptr<ServiceDiscovery> discovery) {
    auto detector = std::make_shared<NetworkDetector>(PrivateKey{}, std::move(discovery));
    detector->browser->delegate = detector;
    return detector;
}

const std::shared_ptr<NetworkDetector>& NetworkDetector::shared() {
    static const std::shared_ptr<NetworkDetector> instance = make();
    return instance;
}

void NetworkDetector::startSearch() {
    templateServices.clear();
    services.clear();
    browser->searchForServices("_smb._tcp.", localDomain);
}

void NetworkDetector::stopSearch() { browser->stop(); }

void NetworkDetector::netServiceBrowserWillSearch(NetServiceBrowser&) {
    if (auto listener = delegate.lock()) listener->networkDetectorWillSearch(*this);
    running = true;
}

void NetworkDetector::netServiceBrowserDidFindService(NetServiceBrowser& reporting,
                                                      const std::shared_ptr<NetService>& service, bool moreComing) {
    templateServices.push_back(service);
    service->delegate = weak_from_this();
    service->resolve(10.0);
    if (!moreComing) reporting.stop();
}

void NetworkDetector::netServiceBrowserDidNotSearch(NetServiceBrowser&, const std::map<std::string, int>& error) {
    if (auto listener = delegate.lock()) listener->networkDetectorDidNotSearch(*this, error);
    running = false;
}

void NetworkDetector::netServiceBrowserDidStopSearch(NetServiceBrowser&) {
    if (auto listener = delegate.lock()) listener->networkDetectorDidStopSearch(*this, services);
    running = false;
}

void NetworkDetector::netServiceDidResolveAddress(NetService& service) {
    auto resolved = service.shared_from_this();
    services.push_back(resolved);
    if (auto listener = delegate.lock()) listener->networkDetectorDidResolve(*this, resolved);
}
