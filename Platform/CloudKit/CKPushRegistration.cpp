/*
 * Keeps the process's one push listener as a shared handle: holding it means listening, dropping
 * it ends that. Registering runs on a background queue, drops the old handle, listens in the
 * current store, keeps the new handle and then calls the completion. The handle is shared between
 * threads and is touched only under registrationMutex().
 */
#include "Platform/CloudKit/CKPushRegistration.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/Internal/CloudStore.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <mutex>

namespace {

std::mutex& registrationMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<void>& registration() {
    static std::shared_ptr<void> handle;
    return handle;
}

} // namespace

namespace CKPushRegistration {

void registerForRemoteNotifications(Delivery deliver,
                                    std::function<void(std::optional<std::string>, std::optional<CKError>)> completion) {
    DispatchQueue::global(DispatchQoS::utility)->async([deliver = std::move(deliver), completion = std::move(completion)] {
        std::string device = CKContainer::defaultContainer()->deviceIdentifier();
        std::optional<CKError> error;
        std::shared_ptr<void> previous;
        {
            std::lock_guard lock(registrationMutex());
            // The old listener goes first: one device listens once.
            previous.swap(registration());
        }
        // Dropped after the lock is released, so whatever ending the old listener does runs
        // without the mutex held.
        previous.reset();
        auto handle = cloudkit::CloudStore::current()->listenForPushes(device, deliver, &error);
        {
            std::lock_guard lock(registrationMutex());
            // After a failure this stores null: the old listener is already gone and nothing
            // listens.
            registration() = handle;
        }
        if (completion) {
            if (handle) completion(device, std::nullopt);
            else completion(std::nullopt, error.value_or(CKError(CKErrorCode::internalError, "cannot register for pushes")));
        }
    });
}

void unregisterForRemoteNotifications() {
    // Declared outside the locked block, so the handle is let go after the mutex is free.
    std::shared_ptr<void> previous;
    {
        std::lock_guard lock(registrationMutex());
        previous.swap(registration());
    }
}

} // namespace CKPushRegistration

namespace CKTestHooks {

std::shared_ptr<void> listenAsDevice(const std::string& deviceID, std::function<void(const nlohmann::json&)> deliver,
                                     std::optional<CKError>* error) {
    return cloudkit::CloudStore::current()->listenForPushes(deviceID, std::move(deliver), error);
}

} // namespace CKTestHooks
