// The Bonjour browser's states: from a real Avahi daemon in the test's own network namespace,
// with no daemon at all, and from the scripted seam.

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Network/NWBrowser.h"
#include "tests/support/AvahiPeer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = NWBrowser::State::Kind;

// Records the reported states in order. The handler captures this object by address, so the tests
// declare it before the browser it follows.
struct States {
    std::vector<NWBrowser::State> seen;
    void follow(NWBrowser& browser) {
        browser.stateUpdateHandler = [this](const NWBrowser::State& state) { seen.push_back(state); };
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> kinds;
        for (const auto& s : seen)
            kinds.push_back(s.kind);
        return kinds;
    }
};

// Leaves the domain unset, which start() passes to the discovery as an empty string.
std::shared_ptr<NWBrowser> probeBrowser(std::shared_ptr<ServiceDiscovery> discovery) {
    NWBrowser::Parameters parameters;
    parameters.includePeerToPeer = true;
    return NWBrowser::make(NWBrowser::Descriptor::bonjour("_bonjour._tcp"), parameters, std::move(discovery));
}

TEST(NWBrowserAvahi, IsReadyWhileTheDaemonBrowsesAndCancelledAfterCancel) {
    AvahiPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error();
    States states;
    auto browser = probeBrowser(ServiceDiscovery::makeAvahi());
    states.follow(*browser);
    browser->start(DispatchQueue::main());
    // The states arrive through the main queue, so the loop has to run on this thread while the
    // test waits.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !states.seen.empty(); }, 30));
    EXPECT_EQ(states.kinds(), std::vector<Kind>{Kind::ready});
    browser->cancel();
    ASSERT_TRUE(MainLoop::runUntil([&] { return states.seen.size() == 2; }, 30));
    EXPECT_EQ(states.seen.back(), (NWBrowser::State{Kind::cancelled, std::nullopt}));
}

// Expects an environment in which no Avahi daemon runs; the failure must come as a state with its
// error, not from start() itself.
TEST(NWBrowserWithoutDaemon, FailsWithTheDaemonMissing) {
    States states;
    auto browser = probeBrowser(ServiceDiscovery::makeAvahi());
    states.follow(*browser);
    browser->start(DispatchQueue::main());
    ASSERT_TRUE(MainLoop::runUntil([&] { return !states.seen.empty(); }, 30));
    // Delivers whatever is still queued, so that a second state after the failure would show in
    // the next check.
    MainLoop::drain();
    ASSERT_EQ(states.kinds(), std::vector<Kind>{Kind::failed});
    ASSERT_TRUE(states.seen[0].error);
    EXPECT_EQ(states.seen[0].error->dnsServiceError, DNSServiceError::serviceNotRunning);
    EXPECT_NE(states.seen[0].error->localizedDescription().find("not running"), std::string::npos);
}

// Takes a browser through each outcome of a browse and then cancels it. In the "refused" case
// policyDenied becomes waiting with that error, and after the cancel the list is waiting,
// cancelled.
TEST(NWBrowserScripted, StatesFollowTheDiscoveryAndEndAtCancel) {
    struct Case {
        const char* what;
        // Plays the daemon's answer to the first browse, index 0.
        std::function<void(ScriptedServiceDiscovery&)> script;
        std::vector<Kind> expected;
        std::optional<int> error;
    };
    const std::vector<Case> cases = {
        {"browsing", [](auto& d) { d.started(0); }, {Kind::ready}, std::nullopt},
        {"refused", [](auto& d) { d.failBrowse(0, DNSServiceError::policyDenied); }, {Kind::waiting},
         DNSServiceError::policyDenied},
        {"broken", [](auto& d) { d.failBrowse(0, DNSServiceError::unknown); }, {Kind::failed}, DNSServiceError::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New objects for each case, as a browser can be started only once and stays cancelled.
        auto discovery = std::make_shared<ScriptedServiceDiscovery>();
        States states;
        auto browser = probeBrowser(discovery);
        states.follow(*browser);
        browser->start(DispatchQueue::main());
        browser->start(DispatchQueue::main()); // ignored
        // A single browse shows that the second start() asked the discovery for nothing.
        ASSERT_EQ(discovery->browses().size(), 1u);
        EXPECT_EQ(discovery->browses()[0].type, "_bonjour._tcp");
        EXPECT_EQ(discovery->browses()[0].domain, "");
        c.script(*discovery);
        // The browser posts each answer to the main queue, so nothing is recorded until this runs.
        MainLoop::drain();
        EXPECT_EQ(states.kinds(), c.expected);
        // Reduced to an optional code, so that a state without an error compares equal to the
        // nullopt of the "browsing" case.
        EXPECT_EQ(states.seen.back().error ? std::optional<int>(states.seen.back().error->dnsServiceError)
                                           : std::nullopt,
                  c.error);
        browser->cancel();
        MainLoop::drain();
        auto expected = c.expected;
        // Cancelled follows each of these outcomes, failed included: enter() turns it away only
        // when the browser is already cancelled.
        expected.push_back(Kind::cancelled);
        EXPECT_EQ(states.kinds(), expected);
    }
}

// Covers an answer that is already in the queue when the cancel comes.
TEST(NWBrowserScripted, WhatTheDaemonSaidBeforeACancelIsNotReportedAfterIt) {
    auto discovery = std::make_shared<ScriptedServiceDiscovery>();
    States states;
    auto browser = probeBrowser(discovery);
    states.follow(*browser);
    browser->start(DispatchQueue::main());
    discovery->started(0); // queued on the main queue, not yet delivered
    browser->cancel();
    // cancel() drops its request directly, before the queue has run, so the browse has ended by
    // now.
    EXPECT_FALSE(discovery->browses()[0].active);
    // The owner may let go at once: the cancelled state still comes.
    std::weak_ptr<NWBrowser> weak = browser;
    browser.reset();
    MainLoop::drain();
    // Two blocks were queued. The one for ready finds cancelRequested_ set and is dropped in
    // enter(); the one from cancel() then reports.
    EXPECT_EQ(states.kinds(), std::vector<Kind>{Kind::cancelled});
    // The block queued by cancel() held the last reference, so the browser goes once that block
    // has run and been released.
    EXPECT_TRUE(weak.expired());
}

} // namespace
