// Local network discovery: the SMB detector and the launch's permission probe over the
// scripted discovery seam (exact callback sequences), and the SMB share form listing the
// servers that a real Avahi daemon publishes in the test's own network namespace.

#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Sources/LocalNetworkAuthorization.h"
#include "Corvane_iOS/Files/Sources/NetworkDetector.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "tests/support/AvahiPeer.h"

#include <gtest/gtest.h>

namespace {

// Turns each delegate callback into a short string, kept in arrival order, so a test can compare a
// whole sequence with one vector. The number of services handed over at a stop goes into a list of
// its own, which keeps the "stopped" entry the same whatever had resolved by then.
struct DetectorEvents : NetworkDetectorDelegate {
    std::vector<std::string> events;
    std::vector<size_t> servicesAtStop;
    void networkDetectorWillSearch(NetworkDetector& d) override {
        // The flag is read inside the callback because its value at that moment is what the test
        // checks; read after the drain it would already be set.
        events.push_back(std::string("willSearch running=") + (d.running ? "1" : "0"));
    }
    void networkDetectorDidNotSearch(NetworkDetector&, const std::map<std::string, int>& error) override {
        // The lookup by at throws when the code is absent, so an error without a code cannot be
        // recorded as a zero.
        events.push_back("didNotSearch " + std::to_string(error.at(NSNetServicesErrorCode)));
    }
    void networkDetectorDidResolve(NetworkDetector&, const std::shared_ptr<NetService>& service) override {
        events.push_back("resolved " + service->name());
    }
    void networkDetectorDidStopSearch(NetworkDetector&, const std::vector<std::shared_ptr<NetService>>& services) override {
        events.push_back("stopped");
        servicesAtStop.push_back(services.size());
    }
};

// Builds both the service fed into a browse and the one a resolve is later compared with, so equal
// names must give equal values here.
DiscoveredService smb(const std::string& name) { return {name, "_smb._tcp.", "local.", 3, 0}; }

// Keeps the order of the list, so a comparison with the result checks the order as well as the
// names.
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<NetService>>& services) {
    std::vector<std::string> out;
    for (const auto& s : services)
        out.push_back(s->name());
    return out;
}

// The test plays the daemon's part: it feeds starts, finds and answers into the scripted discovery
// that the detector was made with, then drains the main loop and looks at the lists, the flag and
// the recorded events. Discovery, detector and listener are built anew for each test, so browse
// and resolve indices start at 0.
class Detector : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedServiceDiscovery> discovery = std::make_shared<ScriptedServiceDiscovery>();
    std::shared_ptr<NetworkDetector> detector = NetworkDetector::make(discovery);
    std::shared_ptr<DetectorEvents> listener = std::make_shared<DetectorEvents>();
    void SetUp() override { detector->delegate = listener; }
};

TEST_F(Detector, ABatchOfThreeResolvesEachForTenSecondsAndStopsTheBrowserAfterTheThird) {
    // The manual clock is in place before the search starts, so the ten seconds of a resolve pass
    // through the advances below and not in real time.
    ScopedManualClock clock;
    detector->startSearch();
    ASSERT_EQ(discovery->browses().size(), 1u);
    EXPECT_EQ(discovery->browses()[0].type, "_smb._tcp.");
    EXPECT_EQ(discovery->browses()[0].domain, "local.");
    discovery->started(0);
    MainLoop::drain();
    // The delegate hears of the search before the flag is set.
    EXPECT_EQ(listener->events, std::vector<std::string>{"willSearch running=0"});
    EXPECT_TRUE(detector->running);

    // The last argument says whether more finds follow. With A and B it is true and the browse
    // stays active; C brings false, which ends the batch and with it the browse.
    discovery->found(0, smb("A"), true);
    discovery->found(0, smb("B"), true);
    MainLoop::drain();
    EXPECT_TRUE(discovery->browses()[0].active);
    discovery->found(0, smb("C"), false);
    MainLoop::drain();
    EXPECT_FALSE(discovery->browses()[0].active);
    // This list is filled by the finds alone: no resolve has been answered yet.
    EXPECT_EQ(namesOf(detector->templateServices), (std::vector<std::string>{"A", "B", "C"}));
    // One resolve per find, in the order of the finds: index 0 is A, 1 is B and 2 is C. The
    // answers below rely on these positions.
    ASSERT_EQ(discovery->resolves().size(), 3u);
    EXPECT_EQ(discovery->resolves()[1].service, smb("B"));
    // Stopped before anything resolved: requirement 4 comes with none, and the flag drops.
    EXPECT_EQ(listener->servicesAtStop, std::vector<size_t>{0});
    EXPECT_FALSE(detector->running);

    // The resolves go on after the search ended; B's answer comes first.
    discovery->answerResolve(1, ResolvedService{"b.local.", 445, {"192.0.2.9"}});
    // A was found first but answers second, so services lists B before A: that list follows the
    // answers, while templateServices keeps the order of the finds.
    discovery->answerResolve(0, ResolvedService{"a.local.", 445, {"192.0.2.8"}});
    MainLoop::drain();
    EXPECT_EQ(namesOf(detector->services), (std::vector<std::string>{"B", "A"}));
    // Each resolve has its ten seconds: C's ends at 10 s, not before.
    clock.advance(9.5);
    MainLoop::drain();
    EXPECT_TRUE(discovery->resolves()[2].active);
    // The two steps bracket the limit. At 9.5 s C's resolve is still active; one more second makes
    // 10.5 s, past the ten, and it has ended.
    clock.advance(1);
    MainLoop::drain();
    EXPECT_FALSE(discovery->resolves()[2].active);
    // C's timeout leaves no entry: the delegate hears of the two services that resolved, both
    // after the stop, and nothing about the third.
    EXPECT_EQ(listener->events, (std::vector<std::string>{"willSearch running=0", "stopped", "resolved B", "resolved A"}));
    // C stays among the found services although its resolve ran out.
    EXPECT_EQ(detector->templateServices.size(), 3u);
}

// One failing and one good resolve share a batch, so the test also shows that the failure of the
// first does not hold back the second.
TEST_F(Detector, AServiceThatFailsToResolveIsKeptAsFoundButNeverListed) {
    detector->startSearch();
    discovery->started(0);
    discovery->found(0, smb("Broken"), true);
    discovery->found(0, smb("Fine"), false);
    MainLoop::drain();
    // An answer without a service, together with an error, is how the script makes a resolve fail.
    discovery->answerResolve(0, std::nullopt, DNSServiceError::timeout);
    discovery->answerResolve(1, ResolvedService{"fine.local.", 445, {"192.0.2.7"}});
    MainLoop::drain();
    EXPECT_EQ(namesOf(detector->templateServices), (std::vector<std::string>{"Broken", "Fine"}));
    EXPECT_EQ(namesOf(detector->services), std::vector<std::string>{"Fine"});
    // Counts over the whole record, so a report for the failed service would show at whatever
    // place it came.
    EXPECT_EQ(std::count(listener->events.begin(), listener->events.end(), "resolved Broken"), 0);
}

// The first search leaves one service in each list, so that the later starts have something to
// empty.
TEST_F(Detector, EachStartEmptiesBothListsAndAFailedSearchClearsTheFlag) {
    detector->startSearch();
    discovery->started(0);
    discovery->found(0, smb("Old"), false);
    MainLoop::drain();
    // The answer carries no address and the service is still listed below, so an empty address
    // list does not count as a failed resolve.
    discovery->answerResolve(0, ResolvedService{"old.local.", 445, {}});
    MainLoop::drain();
    ASSERT_EQ(detector->services.size(), 1u);

    // The number is also the index of the new browse, as the first search took index 0: search 1
    // expects two browses so far, search 2 expects three. Round one starts after a search that
    // completed, round two after one that failed.
    for (size_t search : {1u, 2u}) {
        detector->startSearch();
        // Checked before the main loop runs again, so the lists must be emptied within startSearch
        // itself and not by a later callback.
        EXPECT_TRUE(detector->services.empty());
        EXPECT_TRUE(detector->templateServices.empty());
        ASSERT_EQ(discovery->browses().size(), search + 1);
        discovery->started(search);
        MainLoop::drain();
        EXPECT_TRUE(detector->running);
        discovery->failBrowse(search, DNSServiceError::serviceNotRunning);
        MainLoop::drain();
        EXPECT_FALSE(detector->running);
        // The delegate is given a NetServicesError code, not the DNS one that the browse failed
        // with: serviceNotRunning arrives as unknown.
        EXPECT_EQ(listener->events.back(), "didNotSearch " + std::to_string(NetServicesError::unknown));
    }
}

TEST_F(Detector, WithoutADelegateFindsAreStillResolvedAndCollected) {
    // Undoes what SetUp attached. The listener itself lives on in the fixture, so the empty record
    // at the end shows that it was not called.
    detector->delegate.reset();
    detector->startSearch();
    discovery->started(0);
    discovery->found(0, smb("Quiet"), false);
    MainLoop::drain();
    discovery->answerResolve(0, ResolvedService{"quiet.local.", 139, {"192.0.2.6"}});
    MainLoop::drain();
    EXPECT_FALSE(detector->running);
    ASSERT_EQ(namesOf(detector->services), std::vector<std::string>{"Quiet"});
    // Port 139 appears only in the resolve's answer, so reading it here proves that the answer was
    // stored in the service.
    EXPECT_EQ(detector->services[0]->port(), 139);
    EXPECT_TRUE(listener->events.empty());
}

// ---- The launch's probe -------------------------------------------------------------------------

class Probe : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedServiceDiscovery> discovery = std::make_shared<ScriptedServiceDiscovery>();
    std::vector<bool> answers;
    // Starts a probe and gives back a weak reference only. Once this returns, the probe lives by
    // the references its own handlers hold, so expired() in a test tells whether it has let go of
    // itself. The answer handler writes into the fixture's vector, where a second answer would
    // show as a second element.
    std::weak_ptr<LocalNetworkAuthorization> started() {
        auto probe = LocalNetworkAuthorization::make(discovery);
        probe->requestAuthorization([this](bool granted) { answers.push_back(granted); });
        std::weak_ptr<LocalNetworkAuthorization> weak = probe;
        EXPECT_EQ(probe->netService->name(), "LocalNetworkPrivacy");
        return weak; // the caller's reference goes here, as launch lets go of its own
    }
    // The probe makes two separate requests of different types: it browses for one and publishes
    // under another. The published service is therefore not what the browse looks for, and the
    // tests answer the two apart.
    void checkRequests() {
        ASSERT_EQ(discovery->browses().size(), 1u);
        EXPECT_EQ(discovery->browses()[0].type, "_bonjour._tcp");
        EXPECT_EQ(discovery->browses()[0].domain, "");
        ASSERT_EQ(discovery->publishes().size(), 1u);
        EXPECT_EQ(discovery->publishes()[0].service, (DiscoveredService{"LocalNetworkPrivacy", "_lnp._tcp.", "local."}));
        EXPECT_EQ(discovery->publishes()[0].port, 1100);
    }
};

TEST_F(Probe, APublishedServiceGrantsOnceAndTheProbeLetsGoOfEverything) {
    auto probe = started();
    checkRequests();
    discovery->started(0);
    MainLoop::drain();
    ASSERT_FALSE(probe.expired()) << "the browser's handler keeps the probe alive";
    // A browser that has merely started decides nothing; the answer waits for the publish or for a
    // browse error.
    EXPECT_TRUE(answers.empty());
    // Capturing begins after the earlier drain, so the text compared below was printed while the
    // publish was answered.
    testing::internal::CaptureStdout();
    discovery->answerPublish(0, 0);
    MainLoop::drain();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Local network permission has been granted\n");
    // Comparing the whole vector also checks the count: a second grant would make it two elements
    // long.
    EXPECT_EQ(answers, std::vector<bool>{true});
    // The browser was cancelled (its cancelled state ignored), the service stopped.
    EXPECT_FALSE(discovery->browses()[0].active);
    EXPECT_FALSE(discovery->publishes()[0].active);
    EXPECT_TRUE(probe.expired());
}

TEST_F(Probe, AWaitingBrowserDeniesOnceAndTheServiceCannotGrantAfterwards) {
    auto probe = started();
    testing::internal::CaptureStdout();
    // policyDenied takes the path that prints the "denied" prefix before the error's description.
    // The serviceNotRunning of the next test prints the description by itself, though both end in
    // a false answer.
    discovery->failBrowse(0, DNSServiceError::policyDenied);
    MainLoop::drain();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Local network permission has been denied: " + DNSServiceError::description(DNSServiceError::policyDenied) +
                  "\n");
    EXPECT_EQ(answers, std::vector<bool>{false});
    // A false result means that there was no active publish left to answer, so a late success has
    // no way to reach the probe.
    EXPECT_FALSE(discovery->answerPublish(0, 0)) << "the service was stopped";
    MainLoop::drain();
    // Looked at again after the late answer: had that one granted, the vector would now hold false
    // and true.
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(probe.expired());
}

// A browse error other than a refusal must answer the caller too. Without that the handler would
// never run and the probe would stay alive.
TEST_F(Probe, AFailedBrowserEndsTheProbeAsDeniedInsteadOfLeavingItsCallerWaiting) {
    auto probe = started();
    testing::internal::CaptureStdout();
    discovery->failBrowse(0, DNSServiceError::serviceNotRunning);
    MainLoop::drain();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              DNSServiceError::description(DNSServiceError::serviceNotRunning) + "\n");
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(discovery->publishes()[0].active);
    EXPECT_TRUE(probe.expired()) << "its objects are released";
}

// ---- The SMB share form, against a real daemon --------------------------------------------------

class ShareFormDiscovery : public BrowserTest {
protected:
    // The status is shared with the test, which changes what the form reads later by writing
    // through the pointer. It is attached before the push, because the form already acts on the
    // network status when it comes on screen.
    std::shared_ptr<AddFileProviderVC> showForm(std::shared_ptr<NetworkStatusType> status) {
        auto form = AddFileProviderVC::make(FileSourceProviderType::SMB, std::nullopt, false);
        form->networkStatus = [status] { return *status; };
        navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        host.setRoot(navigation);
        navigation->pushViewController(form, false);
        host.drain();
        return form;
    }
    // Asks the form for its rows and cells directly, as the table would, and sorts the names
    // because the daemon's services may arrive in either order.
    static std::vector<std::string> listed(AddFileProviderVC& form) {
        std::vector<std::string> out;
        auto& table = *form.foundDevicesTableView;
        for (int row = 0; row < form.numberOfRowsInSection(table, 0); ++row)
            out.push_back(form.cellForRowAt(table, IndexPath::forRow(row, 0))->textLabel()->text());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ShareFormDiscovery, ListsTheServersTheDaemonPublishesAndATapFillsTheServer) {
    AvahiPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error();
    ASSERT_TRUE(peer.publish("Shelf NAS", "_smb._tcp", 445));
    ASSERT_TRUE(peer.publish("Attic", "_smb._tcp", 1445));
    auto status = std::make_shared<NetworkStatusType>(NetworkStatusType::wiredEthernet);
    auto form = showForm(status);
    ASSERT_TRUE(form->foundDevicesTableView);
    // The daemon answers in real time, so the main loop is run until both servers are in the list,
    // with kWait as the limit.
    ASSERT_TRUE(MainLoop::runUntil([&] { return form->foundDevices.size() == 2; }, kWait));
    host.drain();
    EXPECT_EQ(listed(*form), (std::vector<std::string>{"Attic", "Shelf NAS"}));
    // The table's own count is checked beside the form's rows: it would stay behind if the list
    // changed without the table being reloaded.
    EXPECT_EQ(form->foundDevicesTableView->numberOfRows(), 2);
    EXPECT_FALSE(host.saveSnapshot(screenshotPath("files-smb-form-found-servers")));

    // The order of the two servers is not fixed, so the row to tap is looked up by name.
    for (int row = 0; row < 2; ++row) {
        if (form->foundDevices[row]->name() != "Attic") continue;
        form->didSelectRowAt(*form->foundDevicesTableView, IndexPath::forRow(row, 0));
    }
    // The tap fills in the resolved address, not the host name, and puts the service's name into
    // the field for the source's name.
    EXPECT_EQ(form->serverField->text(), "192.0.2.1");
    EXPECT_EQ(form->nameField->text(), "Attic");

    // Off the local network the list empties; back on it, the search runs again.
    *status = NetworkStatusType::cellular;
    // The form reads the network status again on this notification, so the new value must be
    // stored before the post.
    NotificationCenter::defaultCenter()->post(kNotificationNetworkChanged);
    host.drain();
    EXPECT_TRUE(form->foundDevices.empty());
    EXPECT_EQ(form->foundDevicesTableView->numberOfRows(), 0);
    // The first search must be over before the network returns, so the two servers awaited below
    // come from a new one.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !form->networkDetector->running; }, kWait));
    *status = NetworkStatusType::wifi;
    NotificationCenter::defaultCenter()->post(kNotificationNetworkChanged);
    ASSERT_TRUE(MainLoop::runUntil([&] { return form->foundDevices.size() == 2; }, kWait));
}

// The form is put together here and not by showForm, because the scripted detector has to replace
// the form's own before the push starts a search.
TEST_F(ShareFormDiscovery, EachFoundServerOffersItsPreferredAddressBeforeItsHostName) {
    auto discovery = std::make_shared<ScriptedServiceDiscovery>();
    auto form = AddFileProviderVC::make(FileSourceProviderType::SMB, std::nullopt, false);
    form->networkStatus = [] { return NetworkStatusType::wifi; };
    form->networkDetector = NetworkDetector::make(discovery);
    navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    host.setRoot(navigation);
    navigation->pushViewController(form, false);
    host.drain();
    ASSERT_EQ(discovery->browses().size(), 1u);
    discovery->started(0);
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        std::optional<std::string> shown; // under the name
        std::string server;               // what a tap fills in
    };
    // Mixed passes over the link-local and loopback addresses and takes the IPv4 one, though it
    // stands last. Only IPv6 skips the link-local address and the text that is no address, and
    // takes 2001:db8::7. Nothing usable has no address left, so no second line is shown and the
    // host name is filled in without its final dot.
    const std::vector<Case> cases = {
        {"Mixed", {"fe80::1", "127.0.0.1", "192.168.1.5"}, "192.168.1.5", "192.168.1.5"},
        {"Only IPv6", {"fe80::a", "not an address", "2001:db8::7"}, "2001:db8::7", "2001:db8::7"},
        {"Nothing usable", {"127.0.0.1", "shelf", ""}, std::nullopt, "nothing-usable.local"},
    };
    // For three cases the last argument is true, true, false, so the third find closes the batch.
    for (size_t i = 0; i < cases.size(); ++i)
        discovery->found(0, DiscoveredService{cases[i].name, "_smb._tcp.", "local.", 2, 0}, i + 1 < cases.size());
    MainLoop::drain();
    ASSERT_EQ(discovery->resolves().size(), cases.size());
    // The three answers carry the same host name, which only the last case may show; a host name
    // preferred over an address would fail the other two.
    for (size_t i = 0; i < cases.size(); ++i)
        discovery->answerResolve(i, ResolvedService{"nothing-usable.local.", 445, cases[i].addresses});
    ASSERT_TRUE(MainLoop::runUntil([&] { return form->foundDevices.size() == cases.size(); }, kWait));
    host.drain();
    auto& table = *form->foundDevicesTableView;
    for (int row = 0; row < int(cases.size()); ++row) {
        const auto& service = form->foundDevices[size_t(row)];
        // The expected values are found by name, so the order of the form's list does not matter
        // here.
        auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return service->name() == k.name; });
        ASSERT_NE(c, cases.end());
        SCOPED_TRACE(c->name);
        auto cell = form->cellForRowAt(table, IndexPath::forRow(row, 0));
        EXPECT_EQ(cell->textLabel()->text(), c->name);
        // A server without a usable address has its second label hidden, not merely empty.
        EXPECT_EQ(!cell->detailTextLabel()->isHidden(), c->shown.has_value());
        if (c->shown) EXPECT_EQ(cell->detailTextLabel()->text(), *c->shown);
        // Cleared before each tap, so the text left by the previous row cannot pass for this row's
        // answer.
        form->serverField->setText("");
        form->didSelectRowAt(table, IndexPath::forRow(row, 0));
        EXPECT_EQ(form->serverField->text(), c->server);
    }
}

TEST_F(ShareFormDiscovery, OffTheLocalNetworkNothingIsSearchedAndReloadModeShowsNoList) {
    auto discovery = std::make_shared<ScriptedServiceDiscovery>();
    auto status = std::make_shared<NetworkStatusType>(NetworkStatusType::cellular);
    auto form = AddFileProviderVC::make(FileSourceProviderType::SMB, std::nullopt, false);
    form->networkStatus = [status] { return *status; };
    form->networkDetector = NetworkDetector::make(discovery);
    navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    host.setRoot(navigation);
    navigation->pushViewController(form, false);
    host.drain();
    EXPECT_TRUE(discovery->browses().empty());
    // The list is built even off the local network; it has nothing to show until a search runs.
    ASSERT_TRUE(form->foundDevicesTableView);

    FileSourceProvider account;
    account.type = FileSourceProviderType::SMB;
    account.name = "NAS";
    auto edit = AddFileProviderVC::make(FileSourceProviderType::SMB, account, true);
    edit->networkDetector = NetworkDetector::make(discovery);
    // The edit form is told it is on Wi-Fi, so the missing search comes from its mode and not from
    // the network.
    edit->networkStatus = [] { return NetworkStatusType::wifi; };
    navigation->pushViewController(edit, false);
    host.drain();
    EXPECT_FALSE(edit->foundDevicesTableView);
    EXPECT_TRUE(discovery->browses().empty());

    // Leaving the form stops its search.
    *status = NetworkStatusType::wifi;
    NotificationCenter::defaultCenter()->post(kNotificationNetworkChanged);
    host.drain();
    // Both forms are on the stack and share this discovery, so a count of one means that the edit
    // form did not answer the change with a search of its own.
    ASSERT_EQ(discovery->browses().size(), 1u);
    discovery->started(0);
    host.drain();
    EXPECT_TRUE(form->networkDetector->running);
    // Kept apart from the form, so the flag can still be read once the form is gone.
    auto detector = form->networkDetector;
    // The navigation controller, the host's root and the two local pointers each keep the forms
    // alive, so all of them are let go before the drain.
    navigation.reset();
    host.setRoot(std::make_shared<UIViewController>());
    form.reset();
    edit.reset();
    host.drain();
    EXPECT_FALSE(discovery->browses()[0].active);
    EXPECT_FALSE(detector->running);
}

} // namespace
