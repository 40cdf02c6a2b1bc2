#include "ArdoFileProvider/Core/ProviderLog.h"

#include <memory>
#include <mutex>

namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

// Shared, so a line being written keeps the hook alive while another thread replaces it.
std::shared_ptr<const ProviderLogHook>& currentHook() {
    static std::shared_ptr<const ProviderLogHook> hook;
    return hook;
}

} // namespace

void setProviderLogHook(ProviderLogHook hook) {
    auto made = hook ? std::make_shared<const ProviderLogHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(hookMutex());
    currentHook() = std::move(made);
}

void providerLog(ProviderLogLevel level, std::string_view text, bool sensitive) {
    std::shared_ptr<const ProviderLogHook> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = currentHook();
    }
    if (hook) (*hook)(level, text, sensitive);
}
