/*
 * Makes authentication contexts through a replaceable factory kept behind a mutex, and implements
 * the default context, which refuses with the not-available error.
 */
#include "Platform/LocalAuthentication/LAContext.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <mutex>

namespace {
std::mutex factoryMutex;
LAContext::Factory& currentFactory() {
    static LAContext::Factory factory;
    return factory;
}
} // namespace

std::shared_ptr<LAContext> LAContext::make() {
    Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        // Copied under the lock and called after its release, so a factory that itself calls make
        // or setFactory does not deadlock.
        factory = currentFactory();
    }
    return factory ? factory() : std::make_shared<LAContext>();
}

LAContext::Factory LAContext::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex);
    return std::exchange(currentFactory(), std::move(factory));
}

NSError LAContext::notAvailableError() {
    return NSError(LAErrorDomain, LAErrorBiometryNotAvailable,
                   {{NSLocalizedDescriptionKey, std::string("Biometry is not available on this system.")}});
}

bool LAContext::canEvaluatePolicy(LAPolicy, std::optional<NSError>* error) {
    if (error) *error = notAvailableError();
    return false;
}

void LAContext::evaluatePolicy(LAPolicy, const std::string&, Reply reply) {
    // Calling an empty std::function would throw on the queue, so an evaluation without a reply
    // ends here.
    if (!reply) return;
    DispatchQueue::global()->async([reply = std::move(reply)] { reply(false, notAvailableError()); });
}
