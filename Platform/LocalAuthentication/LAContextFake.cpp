/*
 * Makes contexts that answer from the state of one shared fake, which installs itself as the
 * factory when built. An evaluation counts its prompt at once and its reply later, from the global
 * queue. The destructor puts the previous factory back and then waits until the two counts agree.
 */
#include "Platform/LocalAuthentication/LAContextFake.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <thread>

class LAContextFake::Context : public LAContext {
public:
    explicit Context(LAContextFake& owner) : owner_(owner) {}
    bool canEvaluatePolicy(LAPolicy, std::optional<NSError>* error) override {
        if (owner_.kind_ != LABiometryType::none) return true;
        if (error) *error = notAvailableError();
        return false;
    }
    LABiometryType biometryType() const override { return owner_.kind_; }
    void evaluatePolicy(LAPolicy, const std::string& localizedReason, Reply reply) override {
        ++owner_.prompts_;
        {
            std::lock_guard lock(owner_.mutex_);
            owner_.reasons_.push_back(localizedReason);
        }
        // Fixed when the prompt is made: a later setSucceeds does not change a reply already
        // queued.
        const bool ok = owner_.kind_ != LABiometryType::none && owner_.succeeds_;
        auto* owner = &owner_;
        DispatchQueue::global()->async([owner, ok, reply = std::move(reply)] {
            if (reply)
                reply(ok,
                      ok ? std::nullopt
                         : std::optional<NSError>(NSError(LAErrorDomain, LAErrorAuthenticationFailed, {})));
            // Comes after the handler and is the last use of the fake, since the destructor may
            // finish as soon as it sees this count.
            ++owner->replies_;
        });
    }

private:
    LAContextFake& owner_;
};

LAContextFake::LAContextFake(LABiometryType kind, bool succeeds) : kind_(kind), succeeds_(succeeds) {
    previous_ = LAContext::setFactory([this] { return std::make_shared<Context>(*this); });
}

LAContextFake::~LAContextFake() {
    LAContext::setFactory(std::move(previous_));
    // Replies still on their way read this object.
    while (replies_ < prompts_)
        std::this_thread::yield();
}

std::vector<std::string> LAContextFake::reasons() const {
    std::lock_guard lock(mutex_);
    return reasons_;
}
