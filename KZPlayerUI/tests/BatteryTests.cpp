// The battery gauge: the device's readings from a fake power-supply folder and power profile,
// the colour rules, the glyph's geometry, and the drawn gauge following the device.
#include "KZPlayerUI/SystemBattery.h"
#include "KZPlayerUI/tests/FakePowerSupply.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"

#include <thread>

namespace {

using State = UIDevice::BatteryState;

// Changing the fake folder alone does nothing to the device's values; each step writes a reading
// and then calls refreshBattery() to have it picked up.
TEST(DeviceBattery, ReadsTheSupplyFolderOnlyWhileMonitoring) {
    FakePowerSupply power;
    auto& device = UIDevice::current();
    // A valid reading is in place first, so the -1 and unknown below come from monitoring being
    // off and not from a missing battery.
    power.battery(57, "Discharging");
    EXPECT_EQ(device.batteryLevel(), -1) << "monitoring is off";
    EXPECT_EQ(device.batteryState(), State::unknown);

    // "Not charging" counts as unplugged, and an unrecognised state still keeps its level. A
    // reading of 140 percent is capped at 1.0.
    struct Case {
        const char* status;
        int percent;
        State state;
        float level;
    } cases[] = {
        {"Discharging", 57, State::unplugged, 0.57f}, {"Charging", 10, State::charging, 0.10f},
        {"Full", 100, State::full, 1.0f},             {"Not charging", 80, State::unplugged, 0.80f},
        {"Unknown", 33, State::unknown, 0.33f},       {"Discharging", 140, State::unplugged, 1.0f},
    };
    device.setBatteryMonitoringEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        power.battery(c.percent, c.status);
        device.refreshBattery();
        EXPECT_EQ(device.batteryState(), c.state);
        EXPECT_FLOAT_EQ(device.batteryLevel(), c.level);
    }
    power.removeBattery();
    device.refreshBattery();
    EXPECT_EQ(device.batteryState(), State::unknown) << "a machine without a battery";
    EXPECT_EQ(device.batteryLevel(), -1);
    // UIDevice::current() is shared by the tests, so monitoring is switched off again here.
    device.setBatteryMonitoringEnabled(false);
}

TEST(DeviceBattery, NotificationsOnlyForWhatChanged) {
    FakePowerSupply power;
    auto& device = UIDevice::current();
    auto center = NotificationCenter::defaultCenter();
    int levels = 0, states = 0;
    ObserverGuard a(center, center->addObserver(UIDevice::batteryLevelDidChangeNotification, nullptr, nullptr,
                                                [&](const Notification&) { ++levels; }));
    ObserverGuard b(center, center->addObserver(UIDevice::batteryStateDidChangeNotification, nullptr, nullptr,
                                                [&](const Notification&) { ++states; }));
    power.battery(50, "Discharging");
    device.setBatteryMonitoringEnabled(true);
    // Switching monitoring on may itself post, as the reading goes from none to 50 percent. The
    // counters restart here so that only the refreshes below are counted.
    levels = states = 0;
    device.refreshBattery();
    EXPECT_EQ(levels, 0);
    EXPECT_EQ(states, 0);
    // One property changes per step, first the level from 50 to 49 and then the status, so a
    // notification posted for the wrong property shows up in the other counter.
    power.battery(49, "Discharging");
    device.refreshBattery();
    EXPECT_EQ(levels, 1);
    EXPECT_EQ(states, 0);
    power.battery(49, "Charging");
    device.refreshBattery();
    EXPECT_EQ(levels, 1);
    EXPECT_EQ(states, 1);
}

TEST(DeviceBattery, LowPowerModeFollowsThePowerProfileFromAnyThread) {
    FakePowerSupply power;
    auto& info = ProcessInfo::processInfo();
    info.refreshPowerState();
    EXPECT_FALSE(info.isLowPowerModeEnabled()) << "no profile exposed";
    // Atomic because the observer can run on the thread that called refreshPowerState(), which
    // below is not always the test's thread.
    std::atomic<int> posted{0};
    auto center = NotificationCenter::defaultCenter();
    ObserverGuard guard(center, center->addObserver(ProcessInfo::powerStateDidChangeNotification, nullptr, nullptr,
                                                    [&](const Notification&) { ++posted; }));
    for (const char* profile : {"low-power", "power-saver"}) {
        power.profile(profile);
        // The join makes sure the refresh has ended before the next line reads the mode.
        std::thread([&] { info.refreshPowerState(); }).join();
        EXPECT_TRUE(info.isLowPowerModeEnabled()) << profile;
        power.profile("balanced");
        info.refreshPowerState();
        EXPECT_FALSE(info.isLowPowerModeEnabled());
    }
    // Two profiles, each switched on and back to balanced, make four changes. The refresh at the
    // top ran before the observer was added and isn't counted.
    EXPECT_EQ(posted, 4);
}

// Raw values match exactly, including case and the space in "low power"; anything else gives
// nullopt. Device numbers outside 0 to 3 give unknown instead.
TEST(BatteryGauge, RawValuesAndDeviceStates) {
    EXPECT_EQ(batteryStateFromRawValue("charging"), BatteryState::charging);
    EXPECT_EQ(batteryModeFromRawValue("low power"), BatteryMode::lowPower);
    EXPECT_EQ(batteryModeFromRawValue("lowPower"), std::nullopt);
    EXPECT_EQ(batteryStateFromRawValue("Full"), std::nullopt);
    for (auto [number, state] : std::vector<std::pair<int, BatteryState>>{{0, BatteryState::unknown},
                                                                          {1, BatteryState::unplugged},
                                                                          {2, BatteryState::charging},
                                                                          {3, BatteryState::full},
                                                                          {4, BatteryState::unknown},
                                                                          {-1, BatteryState::unknown}})
        EXPECT_EQ(batteryStateFromDevice(number), state) << number;
}

// The cases pin the order of the rules: unknown beats low power, low power beats charging, and
// charging beats the warning level. The level itself is inclusive, so 0.2 is red and 0.21 has the
// label colour.
TEST(BatteryGauge, FillColourRules) {
    Multicolor colors(0.2f);
    const UIColor primary = UIColor::label();
    struct Case {
        const char* what;
        BatteryStyleConfiguration configuration;
        UIColor expected;
    } cases[] = {
        {"at the warning level", {0.2f, BatteryState::unplugged, BatteryMode::normal}, UIColor(1, 0.23, 0.19, 1)},
        {"just above it", {0.21f, BatteryState::unplugged, BatteryMode::normal}, primary},
        {"low power while charging", {0.5f, BatteryState::charging, BatteryMode::lowPower}, UIColor(1, 0.8, 0, 1)},
        {"charging at 10 %", {0.1f, BatteryState::charging, BatteryMode::normal}, UIColor(0.2, 0.78, 0.35, 1)},
        {"full", {1, BatteryState::full, BatteryMode::normal}, UIColor(0.2, 0.78, 0.35, 1)},
        {"unknown wins over all", {0.05f, BatteryState::unknown, BatteryMode::lowPower}, UIColor(0.56, 0.56, 0.58, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIColor got = colors.fillColor(c.configuration);
        EXPECT_NEAR(got.red, c.expected.red, 1e-9);
        EXPECT_NEAR(got.green, c.expected.green, 1e-9);
        EXPECT_NEAR(got.blue, c.expected.blue, 1e-9);
    }
    EXPECT_NEAR(colors.outlineColor({}).alpha, 0.5, 1e-9);
}

// The glyph is 2.15 times as wide as high and takes the largest such size that fits. In 30 by 20
// the width decides, giving a height of about 13.95; in 100 by 10 the height decides, giving a
// width of 21.5.
TEST(BatteryGauge, GlyphGeometry) {
    using L = SFSymbolStyle;
    auto full = L::layout({1, BatteryState::full, BatteryMode::normal}, {30, 20});
    EXPECT_DOUBLE_EQ(full.size.width, 30);
    EXPECT_NEAR(full.size.height, 30 / 2.15, 1e-9);
    EXPECT_FLOAT_EQ(float(full.bar.width()), 30.0f * 0.688f);
    EXPECT_NEAR(full.bar.minX(), 30 * 0.18, 1e-9);
    EXPECT_NEAR(full.bar.height(), 30 * 0.276, 1e-9);
    // A full bar starts at 5.4 and is 20.64 long, so it ends at 26.04, past the right edge of the
    // inner area.
    EXPECT_GT(full.bar.maxX(), full.inner.maxX()) << "the fill area trims a full bar";
    EXPECT_TRUE(full.hasBolt);

    auto tall = L::layout({0.5f, BatteryState::unplugged, BatteryMode::normal}, {100, 10});
    EXPECT_DOUBLE_EQ(tall.size.height, 10) << "height-limited";
    EXPECT_DOUBLE_EQ(tall.size.width, 21.5);
    EXPECT_FALSE(tall.hasBolt);

    auto none = L::layout({-1, BatteryState::unknown, BatteryMode::normal}, {30, 20});
    EXPECT_FALSE(none.hasBar) << "no reading, no bar";
    EXPECT_EQ(none.bar.width(), 0);
    // The bolt depends on the state and not on the level: even at 1 percent a charging battery has
    // one, while the unplugged one above has none.
    EXPECT_TRUE(L::layout({0.01f, BatteryState::charging, BatteryMode::normal}, {30, 20}).hasBolt);
}

// Hosts the real gauge, which reads the shared device, so a test has to set up its FakePowerSupply
// before creating this.
struct GaugeHost {
    HeadlessHost host{{200, 100}, 2, {}};
    std::shared_ptr<HostingView> view;
    GaugeHost() {
        view = HostingView::make(AnyView(SystemBattery()).frame(30, 30));
        view->setFrame(host.window()->bounds());
        host.window()->addSubview(view);
        view->layoutIfNeeded();
        drain();
    }
    // A test may already have released the view to watch the gauge go away, hence the null check.
    // The last drain runs what the removal queued while the host is still alive.
    ~GaugeHost() {
        if (view) view->removeFromSuperview();
        view.reset();
        drain();
    }
    // Empties the main queue, then lays out if the view still exists, so device changes posted
    // before the call are on screen after it.
    void drain() {
        while (MainLoop::drain() > 0) {
        }
        if (view) view->layoutIfNeeded();
    }
    // Null when no glyph is shown. The pointer is borrowed and has to be fetched again after a
    // drain, which can rebuild the tree.
    UIView* glyph() { return view->viewWithIdentifier("batteryGlyph").get(); }
    // The colour in the middle of the bar (at a quarter of the full bar's length).
    UIColor barPixel() {
        // Needs a glyph on screen. The sample lies just 1.5 points inside the left edge of the
        // inner area so that it also hits a short bar: at 15 percent of a 30-point glyph the bar
        // is only about 3.1 points long.
        auto image = host.snapshot();
        UIView* g = glyph();
        CGPoint origin = g->convert(CGPoint{}, nullptr);
        auto l = SFSymbolStyle::layout({1, BatteryState::unplugged, BatteryMode::normal}, g->bounds().size);
        // The drawing is centred vertically when the view is taller than the glyph, so half of the
        // spare height is added to y.
        double top = (g->bounds().height() - l.size.height) / 2;
        double x = origin.x + l.inner.minX() + 1.5, y = origin.y + top + l.inner.midY();
        // Layout works in points and the snapshot in pixels, hence the scale. A position outside
        // the image reads as clear, which the callers' alpha check rejects.
        return image->pixel(int(x * image->scale()), int(y * image->scale())).value_or(UIColor::clear());
    }
};

TEST(BatteryGauge, FollowsTheDeviceAndStopsMonitoringWhenGone) {
    FakePowerSupply power;
    power.battery(15, "Discharging");
    GaugeHost gauge;
    ASSERT_TRUE(UIDevice::current().isBatteryMonitoringEnabled());
    ASSERT_NE(gauge.glyph(), nullptr);
    EXPECT_NEAR(gauge.glyph()->bounds().size.width, 30, 1e-9);
    EXPECT_NEAR(gauge.glyph()->bounds().size.height, 30 / 2.15, 1e-9);

    // The tolerance absorbs rounding in the drawn pixel and is still far smaller than the distance
    // between the red, green and yellow it has to separate.
    auto near = [](UIColor a, UIColor b) {
        return std::abs(a.red - b.red) < 0.06 && std::abs(a.green - b.green) < 0.06 && std::abs(a.blue - b.blue) < 0.06 &&
               a.alpha > 0.9;
    };
    EXPECT_TRUE(near(gauge.barPixel(), UIColor(1, 0.23, 0.19, 1))) << "15 % unplugged is red";

    power.battery(15, "Charging");
    UIDevice::current().refreshBattery();
    gauge.drain();
    EXPECT_TRUE(near(gauge.barPixel(), UIColor(0.2, 0.78, 0.35, 1))) << "charging is green";

    power.profile("low-power");
    // The profile is refreshed on another thread, so the gauge's update may still have to reach
    // the main queue; the wait below drains and samples until the colour has changed.
    std::thread([] { ProcessInfo::processInfo().refreshPowerState(); }).join();
    ASSERT_TRUE(waitFor([&] {
        gauge.drain();
        return near(gauge.barPixel(), UIColor(1, 0.8, 0, 1));
    })) << "low power is yellow, also while charging";

    power.removeBattery();
    UIDevice::current().refreshBattery();
    gauge.drain();
    EXPECT_EQ(gauge.glyph(), nullptr) << "no reading: no glyph at all, not an empty outline";

    // Removing and releasing the view ends the gauge's life on screen. The drain lets the pending
    // cleanup run before monitoring is checked.
    gauge.view->removeFromSuperview();
    gauge.view.reset();
    gauge.drain();
    EXPECT_FALSE(UIDevice::current().isBatteryMonitoringEnabled());
}

TEST(BatteryGauge, AMachineWithoutABatteryShowsNoGauge) {
    FakePowerSupply power; // mains only
    {
        // The inner scope destroys this gauge before the battery appears, so the second one starts
        // from scratch with a reading in place.
        GaugeHost gauge;
        EXPECT_EQ(gauge.glyph(), nullptr) << "no empty outline on mains";
    }
    power.battery(60, "Discharging");
    GaugeHost gauge;
    EXPECT_NE(gauge.glyph(), nullptr) << "with a battery the gauge is there";
}

// The default style's glyph, or one whose bar animates, over a configuration the test sets.
struct StyledGlyph {
    // The configuration sits in a Published object that body() reads through the context, so a
    // set() from the test redraws the glyph without replacing the root view.
    std::shared_ptr<const SFSymbolStyle> style;
    std::shared_ptr<Published<BatteryStyleConfiguration>> configuration;
    bool disableAbove = false;
    AnyView body(ViewContext& ctx) const {
        AnyView glyph = style->makeBody(ctx.read(*configuration)).frame(215, 100);
        // The transaction is changed outside the glyph, so it reaches the bar from above and has
        // to win over the style's own animation.
        if (disableAbove) return glyph.transaction([](Transaction& t) { t.disablesAnimations = true; });
        return glyph;
    }
};

TEST(BatteryGauge, TheBarMovesWithTheStylesAnimationOnly) {
    struct Case {
        const char* name;
        std::optional<Animation> animation;
        bool inWithAnimation;
        bool disableAbove;
        double halfway; // the drawn bar 0.2 s after the level goes from 0.2 to 0.8, in full bars
    };
    // The level goes from 0.2 to 0.8, so halfway through the linear 0.4 s the bar stands at 0.2 +
    // 0.6 * 0.5 = 0.5. Without an animation it is at 0.8 at once. The surrounding withAnimation
    // lasts 1 s, so a bar that followed it would miss both checks.
    const std::vector<Case> cases{
        {"no animation, even in an animated change", std::nullopt, true, false, 0.8},
        {"the style's animation for a plain change", Animation::linear(0.4), false, false, 0.5},
        {"the style's animation over withAnimation's", Animation::linear(0.4), true, false, 0.5},
        {"animations disabled above the gauge", Animation::linear(0.4), false, true, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host({300, 200}, 1, {});
        auto colors = std::make_shared<const Multicolor>(0.2f);
        auto configuration = std::make_shared<Published<BatteryStyleConfiguration>>(
            BatteryStyleConfiguration{0.2f, BatteryState::unplugged, BatteryMode::normal});
        auto view = HostingView::make(
            AnyView(StyledGlyph{std::make_shared<const SFSymbolStyle>(colors, c.animation), configuration, c.disableAbove}));
        view->setFrame(host.window()->bounds());
        host.window()->addSubview(view);
        view->layoutIfNeeded();
        // The 215 by 100 frame has the glyph's own aspect, so the glyph fills it and a full bar is
        // 215 * 0.688 = 147.92 points long.
        const double full = 215 * 0.688;
        // The presentation layer holds the width drawn at this moment; the layer's own bounds
        // would already show the final value during the animation.
        auto drawn = [&] { return view->viewWithIdentifier("batteryBar")->layer().presentation().bounds.size.width; };
        ASSERT_TRUE(view->viewWithIdentifier("batteryBar"));
        EXPECT_NEAR(drawn(), full * 0.2, 0.01);

        BatteryStyleConfiguration charged{0.8f, BatteryState::unplugged, BatteryMode::normal};
        if (c.inWithAnimation)
            withAnimation(Animation::easeInOut(1.0), [&] { configuration->set(charged); });
        else
            configuration->set(charged);
        // The change has to be delivered and laid out before the clock moves; otherwise the
        // animation would start late and the halfway width would be off.
        host.drain();
        view->layoutIfNeeded();
        host.advance(0.2);
        EXPECT_NEAR(drawn(), full * c.halfway, 1);
        // Brings the total to 0.45 s, just past the end of the 0.4 s animation.
        host.advance(0.25);
        EXPECT_NEAR(drawn(), full * 0.8, 0.01);
    }
}

TEST(BatteryGauge, TheBoltsCutShowsWhatLiesBehindTheGauge) {
    HeadlessHost host({230, 110}, 1, {});
    const UIColor behind(0.8, 0.8, 0.9, 1);
    // An opaque colour that is neither the bar's green nor clear, so a pixel in the cut shows
    // whether the background, the bar or nothing at all lies there.
    host.window()->setBackgroundColor(behind);
    BatteryStyleConfiguration charging{1.0f, BatteryState::charging, BatteryMode::normal};
    auto view = HostingView::make(AnyView(StyledGlyph{
        std::make_shared<const SFSymbolStyle>(std::make_shared<const Multicolor>(0.2f), std::nullopt),
        std::make_shared<Published<BatteryStyleConfiguration>>(charging)}));
    view->setFrame(host.window()->bounds());
    host.window()->addSubview(view);
    view->layoutIfNeeded();
    UIView* glyph = view->viewWithIdentifier("batteryGlyph").get();
    ASSERT_TRUE(glyph);
    auto l = SFSymbolStyle::layout(charging, glyph->bounds().size);
    CGPoint origin = glyph->convert(CGPoint{}, nullptr);
    auto shot = host.snapshot();
    auto at = [&](double x, double y) {
        // Points serve directly as pixel positions here, which works because the snapshot is taken
        // at scale 1.
        return shot->pixel(int(origin.x + x), int(origin.y + y)).value_or(UIColor::clear());
    };
    // Just outside the bolt's left tip, over the full bar: inside the cut around the bolt.
    UIColor cut = at(l.bolt.minX() + 0.04 * l.bolt.width() - 2, l.bolt.minY() + 0.58 * l.bolt.height());
    // The alpha rules out a hole cut through the window as well, and the colour rules out the bar,
    // whose red is near 0.2 against 0.8 behind it.
    EXPECT_GT(cut.alpha, 0.99) << "the cut is no hole through the window";
    EXPECT_NEAR(cut.red, behind.red, 0.03);
    EXPECT_NEAR(cut.blue, behind.blue, 0.03);
    // The counter-check: three points from the left inner edge the full bar must still be green,
    // so the cut stays close to the bolt.
    UIColor bar = at(l.inner.minX() + 3, l.inner.midY());
    EXPECT_NEAR(bar.green, 0.78, 0.05) << "the bar away from the bolt is green on the charger";
}

} // namespace
