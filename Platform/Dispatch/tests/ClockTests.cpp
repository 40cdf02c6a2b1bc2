#include "Platform/Dispatch/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

// Scopes may end in any order (a test making its next host before the last is gone): while any
// lives the newest one's clock is current, and once all have ended the clock runs by itself.
TEST(ScopedManualClock, ScopesEndingInAnyOrderLeaveTheNewestLivingOnesClock) {
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        std::vector<std::optional<ScopedManualClock>> scopes(3);
        for (int i = 0; i < 3; ++i) {
            scopes[i].emplace(100.0 * (i + 1));
            EXPECT_EQ(Clock::currentTime(), 100.0 * (i + 1));
        }
        for (int ended : order) {
            scopes[ended].reset();
            int newest = -1;
            for (int i = 0; i < 3; ++i)
                if (scopes[i]) newest = i;
            if (newest >= 0) {
                EXPECT_FALSE(Clock::current()->advancesByItself());
                EXPECT_EQ(Clock::currentTime(), 100.0 * (newest + 1)) << "after scope " << ended << " ended";
            }
        }
        EXPECT_TRUE(Clock::current()->advancesByItself()) << "a manual clock was left current";
    }
}
