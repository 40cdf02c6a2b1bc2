/*
 * Holds the process-wide limiter behind one mutex: shared() makes it on first use, resetShared()
 * replaces it, and both touch the pointer under the lock.
 */
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"

#include <mutex>

namespace {

std::mutex& guard() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Drive115QPSFactory>& instance() {
    static std::shared_ptr<Drive115QPSFactory> made;
    return made;
}

} // namespace

std::shared_ptr<Drive115QPSFactory> Drive115QPSFactory::shared() {
    std::lock_guard lock(guard());
    if (!instance()) instance() = std::make_shared<Drive115QPSFactory>();
    // Returned by value, so a caller's limiter outlives a reset.
    return instance();
}

void Drive115QPSFactory::resetShared() {
    std::lock_guard lock(guard());
    instance() = std::make_shared<Drive115QPSFactory>();
}
