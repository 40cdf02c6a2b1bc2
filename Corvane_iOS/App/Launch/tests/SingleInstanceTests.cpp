#include "Corvane_iOS/App/Launch/SingleInstance.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string socketPath() { return std::string(std::getenv("LUMORA_HOME")) + "/test.sock"; }

TEST(SingleInstance, ASecondInvocationHandsItsURLsToTheRunningOne) {
    SingleInstance second(socketPath());
    EXPECT_FALSE(second.handOver({*URL::string("lumora://x")})); // nobody runs yet

    std::vector<std::string> received;
    {
        SingleInstance running(socketPath());
        ASSERT_TRUE(running.listen([&](const URL& url) { received.push_back(url.absoluteString()); }));
        EXPECT_TRUE(second.handOver({*URL::string("open-lumora://x-callback-url/open?url=a"),
                                     *URL::string("file:///tmp/b.mkv")}));
        ASSERT_TRUE(MainLoop::runUntil([&] { return received.size() == 2; }, 10));
    }
    EXPECT_EQ(received, (std::vector<std::string>{"open-lumora://x-callback-url/open?url=a", "file:///tmp/b.mkv"}));
    // The running instance is gone: its socket no longer answers.
    EXPECT_FALSE(second.handOver({*URL::string("lumora://x")}));
}

} // namespace
