// The player's status bar: network symbol for each path state from the path-monitor double,
// the speed text only for network media, the clock on the headless host's manual clock, and the two layouts on
// a phone upright, a phone on its side and a tablet.
#include "KZPlayerUI/ConnectivityMonitor.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/tests/FakePowerSupply.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/ClockText.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Network/NWPathMonitor.h"
#include "Platform/Network/NWPathSource.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// Puts the status bar in a headless window with a scripted network path, a fake battery and a
// model and coordinator the tests can change, then checks what is drawn and where. A path goes
// from the test source through the path monitor to the connectivity monitor, which the bar
// receives as an environment object. Changes reach the views through the main loop, so the tests
// drain or wait before they look. The clock test moves two clocks, the date and the host's timers,
// separately.
NWPath path(NWPath::Status status, std::vector<NWInterface::InterfaceType> types) {
    NWPath p;
    p.status = status;
    int index = 1;
    // Interfaces are numbered from 1 in the order given. A braced list is evaluated from left to
    // right, so the name uses the index before it is raised: "if1" has index 1.
    for (auto type : types)
        p.availableInterfaces.push_back({"if" + std::to_string(index), type, index++});
    return p;
}

// Holds all that one bar needs for the length of a test. The order of the fields matters: monitor
// is built from source, which therefore has to come first.
struct StatusBarHost {
    FakePowerSupply power;
    std::unique_ptr<HeadlessHost> host;
    // The bar starts on Wi-Fi, so a test that pushes no path can count on the "network:wifi"
    // symbol.
    std::shared_ptr<NWPathTestSource> source = std::make_shared<NWPathTestSource>(
        path(NWPath::Status::satisfied, {NWInterface::InterfaceType::wifi}));
    std::shared_ptr<ConnectivityMonitor> monitor =
        ConnectivityMonitor::make(NWPathMonitor::make(source), [] { return uint64_t(0); });
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator =
        std::make_shared<PlayerLayerCoordinatorView::Coordinator>();
    std::shared_ptr<KZPlayerViewModel> model = std::make_shared<KZPlayerViewModel>();
    std::shared_ptr<HostingView> view;

    explicit StatusBarHost(std::unique_ptr<HeadlessHost> h, std::optional<UIUserInterfaceIdiom> deviceType = {})
        : host(std::move(h)) {
        // Set before the bar is built, so that its first battery reading is already the fake one.
        power.battery(80, "Discharging");
        AnyView root = AnyView(StatusBarView{coordinator, model}).environmentObject(monitor);
        // Without a device type the environment is left alone and the bar uses its default.
        if (deviceType) root = root.environment(deviceTypeKey, *deviceType);
        // The spacer takes up the height left over and keeps the bar at the top, where the layout
        // test measures it.
        view = HostingView::make(VStack({root, Spacer()}));
        view->setFrame(host->window()->bounds());
        host->window()->addSubview(view);
        drain();
    }
    // The view goes before the monitor is stopped, and the last drain runs what both may have left
    // on the main loop. By then view is null, which drain() allows for.
    ~StatusBarHost() {
        view->removeFromSuperview();
        view.reset();
        monitor->stop();
        drain();
    }
    // Work on the main loop can queue more work, so this repeats until a pass runs nothing. The
    // layout afterwards brings the frames up to date with the changes.
    void drain() {
        while (MainLoop::drain() > 0) {
        }
        if (view) view->layoutIfNeeded();
    }
    // The raw pointer is good while the view stays in the tree; look it up again after a drain.
    UIView* find(const std::string& id) { return view->viewWithIdentifier(id).get(); }
    // Converting to a null view gives window coordinates, so frames from different parents can be
    // compared. A missing view gives an empty rectangle.
    CGRect frameOf(const std::string& id) {
        UIView* v = find(id);
        if (!v) return {};
        CGPoint origin = v->convert(CGPoint{}, nullptr);
        return {origin, v->bounds().size};
    }
    // The text's own frame (a box's frame includes its padding).
    CGRect labelFrame(const std::string& id) {
        UILabel* l = label(id);
        if (!l) return {};
        return {l->convert(CGPoint{}, nullptr), l->bounds().size};
    }
    // The identifier belongs to a box whose first subview is the label. Null when the box is
    // missing, has no children or holds something else.
    UILabel* label(const std::string& id) {
        UIView* box = find(id);
        return box && !box->subviews().empty() ? dynamic_cast<UILabel*>(box->subviews()[0].get()) : nullptr;
    }
    // Each poll drains first, because a pushed path shows in the view tree after the main loop has
    // run and the layout is done. The limit is waitFor's default of 60 seconds.
    bool waitDrawn(const std::function<bool()>& condition) {
        return waitFor([&] {
            drain();
            return condition();
        });
    }
};

TEST(StatusBar, NetworkSymbolForEachPathState) {
    StatusBarHost bar(std::make_unique<HeadlessHost>());
    using T = NWInterface::InterfaceType;
    struct Case {
        NWPath path;
        const char* symbol;
    } cases[] = {
        {path(NWPath::Status::unsatisfied, {}), "network:airplane"},
        {path(NWPath::Status::satisfied, {T::wifi}), "network:wifi"},
        {path(NWPath::Status::satisfied, {T::cellular}), "network:antenna.radiowaves.left.and.right"},
        {path(NWPath::Status::satisfied, {T::wiredEthernet}), "network:antenna.radiowaves.left.and.right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        // The new path replaces the previous one in the same bar, so the symbol has to change in
        // place.
        bar.source->push(c.path);
        ASSERT_TRUE(bar.waitDrawn([&] { return bar.find(c.symbol) != nullptr; }));
        // The symbol must take up room, not merely exist in the tree.
        EXPECT_NE(bar.frameOf(c.symbol).size.width, 0);
    }
}

TEST(StatusBar, SpeedOnlyForNetworkMediaLeftOfTheNetworkSymbol) {
    StatusBarHost bar(std::make_unique<HeadlessHost>(CGSize{844, 390}, 2, UIEdgeInsets{}));
    ASSERT_TRUE(bar.waitDrawn([&] { return bar.find("network:wifi") != nullptr; }));
    EXPECT_EQ(bar.find("statusSpeed"), nullptr) << "a local file";
    bar.coordinator->isNtwkResource.set(true);
    ASSERT_TRUE(bar.waitDrawn([&] { return bar.find("statusSpeed") != nullptr; }));
    ASSERT_TRUE(bar.label("statusSpeed"));
    // The text is compared with the monitor's own value and not with a fixed string.
    EXPECT_EQ(bar.label("statusSpeed")->text(), bar.monitor->networkSpeed.get());
    // From left to right: speed, network symbol, battery, with no overlap.
    EXPECT_LT(bar.frameOf("statusSpeed").maxX(), bar.frameOf("network:wifi").minX());
    EXPECT_LT(bar.frameOf("network:wifi").maxX(), bar.frameOf("statusBattery").minX());
    EXPECT_DOUBLE_EQ(bar.frameOf("statusBattery").size.width, 30);
    bar.coordinator->isNtwkResource.set(false);
    EXPECT_TRUE(bar.waitDrawn([&] { return bar.find("statusSpeed") == nullptr; }));
}

TEST(StatusBar, ClockFollowsTheTimerTicks) {
    double now = 1'700'000'000; // a whole minute
    // The remainder of 1,700,000,000 by 60 is 20, so the start becomes 1,699,999,980, an exact
    // minute. The steps below count from there.
    now -= std::fmod(now, 60);
    Date::setNowProvider([&] { return now; });
    // Puts the real date back on every way out, a failed ASSERT included. Declared after now and
    // before the bar, it runs once the bar is gone and while now, which the provider refers to,
    // still exists.
    struct Restore {
        ~Restore() { Date::setNowProvider({}); }
    } restore;
    StatusBarHost bar(std::make_unique<HeadlessHost>());
    ASSERT_TRUE(bar.label("statusClock"));
    std::string first = bar.label("statusClock")->text();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, clockText(Date::now())) << "in the system's format, as the classic player's clock";
    // One tick: a second of clock time in small steps.
    auto tick = [&] {
        // Timers follow the host's clock and not now. The extra 0.05 carries the step safely past
        // a one-second mark.
        bar.host->advance(1.05);
        bar.drain();
    };
    // 58.5 seconds into the minute the text must not change; the 1.5 added below make exactly 60,
    // the start of the next one.
    now += 58.5;
    tick();
    EXPECT_EQ(bar.label("statusClock")->text(), first) << "same minute";
    now += 1.5; // the next minute
    tick();
    EXPECT_NE(bar.label("statusClock")->text(), first) << "the minute changed one tick later";
}

TEST(StatusBar, LayoutsForPhoneUprightPhoneOnItsSideAndTablet) {
    // 40 times 28 characters make 1,120, far more than one line holds on the widest screen used
    // here.
    std::string longTitle;
    for (int i = 0; i < 40; ++i)
        longTitle += "A rather long episode title ";
    // Plain copies of the numbers, because the bar and its views are gone when measure returns. A
    // titleLines of -1 means no title label was found, which keeps it apart from 0, a label
    // without a line limit.
    struct Result {
        CGRect clock, title, battery;
        int titleLines;
    };
    auto measure = [&](std::unique_ptr<HeadlessHost> host, std::optional<UIUserInterfaceIdiom> type,
                       const std::string& title) {
        StatusBarHost bar(std::move(host), type);
        // Set after the bar is built, so the title has to arrive through the model's change.
        bar.model->title.set(title);
        bar.drain();
        return Result{bar.frameOf("statusClock"), bar.labelFrame("statusTitle"), bar.frameOf("statusBattery"),
                      bar.label("statusTitle") ? bar.label("statusTitle")->numberOfLines() : -1};
    };
    auto measureLong = [&](std::unique_ptr<HeadlessHost> host, std::optional<UIUserInterfaceIdiom> type) {
        return measure(std::move(host), type, longTitle);
    };
    Result upright = measureLong(std::make_unique<HeadlessHost>(CGSize{390, 844}, 2, UIEdgeInsets{}),
                                 UIUserInterfaceIdiom::phone);
    Result side = measureLong(std::make_unique<HeadlessHost>(CGSize{844, 390}, 2, UIEdgeInsets{}),
                              UIUserInterfaceIdiom::phone);
    Result pad = measureLong(std::make_unique<HeadlessHost>(CGSize{1180, 820}, 2, UIEdgeInsets{}),
                             UIUserInterfaceIdiom::pad);
    // The same tablet with a short title, as the measure for the height of one line.
    Result padShort = measure(std::make_unique<HeadlessHost>(CGSize{1180, 820}, 2, UIEdgeInsets{}),
                              UIUserInterfaceIdiom::pad, "Heat");

    // Upright: items in a row 24 pt from the top, 28 pt in; the title under them, unlimited.
    EXPECT_DOUBLE_EQ(upright.clock.minX(), 28);
    EXPECT_NEAR(upright.battery.maxX(), 390 - 28, 1e-6);
    EXPECT_GE(upright.title.minY(), upright.clock.maxY() + 8 - 1e-6);
    EXPECT_EQ(upright.titleLines, 0);
    // On its side: the title between the clock and the symbols, 160 pt in, two lines at most.
    EXPECT_DOUBLE_EQ(side.clock.minX(), 18);
    EXPECT_NEAR(side.battery.maxX(), 844 - 18, 1e-6);
    // The title starts above the clock's lower edge, so the two stand side by side and not one
    // under the other.
    EXPECT_LT(side.title.minY(), side.clock.maxY());
    EXPECT_GE(side.title.minX(), 160 - 1e-6);
    // With 160 kept free at both ends, the title lies between 160 and 684.
    EXPECT_LE(side.title.maxX(), 844 - 160 + 1e-6);
    // One line, cut with an ellipsis: a long title is no taller than a short one, so that what
    // sits under the bar (the close button) stays where it is.
    EXPECT_EQ(side.titleLines, 1);
    EXPECT_NEAR(pad.title.height(), padShort.title.height(), 1e-6);
    // A tablet's title sits 16 pt lower than a phone's.
    EXPECT_NEAR(pad.title.minY() - side.title.minY(), 16, 1e-6);
}

} // namespace
