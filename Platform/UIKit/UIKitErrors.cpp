/*
 * Prints each reported error to stderr, then passes it to the one process-wide handler, if set.
 */
#include "Platform/UIKit/UIKitErrors.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}
UIKitErrorHandler& currentHandler() {
    static UIKitErrorHandler handler;
    return handler;
}
} // namespace

void reportUIKitError(const std::string& message) {
    std::fprintf(stderr, "[UIKit] %s\n", message.c_str());
    UIKitErrorHandler handler;
    {
        // Only the copy is made under the lock, so a handler can itself report or replace the
        // handler without deadlocking.
        std::lock_guard<std::mutex> guard(handlerLock());
        handler = currentHandler();
    }
    if (handler) handler(message);
}

UIKitErrorHandler setUIKitErrorHandler(UIKitErrorHandler handler) {
    std::lock_guard<std::mutex> guard(handlerLock());
    std::swap(currentHandler(), handler);
    return handler;
}
