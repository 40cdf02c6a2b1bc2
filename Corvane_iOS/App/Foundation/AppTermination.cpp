#include "Corvane_iOS/App/Foundation/AppTermination.h"

#include "Platform/UIKit/UIApplicationMain.h"

#include <cstdlib>
#include <mutex>

namespace AppTermination {
namespace {
std::mutex mutex;
std::function<void(int)> hook;
} // namespace

void quit(int status) {
    std::function<void(int)> installed;
    {
        std::lock_guard lock(mutex);
        installed = hook;
    }
    if (installed) return installed(status);
    UIApplicationTerminate();
    std::exit(status);
}

void setQuitHookForTesting(std::function<void(int)> newHook) {
    std::lock_guard lock(mutex);
    hook = std::move(newHook);
}

} // namespace AppTermination
