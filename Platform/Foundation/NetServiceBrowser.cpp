/*
 * Runs one search at a time and turns the discovery's events into delegate calls on the main
 * queue. A held request means that a search runs, and the generation number tells searches apart,
 * so an event queued for an ended search is dropped. Services reach the delegate as new NetService
 * objects that share this browser's discovery.
 */
#include "Platform/Foundation/NetServiceBrowser.h"

#include "Platform/Dispatch/DispatchQueue.h"

NetServiceBrowser::NetServiceBrowser(PrivateKey, std::shared_ptr<ServiceDiscovery> discovery)
    : discovery_(discovery ? std::move(discovery) : ServiceDiscovery::shared()) {}

std::shared_ptr<NetServiceBrowser> NetServiceBrowser::make(std::shared_ptr<ServiceDiscovery> discovery) {
    return std::make_shared<NetServiceBrowser>(PrivateKey{}, std::move(discovery));
}

void NetServiceBrowser::post(std::function<void(NetServiceBrowser&, NetServiceBrowserDelegate&)> call) {
    std::weak_ptr<NetServiceBrowser> weak = weak_from_this();
    const uint64_t generation = generation_;
    DispatchQueue::main()->async([weak, generation, call = std::move(call)] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        if (auto delegate = self->delegate.lock()) call(*self, *delegate);
    });
}

void NetServiceBrowser::searchForServices(const std::string& type, const std::string& domain) {
    // The refusal leaves the generation alone, so the running search goes on undisturbed.
    if (request_) {
        return post([](NetServiceBrowser& b, NetServiceBrowserDelegate& d) {
            d.netServiceBrowserDidNotSearch(b, NetServicesError::dictionaryWithCode(NetServicesError::activityInProgress));
        });
    }
    // The first search gets 1 and stop() makes it 2; a find still queued with 1 is then dropped,
    // and the next search gets 3.
    const uint64_t generation = ++generation_;
    std::weak_ptr<NetServiceBrowser> weak = weak_from_this();
    // The handlers take this copy, so they need not reach into the browser off the main thread.
    auto discovery = discovery_;
    // Each event counts only for this search: the daemon's answers still on their way after a
    // stop are dropped on the main queue.
    auto onMain = [weak, generation](std::function<void(NetServiceBrowser&)> block) {
        DispatchQueue::main()->async([weak, generation, block = std::move(block)] {
            auto self = weak.lock();
            if (self && self->generation_ == generation) block(*self);
        });
    };
    ServiceDiscovery::BrowseHandlers handlers;
    handlers.started = [onMain] {
        onMain([](NetServiceBrowser& self) {
            if (auto d = self.delegate.lock()) d->netServiceBrowserWillSearch(self);
        });
    };
    handlers.found = [onMain, discovery](const DiscoveredService& found, bool moreComing) {
        onMain([found, moreComing, discovery](NetServiceBrowser& self) {
            auto service = NetService::make(found, discovery);
            if (auto d = self.delegate.lock()) d->netServiceBrowserDidFindService(self, service, moreComing);
        });
    };
    handlers.removed = [onMain, discovery](const DiscoveredService& gone) {
        onMain([gone, discovery](NetServiceBrowser& self) {
            // Not the object announced with the find: a delegate has to match by name, type and
            // domain, not by pointer.
            auto service = NetService::make(gone, discovery);
            if (auto d = self.delegate.lock()) d->netServiceBrowserDidRemoveService(self, service, false);
        });
    };
    handlers.failed = [onMain](int error) {
        onMain([error](NetServiceBrowser& self) {
            // Cleared before the delegate is told, so that it can search again from the callback.
            // As this runs in a later main-queue block, even a failure reported from within
            // browse() is handled after the request is stored.
            self.request_.reset();
            ++self.generation_;
            if (auto d = self.delegate.lock()) d->netServiceBrowserDidNotSearch(self, NetServicesError::dictionary(error));
        });
    };
    request_ = discovery_->browse(type, domain, std::move(handlers));
}

void NetServiceBrowser::stop() {
    // Without a search there is no did-stop either.
    if (!request_) return;
    request_.reset();
    ++generation_;
    // Told even when a new search has begun by then.
    std::weak_ptr<NetServiceBrowser> weak = weak_from_this();
    // Queued directly, because post() would drop the notice once a new search had raised the
    // generation.
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate.lock()) d->netServiceBrowserDidStopSearch(*self);
    });
}
