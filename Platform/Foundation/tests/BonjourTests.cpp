// Bonjour browsing, resolving and publishing: against a real Avahi daemon in a network
// namespace of the test's own, without any daemon, and through the scripted seam for the
// sequences a daemon does not produce on demand.

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NetService.h"
#include "Platform/Foundation/NetServiceBrowser.h"
#include "tests/support/AvahiPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every callback as a line, in order; services are kept so that they live while resolving.
struct Recorder : NetServiceBrowserDelegate, NetServiceDelegate {
    // One log shared by browser and service callbacks, so a test can check the order of events
    // across objects by comparing the whole vector.
    std::vector<std::string> events;
    std::vector<std::shared_ptr<NetService>> found;

    // Gives "?" when the dictionary carries no error code, so a callback without one shows up as
    // "didNotSearch ?" and fails to match an expected line instead of throwing.
    static std::string code(const std::map<std::string, int>& error) {
        auto it = error.find(NSNetServicesErrorCode);
        return it == error.end() ? "?" : std::to_string(it->second);
    }
    void netServiceBrowserWillSearch(NetServiceBrowser&) override { events.push_back("willSearch"); }
    void netServiceBrowserDidNotSearch(NetServiceBrowser&, const std::map<std::string, int>& e) override {
        events.push_back("didNotSearch " + code(e));
    }
    void netServiceBrowserDidFindService(NetServiceBrowser&, const std::shared_ptr<NetService>& s, bool more) override {
        found.push_back(s);
        // The flag becomes the last word of the line: "found Attic more" while others of the batch
        // follow, "found Attic last" when it closes the batch.
        events.push_back("found " + s->name() + (more ? " more" : " last"));
    }
    void netServiceBrowserDidStopSearch(NetServiceBrowser&) override { events.push_back("didStop"); }
    void netServiceWillResolve(NetService& s) override { events.push_back("willResolve " + s.name()); }
    void netServiceDidResolveAddress(NetService& s) override { events.push_back("resolved " + s.name()); }
    void netServiceDidNotResolve(NetService& s, const std::map<std::string, int>& e) override {
        events.push_back("didNotResolve " + s.name() + " " + code(e));
    }
    void netServiceWillPublish(NetService& s) override { events.push_back("willPublish " + s.name()); }
    void netServiceDidPublish(NetService& s) override { events.push_back("published " + s.name()); }
    void netServiceDidNotPublish(NetService& s, const std::map<std::string, int>& e) override {
        events.push_back("didNotPublish " + s.name() + " " + code(e));
    }
    void netServiceDidStop(NetService& s) override { events.push_back("serviceStopped " + s.name()); }

    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    // Searches the whole log, so an event that came before the call also counts. Two waits may
    // therefore be written in either order, but a second occurrence of the same line cannot be
    // waited for.
    bool waitFor(const std::string& event, double seconds = 30) {
        return MainLoop::runUntil([&] { return saw(event); }, seconds);
    }
    // The log on one line, for failure messages: it shows what did arrive when an expected event
    // did not.
    std::string all() const {
        std::string text;
        for (const auto& e : events)
            text += e + "; ";
        return text;
    }
};

TEST(BonjourAvahi, FindsEveryPublishedServerInOneBatchAndResolvesEach) {
    AvahiPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error();
    // Published without the trailing dot, while the search below asks for "_smb._tcp." and the
    // found services are expected to report the type with the dot.
    ASSERT_TRUE(peer.publish("Shelf NAS", "_smb._tcp", 445));
    ASSERT_TRUE(peer.publish("Attic", "_smb._tcp", 1445));
    ASSERT_TRUE(peer.publish("Printer", "_ipp._tcp", 631)); // another type: never found

    auto discovery = ServiceDiscovery::makeAvahi();
    auto recorder = std::make_shared<Recorder>();
    auto browser = NetServiceBrowser::make(discovery);
    browser->delegate = recorder;
    browser->searchForServices("_smb._tcp.", "local.");
    ASSERT_TRUE(MainLoop::runUntil([&] { return recorder->found.size() == 2; }, 30)) << recorder->all();
    ASSERT_EQ(recorder->events.front(), "willSearch");
    // One batch, in whichever order the daemon gives: the first says more are coming, the
    // last does not.
    ASSERT_EQ(recorder->events.size(), 3u) << recorder->all();
    // Index 0 is "willSearch", so the two finds sit at 1 and 2; the size check above must stay
    // fatal, since it keeps these indexes in range.
    EXPECT_TRUE(recorder->events[1].ends_with(" more") && recorder->events[2].ends_with(" last")) << recorder->all();
    std::vector<std::string> names{recorder->found[0]->name(), recorder->found[1]->name()};
    // Sorted because the daemon may report the two in either order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Attic", "Shelf NAS"}));
    for (const auto& service : recorder->found) {
        EXPECT_EQ(service->type(), "_smb._tcp.");
        EXPECT_EQ(service->domain(), "local.");
    }

    // Both lookups run at the same time, each with its own limit of 10 seconds. The delegate is
    // set before resolve() so that "willResolve" is logged too.
    for (const auto& service : recorder->found) {
        service->delegate = recorder;
        service->resolve(10);
    }
    ASSERT_TRUE(recorder->waitFor("resolved Attic")) << recorder->all();
    ASSERT_TRUE(recorder->waitFor("resolved Shelf NAS")) << recorder->all();
    EXPECT_TRUE(recorder->saw("willResolve Attic"));
    for (const auto& service : recorder->found) {
        // The two ports differ on purpose: 1445 for Attic and 445 for Shelf NAS show that each
        // answer reached its own service.
        EXPECT_EQ(service->port(), service->name() == "Attic" ? 1445 : 445);
        // Fatal, because the next line dereferences the host name.
        ASSERT_TRUE(service->hostName());
        EXPECT_TRUE(service->hostName()->ends_with(".local.")) << *service->hostName();
        EXPECT_EQ(service->addresses(), (std::vector<std::string>{"192.0.2.1"}));
    }

    browser->stop();
    ASSERT_TRUE(recorder->waitFor("didStop"));
    EXPECT_FALSE(browser->isSearching());
}

TEST(BonjourAvahi, PublishesAServiceThatABrowserFindsAndStopsIt) {
    AvahiPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error();
    auto discovery = ServiceDiscovery::makeAvahi();
    auto recorder = std::make_shared<Recorder>();
    // This form of make() takes a port and is used for publishing; a service to be looked up is
    // made from a DiscoveredService instead, as in the tests below.
    auto probe = NetService::make("local.", "_lnp._tcp.", "LocalNetworkPrivacy", 1100, discovery);
    probe->delegate = recorder;
    probe->publish();
    // Browsing begins only once the service is published, so the search has exactly one service of
    // this type to find and its line ends in "last".
    ASSERT_TRUE(recorder->waitFor("published LocalNetworkPrivacy")) << recorder->all();
    EXPECT_EQ(recorder->events.front(), "willPublish LocalNetworkPrivacy");

    auto browser = NetServiceBrowser::make(discovery);
    browser->delegate = recorder;
    browser->searchForServices("_lnp._tcp.", "local.");
    ASSERT_TRUE(recorder->waitFor("found LocalNetworkPrivacy last")) << recorder->all();

    // A second search while one runs is refused; the first goes on.
    browser->searchForServices("_lnp._tcp.", "local.");
    // The refusal reaches the same delegate as the running search, so only the error code tells it
    // from a search that failed.
    ASSERT_TRUE(recorder->waitFor("didNotSearch " + std::to_string(NetServicesError::activityInProgress)));
    EXPECT_TRUE(browser->isSearching());

    probe->stop();
    ASSERT_TRUE(recorder->waitFor("serviceStopped LocalNetworkPrivacy"));
}

TEST(BonjourAvahi, ASearchFailsWhenItsDaemonStops) {
    AvahiPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error();
    auto discovery = ServiceDiscovery::makeAvahi();
    auto recorder = std::make_shared<Recorder>();
    auto browser = NetServiceBrowser::make(discovery);
    browser->delegate = recorder;
    browser->searchForServices("_smb._tcp.", "local.");
    // The search must be under way before the daemon goes; otherwise this would test a search that
    // cannot start, which is the case of the next test.
    ASSERT_TRUE(recorder->waitFor("willSearch"));
    peer.stopDaemon();
    // A search that had already begun also reports its failure through didNotSearch, not through
    // didStop.
    ASSERT_TRUE(recorder->waitFor("didNotSearch " + std::to_string(NetServicesError::unknown))) << recorder->all();
    EXPECT_FALSE(browser->isSearching());
}

TEST(BonjourWithoutDaemon, NothingStartsAndNothingIsInvented) {
    // The test main points the system bus at a socket that does not exist.
    auto discovery = ServiceDiscovery::makeAvahi();
    auto recorder = std::make_shared<Recorder>();
    auto browser = NetServiceBrowser::make(discovery);
    browser->delegate = recorder;
    browser->searchForServices("_smb._tcp.", "local.");
    auto service = NetService::make("local.", "_lnp._tcp.", "Probe", 1100, discovery);
    service->delegate = recorder;
    service->publish();
    auto lookup = NetService::make(DiscoveredService{"Shelf", "_smb._tcp.", "local."}, discovery);
    lookup->delegate = recorder;
    lookup->resolve(10);
    const std::string code = std::to_string(NetServicesError::unknown);
    ASSERT_TRUE(recorder->waitFor("didNotSearch " + code)) << recorder->all();
    ASSERT_TRUE(recorder->waitFor("didNotPublish Probe " + code)) << recorder->all();
    ASSERT_TRUE(recorder->waitFor("didNotResolve Shelf " + code)) << recorder->all();
    // Lets anything still queued run, so that a surplus callback would appear in the exact
    // comparison below.
    MainLoop::drain();
    // The search fails without a "willSearch", whereas publishing and resolving announce
    // themselves first and then fail.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"didNotSearch " + code, "willPublish Probe",
                                                          "didNotPublish Probe " + code, "willResolve Shelf",
                                                          "didNotResolve Shelf " + code}));
    EXPECT_FALSE(browser->isSearching());
    EXPECT_FALSE(lookup->hostName());
}

TEST(BonjourScripted, AResolveThatOutlivesItsTimeOutFailsOnceAndItsLateAnswerIsDropped) {
    // In place before resolve(), so that the time-out runs on this clock and passes only when the
    // test advances it.
    ScopedManualClock clock;
    auto discovery = std::make_shared<ScriptedServiceDiscovery>();
    auto recorder = std::make_shared<Recorder>();
    // The fourth value, 2, is the interface index that the request is checked for below.
    auto service = NetService::make(DiscoveredService{"Shelf", "_smb._tcp.", "local.", 2, 0}, discovery);
    service->delegate = recorder;
    service->resolve(10);
    MainLoop::drain();
    ASSERT_EQ(discovery->resolves().size(), 1u);
    EXPECT_EQ(discovery->resolves()[0].service.interfaceIndex, 2); // asked where it was seen
    // 9.9 seconds is just short of the limit of 10; the further 0.2 makes 10.1 and passes it.
    clock.advance(9.9);
    MainLoop::drain();
    EXPECT_FALSE(recorder->saw("didNotResolve Shelf " + std::to_string(NetServicesError::timeout)));
    clock.advance(0.2);
    ASSERT_TRUE(recorder->waitFor("didNotResolve Shelf " + std::to_string(NetServicesError::timeout)));
    // The request ended with the time-out: a late answer finds nobody.
    EXPECT_FALSE(discovery->answerResolve(0, ResolvedService{"shelf.local.", 445, {"192.0.2.1"}}));
    // Gives a late answer the chance to show itself before the host name and the log are checked.
    MainLoop::drain();
    EXPECT_FALSE(service->hostName());
    // Comparing the whole log also proves that the failure came once and that no "resolved"
    // followed it.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"willResolve Shelf",
                                                          "didNotResolve Shelf " +
                                                              std::to_string(NetServicesError::timeout)}));
}

TEST(BonjourScripted, FindsStillQueuedWhenTheSearchStopsAreDropped) {
    auto discovery = std::make_shared<ScriptedServiceDiscovery>();
    auto recorder = std::make_shared<Recorder>();
    auto browser = NetServiceBrowser::make(discovery);
    browser->delegate = recorder;
    browser->searchForServices("_smb._tcp.", "local.");
    // The script accepts the start and the find, but their callbacks wait for the main loop, which
    // has not run yet.
    ASSERT_TRUE(discovery->started(0));
    ASSERT_TRUE(discovery->found(0, {"A", "_smb._tcp.", "local."}, true));
    browser->stop(); // before the main queue has turned
    // The underlying browse ends at once inside stop(), not when the loop next turns.
    EXPECT_FALSE(discovery->browses()[0].active);
    MainLoop::drain();
    // Even "willSearch" is gone: the start was queued as well, and stopping drops it together with
    // the find, leaving only "didStop".
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"didStop"}));
}

} // namespace
