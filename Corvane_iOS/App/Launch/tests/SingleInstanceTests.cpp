#include "Corvane_iOS/App/Launch/SingleInstance.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>

namespace {

std::string socketPath() { return std::string(std::getenv("LUMORA_HOME")) + "/test.sock"; }

// Hands over on another thread (as a second process would) while the main queue runs,
// since the running app answers from there.
SingleInstance::HandOver handOverWhileRunning(SingleInstance& sender, const std::vector<URL>& urls) {
    auto handed = std::async(std::launch::async, [&] { return sender.handOver(urls); });
    EXPECT_TRUE(MainLoop::runUntil(
        [&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30));
    return handed.get();
}

// A client that connects and then sends nothing.
int silentClient(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

TEST(SingleInstance, ASecondInvocationHandsItsURLsToTheRunningOne) {
    SingleInstance second(socketPath());
    EXPECT_EQ(second.handOver({*URL::string("lumora://x")}),
              SingleInstance::HandOver::nobodyListens); // nobody runs yet

    std::vector<std::string> received;
    {
        SingleInstance running(socketPath());
        ASSERT_TRUE(running.listen([&](const URL& url) { received.push_back(url.absoluteString()); }));
        EXPECT_EQ(handOverWhileRunning(second, {*URL::string("open-lumora://x-callback-url/open?url=a"),
                                                *URL::string("file:///tmp/b.mkv")}),
                  SingleInstance::HandOver::taken);
        // Acknowledged only once taken.
        EXPECT_EQ(received.size(), 2u);
    }
    EXPECT_EQ(received, (std::vector<std::string>{"open-lumora://x-callback-url/open?url=a", "file:///tmp/b.mkv"}));
    // The running instance is gone: its socket no longer answers.
    EXPECT_EQ(second.handOver({*URL::string("lumora://x")}), SingleInstance::HandOver::nobodyListens);
}

// A client that connects and stays silent neither swallows later hand-overs nor keeps
// the app from quitting.
TEST(SingleInstance, ASilentClientHoldsNothingUp) {
    std::vector<std::string> received;
    auto running = std::make_unique<SingleInstance>(socketPath());
    ASSERT_TRUE(running->listen([&](const URL& url) { received.push_back(url.absoluteString()); }));
    int silent = silentClient(socketPath());
    int alsoSilent = silentClient(socketPath());

    SingleInstance second(socketPath());
    EXPECT_EQ(handOverWhileRunning(second, {*URL::string("lumora://first")}),
              SingleInstance::HandOver::taken);
    EXPECT_EQ(handOverWhileRunning(second, {*URL::string("lumora://second")}),
              SingleInstance::HandOver::taken);
    EXPECT_EQ(received, (std::vector<std::string>{"lumora://first", "lumora://second"}));

    // Quitting while the silent clients are still connected.
    auto quit = std::async(std::launch::async, [&] { running.reset(); });
    EXPECT_EQ(quit.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ::close(silent);
    ::close(alsoSilent);
    quit.wait();
}

TEST(SingleInstance, AHandOverMessageGivesEveryEndedLineThatIsAURL) {
    auto urls = SingleInstance::handOverURLs("file:///home/u/a%20b.mkv\nno scheme here\n\n"
                                             "open-lumora://x-callback-url/open?url=x\nhttps://cut.off/at-the-end");
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].path(), "/home/u/a b.mkv");
    EXPECT_EQ(urls[1].scheme(), "open-lumora");
    EXPECT_TRUE(SingleInstance::handOverURLs("").empty());
}

} // namespace
