/*
 * Derives the install channel from the store receipt's path, and maps channels to and from text.
 * RunEnvCurrent passes the result of appStoreReceiptURL to RunEnvForReceipt and keeps nothing, so
 * the environment variable and the disk are consulted again on each call.
 */
#include "Corvane_iOS/App/Foundation/RunEnv.h"

#include "Platform/Foundation/FileManager.h"

#include <cstdlib>

std::string rawValue(RunEnv env) {
    switch (env) {
    case RunEnv::appstore:
        return "appstore";
    case RunEnv::testFlight:
        return "testFlight";
    case RunEnv::debug:
        return "debug";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "appstore";
}

std::optional<RunEnv> RunEnvFromRawValue(std::string_view raw) {
    for (RunEnv env : {RunEnv::appstore, RunEnv::testFlight, RunEnv::debug}) {
        if (rawValue(env) == raw) return env;
    }
    return std::nullopt;
}

std::optional<URL> appStoreReceiptURL() {
    const char* path = std::getenv("LUMORA_STORE_RECEIPT");
    // An empty variable counts as unset.
    if (!path || !*path) return std::nullopt;
    return URL::fileURLWithPath(path, false);
}

RunEnv RunEnvForReceipt(const std::optional<URL>& storeReceiptURL) {
    if (storeReceiptURL && storeReceiptURL->lastPathComponent() == "sandboxReceipt" &&
        FileManager::defaultManager().fileExists(storeReceiptURL->path())) {
        return RunEnv::testFlight;
    }
    return RunEnv::appstore;
}

RunEnv RunEnvCurrent() {
    return RunEnvForReceipt(appStoreReceiptURL());
}
