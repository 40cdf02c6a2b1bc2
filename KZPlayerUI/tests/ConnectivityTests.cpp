// The connectivity monitor: paths from the test source, rates from a counter the test steps
// on the manual clock, and real loopback traffic through nginx on the system clock.

#include "KZPlayerUI/ConnectivityMonitor.h"
#include "KZPlayerUI/LoadingProgressView.h"
#include "Platform/Declarative/HostingView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Network/NWPathMonitor.h"
#include "Platform/Network/NWPathSource.h"
#include "Platform/UIKit/UILabel.h"
#include "tests/support/Peers.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

// Drives the monitor from three kinds of input: network paths pushed by hand, a scripted byte
// counter on a manual clock, and real downloads from a local server. Results are published
// asynchronously, so the tests wait for a value to appear before they check the ones beside it.
// Each test stops its monitor before the source, counter or coordinator that it uses goes out of
// scope.
NWPath path(NWPath::Status status, std::vector<NWInterface::InterfaceType> types) {
    NWPath p;
    p.status = status;
    // Braced initialisers are evaluated left to right, so the name uses the index before it is
    // increased: the first interface is "if1" with index 1, the second "if2" with index 2.
    int index = 1;
    for (auto type : types)
        p.availableInterfaces.push_back({"if" + std::to_string(index), type, index++});
    return p;
}

TEST(Connectivity, PathUpdatesReachThePublishedFlagsOnTheMainQueue) {
    auto source = std::make_shared<NWPathTestSource>(
        path(NWPath::Status::satisfied, {NWInterface::InterfaceType::wifi}));
    auto monitor = ConnectivityMonitor::make(NWPathMonitor::make(source), [] { return uint64_t(0); });
    ASSERT_TRUE(waitFor([&] { return monitor->isConnectedViaWiFi.get(); }));
    EXPECT_FALSE(monitor->isOffline.get());
    EXPECT_FALSE(monitor->isConnectedViaCellular.get());

    source->push(path(NWPath::Status::unsatisfied, {}));
    // Waits on the flag that has to turn true. One that should be false may have been so before
    // the update arrived, and would prove nothing.
    ASSERT_TRUE(waitFor([&] { return monitor->isOffline.get(); }));
    EXPECT_FALSE(monitor->isConnectedViaWiFi.get());

    source->push(path(NWPath::Status::satisfied, {NWInterface::InterfaceType::cellular}));
    ASSERT_TRUE(waitFor([&] { return monitor->isConnectedViaCellular.get(); }));
    EXPECT_FALSE(monitor->isOffline.get());
    EXPECT_FALSE(monitor->isConnectedViaWiFi.get());
    monitor->stop();
    // Stopping the monitor reaches through to the source at once, with no wait.
    EXPECT_FALSE(source->isStarted());
}

// Each text is the difference between two neighbouring totals: 255000 - 5000 gives 250 KB/s, the
// fall to 100 gives zero, 1100 - 100 gives 1 KB/s and 2001100 - 1100 gives 2 MB/s. Five reads thus
// make four texts.
TEST(Connectivity, RateIsTheBytesOfTheLastSecond) {
    // Installed before the monitor is made, so that its sampling timer runs on this clock.
    ScopedManualClock clock(0);
    std::mutex mutex;
    std::deque<uint64_t> totals = {5000, 255000, 100, 1100, 2001100};
    std::atomic<int> reads{0};
    auto source = std::make_shared<NWPathTestSource>();
    auto monitor = ConnectivityMonitor::make(NWPathMonitor::make(source), [&] {
        std::lock_guard lock(mutex);
        // Once the script has run out the counter reads 0, since taking the front of an empty
        // deque is undefined.
        uint64_t value = totals.empty() ? 0 : totals.front();
        if (!totals.empty()) totals.pop_front();
        ++reads;
        return value;
    });
    std::vector<std::string> texts;
    auto sub = monitor->networkSpeed.sinkChanges([&](const std::string& text) { texts.push_back(text); });
    for (int tick = 1; tick <= 5; ++tick) {
        // The next tick is scheduled just after a read: half-second steps never pass two.
        ASSERT_TRUE(waitFor([&] {
            if (reads.load() >= tick) return true;
            clock.advance(0.5);
            return MainLoop::runUntil([&] { return reads.load() >= tick; }, 0.05);
        })) << tick;
        // Waits for the text of this read before the clock moves on. The first read has none,
        // hence one less than the tick.
        ASSERT_TRUE(waitFor([&] { return texts.size() >= size_t(tick - 1); })) << tick;
    }
    monitor->stop();
    // The first sample publishes nothing; a counter that went back reads as nothing received.
    EXPECT_EQ(texts, (std::vector<std::string>{"250 KB/s", "Zero KB/s", "1 KB/s", "2 MB/s"}));
}

TEST(Connectivity, LoopbackDownloadMovesTheSpeedTextAndTheLoadingViewShowsIt) {
    if (!Peers::available()) GTEST_SKIP() << "nginx on loopback is not running (LUMORA_PEERS_DIR)";
    URL big =
        *URL::string(Peers::publish(MediaFixtures::bytesFile(32 * 1000 * 1000, 7), "connectivity-32mb.bin"));
    // No counter is passed here, so the monitor measures with its default one.
    auto monitor = ConnectivityMonitor::make(NWPathMonitor::make(std::make_shared<NWPathTestSource>()));
    auto coordinator = std::make_shared<PlayerLayerCoordinatorView::Coordinator>();
    auto loading = HostingView::make(AnyView(LoadingProgressView{coordinator}).environmentObject(monitor));
    // Looked up afresh on each call, because the label comes and goes with the resource flag. Null
    // means that it isn't shown.
    auto speedLabel = [&]() -> UILabel* {
        auto box = loading->viewWithIdentifier("networkSpeed");
        return box ? static_cast<UILabel*>(box->subviews()[0].get()) : nullptr;
    };
    coordinator->isNtwkResource.set(true);

    std::atomic<bool> done{false};
    std::atomic<int> fetched{0};
    std::atomic<int> inFlight{0};
    // The closure calls itself through a reference to this variable, so the variable has to
    // outlive the last completion.
    std::function<void()> fetch = [&] {
        ++inFlight;
        URLSession::shared()
            ->dataTask(URLRequest(big),
                       [&](auto&&...) {
                           ++fetched;
                           // The next download is counted before this one is taken off, so the
                           // count goes 1, 2, 1 and can't touch zero while the chain is still
                           // running.
                           if (!done) fetch();
                           --inFlight;
                       })
            ->resume();
    };
    fetch();
    bool moved = waitFor([&] {
        auto text = monitor->networkSpeed.get();
        return text.find("MB/s") != std::string::npos;
    });
    done = true;
    EXPECT_TRUE(moved) << "last text: " << monitor->networkSpeed.get() << ", downloads: " << fetched.load();
    // Both sides are read again on each try, since the published text may change while the label
    // catches up.
    EXPECT_TRUE(waitFor([&] { return speedLabel() && speedLabel()->text() == monitor->networkSpeed.get(); }));
    coordinator->isNtwkResource.set(false);
    EXPECT_TRUE(waitFor([&] { return !speedLabel(); }))
        << "a file shows the spinner only";
    monitor->stop();
    // The download under way ends before the counters it uses go.
    EXPECT_TRUE(waitFor([&] { return inFlight.load() == 0; }));
}

} // namespace
