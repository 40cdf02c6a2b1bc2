#pragma once
// Browses for Bonjour services, reporting its state on the queue given to start(): ready while
// the daemon browses; waiting with the error when access to the local network is refused;
// failed with the error when the daemon cannot browse (none runs, for one); cancelled after
// cancel(). Linux asks no permission, so only a discovery that refuses reports waiting. Start
// and cancel on one queue.

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ServiceDiscovery.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct NWError {
    int dnsServiceError = DNSServiceError::unknown;
    std::string localizedDescription() const { return DNSServiceError::description(dnsServiceError); }
    bool operator==(const NWError&) const = default;
};

class NWBrowser : public std::enable_shared_from_this<NWBrowser> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    struct Descriptor {
        std::string type;
        std::optional<std::string> domain;
        static Descriptor bonjour(std::string type, std::optional<std::string> domain = std::nullopt) {
            return {std::move(type), std::move(domain)};
        }
    };
    struct Parameters {
        // Kept for callers: Avahi has no peer-to-peer links to include.
        bool includePeerToPeer = false;
    };
    struct State {
        enum class Kind { setup, ready, waiting, failed, cancelled };
        Kind kind = Kind::setup;
        std::optional<NWError> error;
        bool operator==(const State&) const = default;
    };

    static std::shared_ptr<NWBrowser> make(Descriptor descriptor, Parameters parameters,
                                           std::shared_ptr<ServiceDiscovery> discovery = nullptr);
    NWBrowser(PrivateKey, Descriptor descriptor, Parameters parameters, std::shared_ptr<ServiceDiscovery> discovery);

    std::function<void(const State&)> stateUpdateHandler;
    const Descriptor descriptor;
    const Parameters parameters;

    // Starting twice, or after cancel(), is ignored.
    void start(std::shared_ptr<DispatchQueue> queue);
    void cancel();
    State state() const { return state_; }

private:
    void enter(State state);

    std::shared_ptr<ServiceDiscovery> discovery_;
    std::shared_ptr<DispatchQueue> queue_;
    std::unique_ptr<ServiceDiscovery::Request> request_;
    State state_;
    bool started_ = false;
    bool cancelRequested_ = false;
};
