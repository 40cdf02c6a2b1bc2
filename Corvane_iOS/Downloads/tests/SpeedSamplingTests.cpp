/*
 * Checks speed texts and byte counters against figures worked out by hand, with a manual clock for
 * time and fed-in counts for traffic, apart from one read of the machine's own interfaces. The
 * per-task tests feed chunks to record() and read the text back from storedSpeed(). The network
 * test goes through the whole path: the clock moves, the calculator reads the counter source, and
 * the text arrives once the main loop is drained. The counter source is shared state, so each test
 * that replaces it sets nullptr at its end.
 */
#include "Corvane_iOS/Downloads/CXDataTaskSpeedCalculator.h"
#include "Corvane_iOS/Downloads/DataUsage.h"
#include "Corvane_iOS/Downloads/NetworkSpeedCalculator.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Interfaces = std::vector<NetworkInterfaceCounters::Interface>;

TEST(TaskSpeed, AWindowOfASecondOrMoreGivesItsAverage) {
    ScopedManualClock clock(100);
    CXDataTaskSpeedCalculator calculator;
    int stored = 0;
    // The chunks fall at 0.00 to 0.81 s and the clock ends at 0.90 s: 10,000 bytes recorded and no
    // figure stored. The callback counts how often one is.
    for (int i = 0; i < 10; ++i) {
        calculator.record(1000, [&] { ++stored; });
        clock.advance(0.09);
    }
    EXPECT_EQ(calculator.storedSpeed(), std::nullopt) << "0.9 s is no window yet";
    EXPECT_EQ(stored, 0);
    clock.advance(0.1);
    // The eleventh chunk comes at 1.0 s, closes the window and still counts in it: 11 × 1000 bytes
    // over 1 s.
    calculator.record(1000, [&] { ++stored; });
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(calculator.storedSpeed(), speedText(11000)) << "the whole window's bytes over its second";

    // 3 MiB over exactly 2 s.
    clock.advance(2);
    // The new window began where the last one closed, 2 s ago: 3,145,728 / 2 = 1,572,864 bytes a
    // second, which is 1.5 in binary units. A gap of 2 s does not yet count as a stall.
    calculator.record(3 << 20);
    EXPECT_EQ(calculator.storedSpeed(),
              ByteCountFormatter::string(1572864, ByteCountFormatter::CountStyle::binary) + "/s");
    EXPECT_EQ(*calculator.storedSpeed(), "1.5 MB/s");
    // No bytes: the text stays; a reset clears it and starts a new window.
    clock.advance(5);
    // Reading the text does not age it, however long ago the last chunk came; a new chunk or a
    // reset is needed to change it.
    EXPECT_EQ(*calculator.storedSpeed(), "1.5 MB/s");
    calculator.reset();
    EXPECT_EQ(calculator.storedSpeed(), std::nullopt);
    clock.advance(0.5);
    // Even a large chunk gives no figure while its window is this young.
    calculator.record(1 << 20);
    EXPECT_EQ(calculator.storedSpeed(), std::nullopt);
}

// Bytes that come after a wait (the connection, a queue, a stalled server) are timed from when
// they began to flow: the first chunk after a long wait is no figure of a few bytes a second.
TEST(TaskSpeed, AFigureIsTimedFromTheFirstBytesNotFromTheWaitBeforeThem) {
    struct Case {
        const char* what;
        double waitBefore; // seconds of silence before the flow
        bool resetFirst;
    };
    for (const Case& c : std::initializer_list<Case>{{"made long before the first bytes", 300, false},
                                                     {"reset, then connecting for a while", 20, true},
                                                     {"the first bytes at once", 0, false}}) {
        SCOPED_TRACE(c.what);
        ScopedManualClock clock(100);
        CXDataTaskSpeedCalculator calculator;
        // This adds 50 s of silence before the reset and 20 s after it; neither may count towards
        // the window.
        if (c.resetFirst) {
            clock.advance(50);
            calculator.reset();
        }
        clock.advance(c.waitBefore);
        // 16 KiB every 10 ms: 1.6 MB a second.
        std::vector<std::optional<std::string>> seen;
        // 150 chunks at 0 to 1.49 s; seen[i] is the text right after the chunk at i × 10 ms.
        for (int i = 0; i < 150; ++i) {
            calculator.record(16 << 10);
            seen.push_back(calculator.storedSpeed());
            clock.advance(0.01);
        }
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(seen[i], std::nullopt) << "a figure after " << i * 10 << " ms of flow";
        // Chunk 100, at 1.00 s, closes the first window with 101 chunks, or 1,654,784 bytes. The
        // last chunk comes at 1.49 s, when the second window is still open, so the first figure
        // stands.
        EXPECT_EQ(seen.back(), speedText(101 * (16 << 10))) << "the first second's bytes over that second";
    }

    // A stall: the figure from before it goes, and the bytes after it start a window of their own.
    ScopedManualClock clock(100);
    CXDataTaskSpeedCalculator calculator;
    // 101 chunks, the last at 1.00 s: just enough for a figure that the stall can then take away.
    for (int i = 0; i <= 100; ++i) {
        calculator.record(16 << 10);
        clock.advance(0.01);
    }
    ASSERT_TRUE(calculator.storedSpeed());
    // Longer than kPause, so the next chunk drops the old figure and starts a new window, with
    // itself as the first bytes.
    clock.advance(CXDataTaskSpeedCalculator::kPause + 7);
    calculator.record(16 << 10);
    EXPECT_EQ(calculator.storedSpeed(), std::nullopt) << "the speed of before the stall shown as current";
    clock.advance(1);
    // 1 s after the flow began again: two chunks, 32,768 bytes over 1 s.
    calculator.record(16 << 10);
    EXPECT_EQ(calculator.storedSpeed(), speedText(2 * (16 << 10)));
}

TEST(DataUsageCounts, LinksAreSortedIntoWiFiAndCellularByName) {
    DataUsage::setCounterSource([] {
        return Interfaces{{"lo", 1000, 1000},     {"eth0", 10, 1},    {"enp3s0", 20, 2},  {"wlan0", 40, 4},
                          {"wlp2s0", 80, 8},      {"wwan0", 300, 30}, {"docker0", 7, 7}, {"br-1", 7, 7},
                          {"tun0", 7, 7},         {"virbr0", 7, 7}};
    });
    // Wired links count with Wi-Fi: 10 + 20 + 40 + 80 = 150 received and 1 + 2 + 4 + 8 = 15 sent.
    // The amounts double, so a sum that is off shows which link was missed. Loopback, bridges and
    // tunnels add nothing.
    EXPECT_EQ(DataUsage::interfaceByteCounts(), (DataUsageCounts{150, 15, 300, 30}));
    DataUsage::setCounterSource(nullptr);
}

TEST(DataUsageCounts, TheKernelCountersAreReadFromSysfs) {
    // A made-up sysfs tree with counters past 32 bits, then the machine's own.
    std::string root = FileManager::defaultManager().temporaryDirectory() + "/sysfs-net";
    // A tree left by an earlier run could add interfaces of its own.
    std::filesystem::remove_all(root);
    // 6,000,000,000 is past 4,294,967,295, so a 32-bit counter would cut it.
    for (auto [name, rx] : std::vector<std::pair<std::string, std::string>>{{"eth0", "6000000000"}, {"lo", "5"}}) {
        std::filesystem::create_directories(root + "/" + name + "/statistics");
        std::ofstream(root + "/" + name + "/statistics/rx_bytes") << rx << "\n";
        std::ofstream(root + "/" + name + "/statistics/tx_bytes") << "7\n";
    }
    std::filesystem::create_directories(root + "/broken");
    auto interfaces = NetworkInterfaceCounters::interfaces(root);
    ASSERT_EQ(interfaces.size(), 2u) << "an interface without counters is left out";
    EXPECT_EQ(interfaces[0].name, "eth0");
    EXPECT_EQ(interfaces[0].receivedBytes, 6000000000u);
    EXPECT_EQ(interfaces[0].sentBytes, 7u);
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(NetworkInterfaceCounters::interfaces(root + "/none").empty());

    auto real = NetworkInterfaceCounters::interfaces();
    ASSERT_FALSE(real.empty()) << "this machine has at least its loopback";
    EXPECT_TRUE(std::any_of(real.begin(), real.end(), [](auto& i) { return i.name == "lo"; }));
}

TEST(NetworkSpeed, ReportsEachSecondsBytesAndClearsAfterThreeStillSeconds) {
    ScopedManualClock clock(10);
    uint64_t received = 1000;
    // Both captures are by reference, so the test moves the traffic by changing `received`.
    // Loopback carries three times as much; counted in, it would turn 2048 into 8192.
    DataUsage::setCounterSource([&] { return Interfaces{{"wlan0", received, 0}, {"lo", received * 3, 0}}; });
    auto calculator = std::make_shared<NetworkSpeedCalculator>();
    std::vector<std::string> texts;
    calculator->start([&](const std::string& text) { texts.push_back(text); });
    EXPECT_TRUE(calculator->isRunning());
    // Plays one second. The bytes are added before the clock moves, so the tick finds them, and
    // the drain lets the report arrive. nullopt means that no report came, while an empty string
    // is a report that clears the display.
    auto second = [&](uint64_t bytes) {
        received += bytes;
        size_t before = texts.size();
        clock.advance(1.0);
        MainLoop::drain();
        return texts.size() > before ? std::optional<std::string>(texts.back()) : std::nullopt;
    };
    EXPECT_EQ(second(2048), speedText(2048)) << "loopback traffic is not counted";
    EXPECT_EQ(second(0), std::nullopt);
    EXPECT_EQ(second(0), std::nullopt);
    EXPECT_EQ(second(0), "") << "the third still second clears the display";
    EXPECT_EQ(second(0), "") << "and every later one";
    EXPECT_EQ(second(4096), speedText(4096));
    EXPECT_EQ(second(0), std::nullopt) << "the count started again";
    // An interface that went away makes the total smaller: a still second, then measured from there.
    received = 10;
    // The total fell from 7144 to 10; an unsigned difference would wrap to an enormous speed. As
    // the second still second in a row it reports nothing, and 10 becomes the base for the 100
    // bytes that follow.
    EXPECT_EQ(second(0), std::nullopt);
    EXPECT_EQ(second(100), speedText(100));

    calculator->stop();
    EXPECT_FALSE(calculator->isRunning());
    size_t stopped = texts.size();
    // 5000 bytes would give a text if the calculator were still running.
    EXPECT_EQ(second(5000), std::nullopt);
    EXPECT_EQ(texts.size(), stopped);
    // The source refers to `received`, so it has to be taken out before that variable goes out of
    // scope.
    DataUsage::setCounterSource(nullptr);
}

} // namespace
