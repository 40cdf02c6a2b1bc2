#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"

#include <mutex>

namespace {

std::mutex& guard() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Drive123QPSFactory>& instance() {
    static std::shared_ptr<Drive123QPSFactory> made;
    return made;
}

} // namespace

std::shared_ptr<Drive123QPSFactory> Drive123QPSFactory::shared() {
    std::lock_guard lock(guard());
    if (!instance()) instance() = std::make_shared<Drive123QPSFactory>();
    return instance();
}

void Drive123QPSFactory::resetShared() {
    std::lock_guard lock(guard());
    instance() = std::make_shared<Drive123QPSFactory>();
}
