#pragma once
// The channel the running build was installed from. Several defaults depend on it (the player
// core is on by default only in the test channel).

#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

enum class RunEnv { appstore, testFlight, debug };

std::string rawValue(RunEnv env);
// Exactly "appstore", "testFlight" or "debug".
std::optional<RunEnv> RunEnvFromRawValue(std::string_view raw);

// testFlight when the bundle's store receipt exists and is named "sandboxReceipt"; appstore
// otherwise (also without a receipt). Never debug.
RunEnv RunEnvCurrent();
RunEnv RunEnvForReceipt(const std::optional<URL>& storeReceiptURL);

// Where the installed build keeps its store receipt: $LUMORA_STORE_RECEIPT, set by the
// installer of a channel build; none for a development build.
std::optional<URL> appStoreReceiptURL();
