#include "Platform/Network/NWBrowser.h"

NWBrowser::NWBrowser(PrivateKey, Descriptor descriptor, Parameters parameters,
                     std::shared_ptr<ServiceDiscovery> discovery)
    : descriptor(std::move(descriptor)), parameters(parameters),
      discovery_(discovery ? std::move(discovery) : ServiceDiscovery::shared()) {}

std::shared_ptr<NWBrowser> NWBrowser::make(Descriptor descriptor, Parameters parameters,
                                           std::shared_ptr<ServiceDiscovery> discovery) {
    return std::make_shared<NWBrowser>(PrivateKey{}, std::move(descriptor), parameters, std::move(discovery));
}

// On the browser's queue. A cancelled browser stays so.
void NWBrowser::enter(State state) {
    if (state_.kind == State::Kind::cancelled) return;
    // What the daemon said before a cancel is not reported after it.
    if (cancelRequested_ && state.kind != State::Kind::cancelled) return;
    if (state.kind == State::Kind::failed || state.kind == State::Kind::cancelled) request_.reset();
    state_ = state;
    if (stateUpdateHandler) stateUpdateHandler(state_);
}

void NWBrowser::start(std::shared_ptr<DispatchQueue> queue) {
    if (started_) return;
    started_ = true;
    queue_ = std::move(queue);
    std::weak_ptr<NWBrowser> weak = weak_from_this();
    auto target = queue_;
    auto report = [weak, target](State state) {
        target->async([weak, state] {
            if (auto self = weak.lock()) self->enter(state);
        });
    };
    ServiceDiscovery::BrowseHandlers handlers;
    handlers.started = [report] { report({State::Kind::ready, std::nullopt}); };
    handlers.failed = [report](int error) {
        // A refusal of the local network is something the user may still change: waiting.
        const auto kind = error == DNSServiceError::policyDenied ? State::Kind::waiting : State::Kind::failed;
        report({kind, NWError{error}});
    };
    request_ = discovery_->browse(descriptor.type, descriptor.domain.value_or(""), std::move(handlers));
}

void NWBrowser::cancel() {
    if (cancelRequested_) return;
    cancelRequested_ = true;
    request_.reset();
    if (!queue_) {
        state_ = {State::Kind::cancelled, std::nullopt};
        return;
    }
    // The browser lives until it has said that it is cancelled, as its owner may let go now.
    queue_->async([self = shared_from_this()] { self->enter({State::Kind::cancelled, std::nullopt}); });
}
