/*
 * Checks how network interfaces are classified, how a path monitor delivers its paths, and what
 * the netlink source reports about the running machine. The monitor tests push paths into a
 * NWPathTestSource; the handler stores what arrives in a Recorder, and the test thread waits for a
 * count before it reads a snapshot. Classification runs against a fake folder tree, so its results
 * don't depend on the machine. The netlink tests do read the real machine, so they compare against
 * its own route table or an earlier snapshot instead of fixed values.
 */
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Network/NWPathMonitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <net/if_arp.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Type = NWInterface::InterfaceType;

// Handlers append on a dispatch queue while the test thread polls, so every access to the vector
// goes through the mutex.
struct Recorder {
    std::mutex mutex;
    std::vector<NWPath> paths;
    void add(const NWPath& path) {
        std::lock_guard lock(mutex);
        paths.push_back(path);
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return paths.size();
    }
    // Returns a copy made under the lock, so the caller can index it freely while later deliveries
    // may still append.
    std::vector<NWPath> snapshot() {
        std::lock_guard lock(mutex);
        return paths;
    }
};

NWPath satisfied(std::vector<NWInterface> interfaces) {
    NWPath path;
    path.status = NWPath::Status::satisfied;
    path.availableInterfaces = std::move(interfaces);
    return path;
}

// A stand-in for /sys/class/net built in the test's private folder.
class FakeSysfs {
public:
    // Needs LUMORA_HOME in the environment. The tree is wiped first, because an entry left by an
    // earlier run, such as a "device" folder, could change how an interface is classified.
    FakeSysfs() {
        root_ = std::filesystem::path(std::getenv("LUMORA_HOME")) / "sysfs-net";
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    // Each entry becomes a folder, even where the kernel would show a link. The uevent file is
    // written in every case and is empty when no text is passed.
    void add(const std::string& name, std::vector<std::string> entries, std::string uevent = {}) {
        auto dir = root_ / name;
        std::filesystem::create_directories(dir);
        for (const auto& entry : entries)
            std::filesystem::create_directories(dir / entry);
        std::ofstream(dir / "uevent") << uevent;
    }
    std::string root() const { return root_.string(); }

private:
    std::filesystem::path root_;
};

// Each case isolates one clue. "wlp2s0" has no uevent text, so "phy80211" must be enough for wifi;
// "enp3s0" and "veth12" are both Ethernet by ARP type, and the "device" entry is what makes the
// first wired and the second other. "missing0" has no folder at all and must still give an answer.
TEST(InterfaceKind, FollowsWhatTheKernelShows) {
    FakeSysfs sysfs;
    sysfs.add("wlan0", {"wireless", "device"}, "DEVTYPE=wlan\nINTERFACE=wlan0\n");
    sysfs.add("wlp2s0", {"phy80211", "device"});
    sysfs.add("wwan0", {"device"}, "DEVTYPE=wwan\nINTERFACE=wwan0\n");
    sysfs.add("enp3s0", {"device"}, "INTERFACE=enp3s0\n");
    sysfs.add("veth12", {}, "INTERFACE=veth12\n");
    sysfs.add("br0", {"bridge"}, "DEVTYPE=bridge\n");
    sysfs.add("lo", {});
    sysfs.add("tun0", {}, "DEVTYPE=tun\n");

    struct Case {
        const char* name;
        unsigned arp;
        Type expected;
    } cases[] = {
        {"wlan0", ARPHRD_ETHER, Type::wifi},     {"wlp2s0", ARPHRD_ETHER, Type::wifi},
        {"wwan0", ARPHRD_ETHER, Type::cellular}, {"enp3s0", ARPHRD_ETHER, Type::wiredEthernet},
        {"veth12", ARPHRD_ETHER, Type::other},   {"br0", ARPHRD_ETHER, Type::other},
        {"lo", ARPHRD_LOOPBACK, Type::loopback}, {"tun0", ARPHRD_NONE, Type::other},
        {"missing0", ARPHRD_ETHER, Type::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyInterface(sysfs.root(), c.name, c.arp), c.expected) << c.name;
    }
}

TEST(PathMonitor, DeliversTheCurrentPathThenChangesInOrderOnTheGivenQueue) {
    auto source = std::make_shared<NWPathTestSource>();
    auto monitor = NWPathMonitor::make(source);
    auto queue = DispatchQueue::make("test.pathmonitor");
    Recorder recorder;
    // Starts true and can only turn false, so a single delivery off the queue is remembered until
    // the final check.
    std::atomic<bool> onQueue{true};
    monitor->setPathUpdateHandler([&](const NWPath& path) {
        if (!queue->isCurrent()) onQueue = false;
        recorder.add(path);
    });
    monitor->start(queue);
    EXPECT_TRUE(source->isStarted());

    NWPath wifi = satisfied({{"wlan0", Type::wifi, 3}});
    NWPath wired = satisfied({{"eth0", Type::wiredEthernet, 2}});
    source->push(wifi);
    source->push(wifi); // no change: the source reports nothing
    source->push(wired);
    source->push(NWPath{});
    // Four deliveries are due: the path at start, wifi, wired, then the empty path. The second
    // wifi push adds none.
    ASSERT_TRUE(MainLoop::runUntil([&] { return recorder.count() >= 4; }, 10));
    // The empty block runs behind what is already queued, so a surplus delivery, such as one for
    // the repeated wifi path, would be in the snapshot and break the exact count below.
    queue->sync([] {});

    auto paths = recorder.snapshot();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0].status, NWPath::Status::unsatisfied);
    EXPECT_EQ(paths[1], wifi);
    EXPECT_EQ(paths[2], wired);
    EXPECT_EQ(paths[3].status, NWPath::Status::unsatisfied);
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(monitor->currentPath().status, NWPath::Status::unsatisfied);
}

// A concurrent queue may run blocks side by side, so the order seen here has to come from the
// monitor and not from the queue.
TEST(PathMonitor, KeepsOrderOnAConcurrentQueue) {
    auto source = std::make_shared<NWPathTestSource>();
    auto monitor = NWPathMonitor::make(source);
    Recorder recorder;
    monitor->setPathUpdateHandler([&](const NWPath& path) { recorder.add(path); });
    monitor->start(DispatchQueue::global(DispatchQoS::background));
    // Every path differs from the one before it in name and index, so none is dropped as
    // unchanged.
    for (int i = 1; i <= 200; ++i)
        source->push(satisfied({{"eth" + std::to_string(i), Type::other, i}}));
    // 200 pushes plus the path at start make 201. That first path takes slot 0, which is why push
    // i is expected at paths[i].
    ASSERT_TRUE(MainLoop::runUntil([&] { return recorder.count() >= 201; }, 10));
    auto paths = recorder.snapshot();
    for (int i = 1; i <= 200; ++i)
        EXPECT_EQ(paths[i].availableInterfaces.at(0).index, i);
}

TEST(PathMonitor, CancelStopsDeliveries) {
    auto source = std::make_shared<NWPathTestSource>();
    auto monitor = NWPathMonitor::make(source);
    Recorder recorder;
    monitor->setPathUpdateHandler([&](const NWPath& path) { recorder.add(path); });
    auto queue = DispatchQueue::make("test.pathmonitor.cancel");
    monitor->start(queue);
    // Lets the delivery of the starting path finish before the cancel; without this wait the count
    // of 1 below would depend on timing.
    queue->sync([] {});
    monitor->cancel();
    EXPECT_FALSE(source->isStarted());
    source->push(satisfied({{"wlan0", Type::wifi, 3}}));
    // Drains the queue, so a delivery that slipped through after the cancel would be counted
    // before the check.
    queue->sync([] {});
    EXPECT_EQ(recorder.count(), 1u);
    monitor->start(queue); // a cancelled monitor stays cancelled
    EXPECT_FALSE(source->isStarted());
}

TEST(PathUsesInterfaceType, LooksAtEveryInterface) {
    // Cellular comes second in the list, so a test of the first interface alone would fail here.
    NWPath path = satisfied({{"wlan0", Type::wifi, 3}, {"wwan0", Type::cellular, 4}});
    EXPECT_TRUE(path.usesInterfaceType(Type::wifi));
    EXPECT_TRUE(path.usesInterfaceType(Type::cellular));
    EXPECT_FALSE(path.usesInterfaceType(Type::wiredEthernet));
}

// The interfaces that carry a default route in /proc/net/route, read independently of netlink.
std::vector<std::string> ipv4DefaultRouteInterfaces() {
    // If the file cannot be opened, the reads fail and the list comes back empty, which the caller
    // treats as a machine without a default route.
    std::ifstream in("/proc/net/route");
    std::string line;
    // The first row holds the column titles.
    std::getline(in, line);
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refcnt, use, metric, mask;
        fields >> name >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask;
        // The flags are printed in hexadecimal, hence base 16: "0003" gives 3, whose lowest bit is
        // set, so such a row passes.
        unsigned flagBits = std::stoul(flags, nullptr, 16);
        if (destination == "00000000" && mask == "00000000" && (flagBits & 0x1)) names.push_back(name);
    }
    return names;
}

TEST(NetlinkPathSource, SeesTheDefaultRouteOfThisMachine) {
    NetlinkPathSource source;
    NWPath path = source.snapshot();
    auto expected = ipv4DefaultRouteInterfaces();
    // Checked in one direction only. The path may hold more interfaces than this list, since the
    // file covers IPv4 alone. With an empty list this loop and the status check are skipped, and
    // the last loop still applies.
    for (const auto& name : expected) {
        bool found = false;
        for (const auto& interface : path.availableInterfaces) {
            found |= interface.name == name;
        }
        EXPECT_TRUE(found) << name << " carries the IPv4 default route";
    }
    if (!expected.empty()) {
        EXPECT_EQ(path.status, NWPath::Status::satisfied);
    }
    for (const auto& interface : path.availableInterfaces) {
        EXPECT_NE(interface.type, Type::loopback) << interface.name;
        EXPECT_GT(interface.index, 0);
    }
}

TEST(NetlinkPathSource, MonitorReportsTheCurrentPathAtStart) {
    auto source = std::make_shared<NetlinkPathSource>();
    // Taken before the monitor starts, so the comparison holds as long as the machine's network
    // does not change in between.
    NWPath expected = source->snapshot();
    auto monitor = NWPathMonitor::make(source);
    Recorder recorder;
    monitor->setPathUpdateHandler([&](const NWPath& path) { recorder.add(path); });
    monitor->start(DispatchQueue::global(DispatchQoS::background));
    ASSERT_TRUE(MainLoop::runUntil([&] { return recorder.count() >= 1; }, 10));
    EXPECT_EQ(recorder.snapshot().front(), expected);
    // The handler refers to the recorder, which is declared after the monitor and so destroyed
    // before it; deliveries are ended while it still exists.
    monitor->cancel();
}

} // namespace
