/*
 * Logs lines before, during and after the time a hook is set, and checks that just the two in
 * between arrive, with level, text and sensitivity unchanged.
 */
#include "ArdoFileProvider/Core/ProviderLog.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

TEST(ProviderLog, LinesReachTheConnectedHookOnlyWithTheirLevelAndSensitivity) {
    providerLog(ProviderLogLevel::error, "before any hook");  // dropped, and no crash
    std::vector<std::tuple<ProviderLogLevel, std::string, bool>> lines;
    setProviderLogHook([&](ProviderLogLevel level, std::string_view text, bool sensitive) {
        // The text comes as a view, so it is copied to outlast the call.
        lines.emplace_back(level, std::string(text), sensitive);
    });
    providerLog(ProviderLogLevel::warning, "listing failed");
    providerLog(ProviderLogLevel::debug, "folder /Private/Movies", true);
    // The hook refers to the local vector, so it must be cleared before the test returns.
    setProviderLogHook({});
    providerLog(ProviderLogLevel::info, "after the hook went");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_tuple(ProviderLogLevel::warning, std::string("listing failed"), false));
    EXPECT_EQ(lines[1], std::make_tuple(ProviderLogLevel::debug, std::string("folder /Private/Movies"), true));
}
