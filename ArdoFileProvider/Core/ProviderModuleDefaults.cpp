/*
 * Hands out three process-wide queues, each held by a function-local static, so all callers of one
 * function share one queue.
 */
#include "ArdoFileProvider/Core/ProviderModuleDefaults.h"

#include "Platform/Dispatch/DispatchQueue.h"

namespace ProviderModuleDefaults {

std::shared_ptr<DispatchQueue> aliyunRecursiveSearchQueue() {
    // Initialisation of a local static is thread-safe in C++, so simultaneous first calls still
    // make a single queue.
    static const auto queue = DispatchQueue::make("com.ardo.recursiveSearchQueue");
    return queue;
}

std::shared_ptr<DispatchQueue> aliyunGetFileDetailQueue() {
    static const auto queue = DispatchQueue::make("com.ardo.getFileDetailQueue");
    return queue;
}

std::shared_ptr<DispatchQueue> baiduGetMediaSourcesQueue() {
    static const auto queue = DispatchQueue::make(
        "com.lumora.getMediaSourcesQueue", DispatchQueue::Attributes::serial, DispatchQoS::userInitiated);
    return queue;
}

} // namespace ProviderModuleDefaults
