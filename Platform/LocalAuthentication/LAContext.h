#pragma once
// Biometric owner authentication. This system has no biometric sensor the app may use, so the
// context made by default says so: the policy cannot be evaluated ("not available"), the
// biometry type is none and an evaluation fails. It never reports success. Tests put a fake
// behind the same factory (LAContextFake.h).
// A context is used from the main queue; its reply arrives on a background queue.

#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

enum class LAPolicy { deviceOwnerAuthenticationWithBiometrics };
enum class LABiometryType { none, touchID, faceID };

inline constexpr const char* LAErrorDomain = "com.apple.LocalAuthentication";
enum LAErrorCode : long {
    LAErrorAuthenticationFailed = -1,
    LAErrorUserCancel = -2,
    LAErrorBiometryNotAvailable = -6,
};

class LAContext {
public:
    using Factory = std::function<std::shared_ptr<LAContext>()>;
    using Reply = std::function<void(bool success, std::optional<NSError> error)>;

    // A new context from the current factory.
    static std::shared_ptr<LAContext> make();
    // Replaces the factory; an empty one restores the system's. Returns the one replaced.
    static Factory setFactory(Factory factory);

    virtual ~LAContext() = default;
    // Whether `policy` can be evaluated; when not, `error` (if given) says why.
    virtual bool canEvaluatePolicy(LAPolicy policy, std::optional<NSError>* error);
    // Known after canEvaluatePolicy.
    virtual LABiometryType biometryType() const { return LABiometryType::none; }
    // Shows the system prompt with `localizedReason`; `reply` runs on a background queue.
    virtual void evaluatePolicy(LAPolicy policy, const std::string& localizedReason, Reply reply);

    static NSError notAvailableError();
};
