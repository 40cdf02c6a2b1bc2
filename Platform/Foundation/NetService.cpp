/*
 * Runs one activity at a time, a resolve or a publication, and reports its course to the delegate
 * through the main queue. The generation number ties the steps together: starting or ending an
 * activity raises it, and a queued block carries the number it was made with and does nothing once
 * that has changed. A late answer or time-out of an ended activity is dropped this way. A resolve
 * ends itself with its answer or time-out, while a publication lasts until stop() or an error.
 */
#include "Platform/Foundation/NetService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string_view>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"

namespace {
// The error domain number that the Bonjour classes put beside each code.
constexpr int kNetServicesDomain = 10;
} // namespace

std::map<std::string, int> NetServicesError::dictionaryWithCode(int code) {
    return {{NSNetServicesErrorCode, code}, {NSNetServicesErrorDomain, kNetServicesDomain}};
}

// A name conflict, for example, gives code -72001 with domain 10; an error without a case here
// gives unknown, -72000.
std::map<std::string, int> NetServicesError::dictionary(int dnsServiceError) {
    switch (dnsServiceError) {
    case DNSServiceError::nameConflict: return dictionaryWithCode(collision);
    case DNSServiceError::badParam: return dictionaryWithCode(badArgument);
    case DNSServiceError::timeout: return dictionaryWithCode(timeout);
    default: return dictionaryWithCode(unknown);
    }
}

// A null discovery means the shared one. The key keeps construction to make(), so weak_from_this()
// has a shared owner to refer to.
NetService::NetService(PrivateKey, DiscoveredService found, int port, std::shared_ptr<ServiceDiscovery> discovery)
    : found_(std::move(found)), discovery_(discovery ? std::move(discovery) : ServiceDiscovery::shared()), port_(port) {}

NetService::~NetService() {
    if (timeout_) timeout_->invalidate();
}

std::shared_ptr<NetService> NetService::make(const DiscoveredService& found, std::shared_ptr<ServiceDiscovery> discovery) {
    // -1 marks a port not yet known; publish() refuses it until a resolve has filled it in.
    return std::make_shared<NetService>(PrivateKey{}, found, -1, std::move(discovery));
}

std::shared_ptr<NetService> NetService::make(std::string domain, std::string type, std::string name, int port,
                                             std::shared_ptr<ServiceDiscovery> discovery) {
    return std::make_shared<NetService>(PrivateKey{}, DiscoveredService{std::move(name), std::move(type), std::move(domain)},
                                        port, std::move(discovery));
}

// The delegate is looked up when the block runs, not now, so one set in between still hears the
// call. The weak reference lets the service go while blocks wait.
void NetService::post(std::function<void(NetService&, NetServiceDelegate&)> call) {
    std::weak_ptr<NetService> weak = weak_from_this();
    const uint64_t generation = generation_;
    DispatchQueue::main()->async([weak, generation, call = std::move(call)] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        if (auto delegate = self->delegate.lock()) call(*self, *delegate);
    });
}

// Raising the generation silences blocks already queued, so a notice about the end must be posted
// after this call. Host, port and addresses already known stay.
void NetService::endActivity() {
    activity_ = Activity::none;
    ++generation_;
    request_.reset();
    if (timeout_) timeout_->invalidate();
    timeout_.reset();
}

void NetService::resolve(double timeout) {
    if (activity_ != Activity::none) {
        return post([](NetService& s, NetServiceDelegate& d) {
            d.netServiceDidNotResolve(s, NetServicesError::dictionaryWithCode(NetServicesError::activityInProgress));
        });
    }
    activity_ = Activity::resolving;
    const uint64_t generation = ++generation_;
    // Queued before the discovery is asked, so it comes ahead of the answer.
    post([](NetService& s, NetServiceDelegate& d) { d.netServiceWillResolve(s); });
    std::weak_ptr<NetService> weak = weak_from_this();
    // The answer comes on any thread; it counts only for this resolve.
    auto answer = [weak, generation](std::optional<ResolvedService> resolved, int error) {
        DispatchQueue::main()->async([weak, generation, resolved = std::move(resolved), error] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            // Ended before the delegate is told, so that its callback can start a new activity. A
            // failed resolve leaves the host, port and addresses of an earlier one as they were.
            self->endActivity();
            if (resolved) {
                self->hostName_ = resolved->hostName;
                self->port_ = resolved->port;
                self->addresses_ = resolved->addresses;
            }
            auto delegate = self->delegate.lock();
            if (!delegate) return;
            if (resolved) delegate->netServiceDidResolveAddress(*self);
            else delegate->netServiceDidNotResolve(*self, NetServicesError::dictionary(error));
        });
    };
    // Answer and timer race: whichever is handled first raises the generation and thereby silences
    // the other. A timeout of 0 or less sets no timer, and the resolve then waits for its answer
    // or stop().
    if (timeout > 0) {
        timeout_ = Timer::scheduledTimer(timeout, false, [weak, generation](const std::shared_ptr<Timer>&) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->endActivity();
            if (auto delegate = self->delegate.lock())
                delegate->netServiceDidNotResolve(*self, NetServicesError::dictionaryWithCode(NetServicesError::timeout));
        });
    }
    auto request = discovery_->resolve(found_, answer);
    // Kept only while this resolve is still the current one; otherwise the request is released
    // here.
    if (generation_ == generation) request_ = std::move(request);
}

void NetService::publish() {
    if (activity_ != Activity::none) {
        return post([](NetService& s, NetServiceDelegate& d) {
            d.netServiceDidNotPublish(s, NetServicesError::dictionaryWithCode(NetServicesError::activityInProgress));
        });
    }
    // Refused before any state changes, so the service stays free for a later call.
    if (port_ < 0) {
        return post([](NetService& s, NetServiceDelegate& d) {
            d.netServiceDidNotPublish(s, NetServicesError::dictionaryWithCode(NetServicesError::badArgument));
        });
    }
    activity_ = Activity::publishing;
    const uint64_t generation = ++generation_;
    post([](NetService& s, NetServiceDelegate& d) { d.netServiceWillPublish(s); });
    std::weak_ptr<NetService> weak = weak_from_this();
    auto answer = [weak, generation](int error) {
        DispatchQueue::main()->async([weak, generation, error] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            // Published, the service stays so until stop().
            if (error != 0) self->endActivity();
            auto delegate = self->delegate.lock();
            if (!delegate) return;
            if (error == 0) delegate->netServiceDidPublish(*self);
            else delegate->netServiceDidNotPublish(*self, NetServicesError::dictionary(error));
        });
    };
    request_ = discovery_->publish(found_, port_, answer);
}

void NetService::stop() {
    if (activity_ == Activity::none) return;
    endActivity();
    // Posted after endActivity(), so it carries the new number; posted before, it would be dropped
    // with the rest.
    post([](NetService& s, NetServiceDelegate& d) { d.netServiceDidStop(s); });
}

std::optional<std::string> NetService::preferredIPAddress(const std::vector<std::string>& addresses) {
    std::optional<std::string> lastIPv6;
    for (const auto& text : addresses) {
        char printed[INET6_ADDRSTRLEN] = {};
        in_addr v4{};
        if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
            if (inet_ntop(AF_INET, &v4, printed, sizeof printed) && std::string_view(printed) != "127.0.0.1")
                return std::string(printed);
            continue;
        }
        in6_addr v6{};
        if (inet_pton(AF_INET6, text.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, printed, sizeof printed))
            lastIPv6 = std::string(printed);
    }
    return lastIPv6;
}
