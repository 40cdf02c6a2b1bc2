/*
 * Feeds made-up network paths to the detector and compares what it does, in order, with lists of
 * event names. The harness replaces the detector's services with recorders and observes its two
 * notices, so service calls and notices end up in one list. A test pushes a path, calls settle()
 * to let the queues and the main loop finish, and then reads the events and the stored kind. Each
 * test first settles the offline path that arrives at start, so later lists hold just what its own
 * pushes caused.
 */
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using Type = NWInterface::InterfaceType;

NWPath path(std::vector<NWInterface> interfaces) {
    NWPath p;
    p.status = NWPath::Status::satisfied;
    p.availableInterfaces = std::move(interfaces);
    return p;
}

const NWInterface kWifi{"wlan0", Type::wifi, 3};
const NWInterface kCellular{"wwan0", Type::cellular, 4};
const NWInterface kWired{"enp3s0", Type::wiredEthernet, 2};

// A detector over the test path source, with every outside service recorded.
struct Harness {
    // Guards the event list, because recorders can run on the two queues as well as on the test's
    // thread.
    std::mutex mutex;
    std::vector<std::string> events;
    std::shared_ptr<NWPathTestSource> source = std::make_shared<NWPathTestSource>();
    std::shared_ptr<NotificationCenter> center = NotificationCenter::make();
    std::shared_ptr<DispatchQueue> updates = DispatchQueue::make("test.network.updates");
    std::shared_ptr<DispatchQueue> resolves = DispatchQueue::make("test.network.resolve");
    std::unique_ptr<NetworkInfoDetector> detector;
    std::vector<NotificationToken> tokens;

    // The order matters: the observers read the detector when a notice arrives, so it must exist
    // before they are added, and monitoring starts last so that the first path is already
    // recorded.
    Harness() {
        NetworkInfoDetector::Services services;
        services.fetchRemoteConfig = [this] { add("fetchConfig"); };
        // Completes at once with success, so a resolution ends inside the call. The skip flag goes
        // into the event's text, so an exact search for "resolve" matches only a resolution that
        // did not skip the test.
        services.resolverDomains = [this](bool skipSpeedTest, std::function<void(bool)> completion) {
            add(skipSpeedTest ? "resolve without image test" : "resolve");
            completion(true);
        };
        services.setSyncNetworkAvailable = [this](bool available) {
            add(available ? "sync on" : "sync off");
        };
        services.syncFirstNetworkFollowUp = [this] { add("followUp"); };
        services.suspendDownloadsForCellular = [this] { add("suspendDownloads"); };
        services.notificationCenter = center;
        services.updateQueue = updates;
        services.resolveQueue = resolves;
        detector = std::make_unique<NetworkInfoDetector>(services, NWPathMonitor::make(source));
        for (const char* name : {kNotificationNetworkChanged, kNotificationNetworkFirstAvaliable}) {
            // Records the kind stored at the moment of delivery, which shows whether the detector
            // posted before or after it stored the new kind.
            tokens.push_back(center->addObserver(name, nullptr, nullptr, [this](const Notification& n) {
                add(n.name + " seen " + rawName(detector->storedStatusType()));
            }));
        }
        detector->startMonitoring();
    }
    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        // A moved-from vector has unspecified contents, so the clear is what makes the next take()
        // start from an empty list.
        auto out = std::move(events);
        events.clear();
        return out;
    }
    // Lets the path updates, the host resolutions and the main queue run dry (each may feed
    // another), then hands over what was recorded: at least `expected` events.
    std::vector<std::string> settle(size_t expected) {
        // sync() returns after the work queued ahead of it, so one pass empties both queues and
        // then the main loop. If the main loop ran anything, that work may have queued more, so
        // the pass repeats until a drain finds nothing.
        do {
            updates->sync([] {});
            resolves->sync([] {});
        } while (MainLoop::drain() > 0);
        auto events = take();
        // A lower bound only; tests that care about exact events compare the returned list
        // themselves.
        EXPECT_GE(events.size(), expected);
        return events;
    }
};

bool has(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

TEST(NetworkDetection, FirstWifiPathRunsTheFirstNetworkStepsThenAnnouncesTheKind) {
    Harness h;
    auto initial = h.settle(1); // the offline path at start
    EXPECT_EQ(initial, (std::vector<std::string>{"sync off"})) << "no network at launch posts nothing";
    EXPECT_EQ(h.detector->storedStatusType(), NetworkStatusType::offline);

    h.source->push(path({kWifi}));
    // Six events: the four in the ordered list below, plus one "resolve" and one "followUp".
    auto events = h.settle(6);
    std::vector<std::string> ordered;
    for (const auto& e : events) {
        // These two are left out of the ordered comparison, so the test accepts them at any
        // position and checks their presence separately.
        if (e != "resolve" && e != "followUp") ordered.push_back(e);
    }
    // The first-network notice still sees the old offline kind, while the change notice sees wifi,
    // so the new kind must be stored between the two posts.
    EXPECT_EQ(ordered,
              (std::vector<std::string>{"fetchConfig", "kNotificationNetworkFirstAvaliable seen offline",
                                        "sync on", "kNotificationNetworkChanged seen wifi"}));
    EXPECT_TRUE(has(events, "resolve"));
    EXPECT_TRUE(has(events, "followUp"));
    EXPECT_TRUE(h.detector->isNetworkFirstAvaliable());
    EXPECT_EQ(h.detector->storedStatusType(), NetworkStatusType::wifi);
}

TEST(NetworkDetection, ARepeatedKindPostsNothingAndResolvesNothing) {
    Harness h;
    h.settle(1);
    h.source->push(path({kWifi}));
    h.settle(6);
    // Adding a wired interface leaves the kind at wifi, so both pushes count as repeats. Each
    // still reports that sync is available, hence exactly two "sync on" events.
    h.source->push(path({kWifi, kWired}), true);
    h.source->push(path({kWifi}), true);
    auto events = h.settle(0);
    EXPECT_EQ(events, (std::vector<std::string>{"sync on", "sync on"}));
}

TEST(NetworkDetection, LosingAndRegainingDoesNotRepeatTheFirstNetworkSteps) {
    Harness h;
    h.settle(1);
    h.source->push(path({kWired}));
    h.settle(6);
    EXPECT_EQ(h.detector->storedStatusType(), NetworkStatusType::wiredEthernet);
    // A default path stands for no network. Losing the network is announced but starts no
    // resolution, and the first-network flag stays set.
    h.source->push(NWPath{});
    auto lost = h.settle(2);
    EXPECT_EQ(lost, (std::vector<std::string>{"sync off", "kNotificationNetworkChanged seen offline"}));
    EXPECT_TRUE(h.detector->isNetworkFirstAvaliable());
    h.source->push(path({kWired}));
    auto regained = h.settle(3);
    EXPECT_FALSE(has(regained, "fetchConfig"));
    EXPECT_FALSE(has(regained, "followUp"));
    EXPECT_TRUE(has(regained, "kNotificationNetworkChanged seen wiredEthernet"));
    // The flag is already true here, so the setter sees no change from false to true and must not
    // run the first-network steps again.
    h.detector->setNetworkFirstAvaliable(true);
    EXPECT_TRUE(h.take().empty()) << "setting it again runs nothing";
}

TEST(NetworkDetection, WifiWinsOverCellularAndUnknownKindsChangeNothing) {
    Harness h;
    h.settle(1);
    // Cellular is listed first, so wifi has to win by its kind and not by its place in the list.
    h.source->push(path({kCellular, kWifi}));
    h.settle(6);
    EXPECT_EQ(h.detector->storedStatusType(), NetworkStatusType::wifi);
    NWPath nothingKnown;
    nothingKnown.status = NWPath::Status::satisfied;
    // Satisfied but without interfaces: sync is switched on, yet there is no kind to store, so
    // wifi stays and no change is announced.
    h.source->push(nothingKnown);
    auto events = h.settle(0);
    EXPECT_EQ(events, std::vector<std::string>{"sync on"});
    EXPECT_EQ(h.detector->storedStatusType(), NetworkStatusType::wifi);
}

TEST(NetworkDetection, CellularStopsDownloadsOnlyWhenCellularDataIsNotAllowed) {
    for (bool allowed : {false, true}) {
        CXDefaults::set(allowed, kAllowsCellularAccessKey);
        Harness h;
        h.settle(1);
        // Going through wifi first gets the first-network steps out of the way, so the events
        // taken below belong to the switch to cellular.
        h.source->push(path({kWifi}));
        h.settle(6);
        h.source->push(path({kCellular}));
        auto events = h.settle(3);
        EXPECT_EQ(has(events, "suspendDownloads"), !allowed) << "allowed " << allowed;
        EXPECT_EQ(h.detector->storedStatusType(), NetworkStatusType::cellular);
    }
    // Removes the override so that later tests in this process don't inherit it; a failed EXPECT
    // above does not return early, so this line is still reached.
    CXDefaults::set(std::nullopt, kAllowsCellularAccessKey);
}

} // namespace
