#pragma once
// A biometric context for tests, installed behind LAContext's factory for its lifetime: it
// reports the chosen biometry kind and answer, and counts the prompts it was asked to show.
// The reply still arrives on a background queue, as the system's does.

#include "Platform/LocalAuthentication/LAContext.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class LAContextFake {
public:
    // `kind` none makes the policy unavailable, as on a device without biometrics.
    explicit LAContextFake(LABiometryType kind, bool succeeds = true);
    ~LAContextFake();
    LAContextFake(const LAContextFake&) = delete;
    LAContextFake& operator=(const LAContextFake&) = delete;

    void setSucceeds(bool succeeds) { succeeds_ = succeeds; }
    int prompts() const { return prompts_; }
    int repliesDelivered() const { return replies_; }
    // The reasons of the prompts shown, in order.
    std::vector<std::string> reasons() const;

private:
    class Context;
    LABiometryType kind_;
    std::atomic<bool> succeeds_;
    std::atomic<int> prompts_{0};
    std::atomic<int> replies_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> reasons_;
    LAContext::Factory previous_;
};
