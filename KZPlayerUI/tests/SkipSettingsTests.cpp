// The skip settings panel on the real defaults file: switches, typed and stepped seconds, the
// range with its haptic and shake.
#include "KZPlayerUI/ButtonStyles.h"
#include "KZPlayerUI/CustomPopover.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/ShakeEffect.h"
#include "KZPlayerUI/SingleSelectionMenuButton.h"
#include "KZPlayerUI/SkipSettingsView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

using K = SettingKeysLumora;

// Checks the shake's offset by itself, then drives the skip settings panel in a headless window by
// taps and typed text. The fixture's helpers find views by identifier, act on them and drain the
// host, after which the tests read the defaults, the recorded haptics and the box's offset. The
// link between panel and test is the defaults store: a value the test writes there shows in the
// panel after a drain, and an edit in the panel is read back from it. The last test builds a host
// of its own and saves a picture.
TEST(ShakeEffect, SwingsAcrossAndRestsOnWholeUnits) {
    struct Case {
        double data, x;
    };
    // The rows follow one full swing: out to 10 at a quarter, back through 0 at a half, to -10 at
    // three quarters. The 3 stands for any whole count, so a value raised by one per shake ends
    // each shake at rest.
    for (const auto& c : std::vector<Case>{{0, 0}, {0.25, 10}, {0.5, 0}, {0.75, -10}, {1, 0}, {3, 0}}) {
        SCOPED_TRACE(c.data);
        auto t = ShakeEffect{10, c.data}.effectValue({300, 40});
        // The offset is a floating-point result that need not come out as exactly 0, hence the
        // tolerance; the vertical offset and the scale are compared exactly.
        EXPECT_NEAR(t.tx, c.x, 1e-9);
        EXPECT_EQ(t.ty, 0);
        EXPECT_EQ(t.a, 1);
    }
}

class SkipSettings : public ScreenSettingsTest {
protected:
    void SetUp() override {
        // The settings are cleared before the panel is built, so its first layout already shows
        // the empty state.
        ScreenSettingsTest::SetUp();
        // The list of impacts is shared by all generators and outlives a test, so earlier entries
        // would spoil the counts.
        UIImpactFeedbackGenerator::recordedImpacts().clear();
        host = std::make_unique<HeadlessHost>(CGSize{500, 600}, 1, UIEdgeInsets{});
        panel = HostingView::make(
            AnyView(SkipSettingsView{std::make_shared<PlayerLayerCoordinatorView::Coordinator>()}));
        panel->setFrame(host->window()->bounds());
        host->window()->addSubview(panel);
        panel->layoutIfNeeded();
    }
    // The panel sits in the host's window and goes first. The base comes last, so that its
    // clearing of the settings and its draining meet no live panel. Both resets are harmless when
    // a test has already dropped the two.
    void TearDown() override {
        panel.reset();
        host.reset();
        ScreenSettingsTest::TearDown();
    }
    // Looked up afresh on each call, because rows come and go with their switches and a kept
    // pointer could belong to a removed row.
    std::shared_ptr<UIView> find(const std::string& id) { return panel->viewWithIdentifier(id); }
    // False means that the view is absent or that the tap was not taken. The drain lets the panel
    // react before the caller checks anything.
    bool tap(const std::string& id) {
        auto view = find(id);
        bool tapped = view && host->tap(*view);
        host->drain();
        return tapped;
    }
    // The identifier sits on the box and the text field is its first subview. Null when the row is
    // hidden or that subview is of another kind.
    UITextField* field(const std::string& row) {
        auto box = find(row + ".field");
        return box ? dynamic_cast<UITextField*>(box->subviews()[0].get()) : nullptr;
    }
    // Needs the row to be on screen. The tap gives the field focus, which host->type relies on,
    // and the old text is emptied so that the new one does not join it. Giving up focus ends the
    // edit, and the stored value is read after that.
    void type(const std::string& row, const std::string& text) {
        auto* f = field(row);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(host->tap(*f));
        f->setText(std::string());
        host->type(text);
        host->drain();
        f->resignFirstResponder();
        host->drain();
    }
    // The field's box, which the shake moves.
    double shakeOffset(const std::string& row) {
        // The presentation layer holds the value in mid-animation. A hidden row also gives 0, so a
        // swing has to be seen before a 0 can count as rest.
        auto box = find(row + ".field");
        return box ? box->layer().presentation().transform.tx : 0;
    }

    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<HostingView> panel;
};

TEST_F(SkipSettings, EmptySettingsShowThreeSwitchesOffAndNoSecondsRows) {
    EXPECT_FALSE(find("introRow"));
    EXPECT_FALSE(find("endRow"));
    ASSERT_TRUE(tap("toggle:Auto Skip Intro & End Time"));
    EXPECT_TRUE(KZDefaults::boolForKey(K::enableAutoSkipIntroCreditTime, false));

    // Written while the row is still hidden, so the row has to pick the value up when it appears;
    // 42.0 shows without a decimal part.
    KZDefaults::set(42.0, K::customIntroCreditTime);
    ASSERT_TRUE(tap("toggle:Custom Skip Intro Seconds"));
    ASSERT_TRUE(find("introRow"));
    EXPECT_EQ(field("introRow")->text(), "42") << "the stored seconds show";
    ASSERT_TRUE(tap("toggle:Custom Skip End Seconds"));
    EXPECT_TRUE(find("endRow"));
    // Off again: the row goes, the seconds stay.
    ASSERT_TRUE(tap("toggle:Custom Skip Intro Seconds"));
    EXPECT_FALSE(find("introRow"));
    EXPECT_EQ(KZDefaults::doubleForKey(K::customIntroCreditTime, 0), 42.0);
    EXPECT_TRUE(UIImpactFeedbackGenerator::recordedImpacts().empty());
}

TEST_F(SkipSettings, SecondsOutOfRangeAreClampedFeltAndShaken) {
    KZDefaults::set(true, K::enableCustomIntroCreditTime);
    KZDefaults::set(true, K::enableCustomEndCreditTime);
    // The switches were turned on through the defaults and not by taps, so the panel needs a drain
    // to bring up the rows that type() looks for.
    host->drain();
    struct Case {
        const char* row;
        const char* key;
        const char* typed;
        double stored;
        size_t impacts;
    };
    // The range runs from 0 to 600. "90.5" is kept as typed, "750" becomes 600 and "-5" becomes 0
    // with one impact each, and the spaces round "12" are dropped without one.
    for (const auto& c : std::vector<Case>{{"introRow", K::customIntroCreditTime, "90.5", 90.5, 0},
                                           {"introRow", K::customIntroCreditTime, "750", 600, 1},
                                           {"endRow", K::customEndCreditTime, "-5", 0, 1},
                                           {"endRow", K::customEndCreditTime, " 12 ", 12, 0}}) {
        SCOPED_TRACE(c.typed);
        UIImpactFeedbackGenerator::recordedImpacts().clear();
        type(c.row, c.typed);
        // The fallback of -1 lies outside the range, so a key that was never written cannot pass
        // for a clamped 0.
        EXPECT_EQ(KZDefaults::doubleForKey(c.key, -1), c.stored);
        EXPECT_EQ(UIImpactFeedbackGenerator::recordedImpacts().size(), c.impacts);
        if (c.impacts) {
            // Both fields swing while the shake plays, and rest after it.
            host->advance(0.09);
            // The size is compared without its sign, since the box may be on either side at this
            // moment. The box of the row that was not edited has to move too.
            EXPECT_GT(std::abs(shakeOffset("introRow")), 0.5);
            EXPECT_GT(std::abs(shakeOffset("endRow")), 0.5);
            host->advance(0.5);
            EXPECT_NEAR(shakeOffset("introRow"), 0, 1e-6);
        }
    }
}

TEST_F(SkipSettings, SteppingStopsAtTheEndsOfTheRange) {
    KZDefaults::set(true, K::enableCustomIntroCreditTime);
    KZDefaults::set(599.0, K::customIntroCreditTime);
    host->drain();
    // The stepper's identifier does not name its row; with just the intro switch on there is one
    // stepper to find.
    ASSERT_TRUE(tap("stepper.increment"));
    EXPECT_EQ(KZDefaults::doubleForKey(K::customIntroCreditTime, -1), 600);
    // The tap's result is left unchecked: at the end of the range what counts is that the stored
    // value stays at 600.
    tap("stepper.increment");
    EXPECT_EQ(KZDefaults::doubleForKey(K::customIntroCreditTime, -1), 600);
    KZDefaults::set(0.0, K::customIntroCreditTime);
    host->drain();
    tap("stepper.decrement");
    EXPECT_EQ(KZDefaults::doubleForKey(K::customIntroCreditTime, -1), 0);
    ASSERT_TRUE(tap("stepper.increment"));
    EXPECT_EQ(KZDefaults::doubleForKey(K::customIntroCreditTime, -1), 1);
    // Stepping against an end gives no haptic, unlike typing a number beyond it.
    EXPECT_TRUE(UIImpactFeedbackGenerator::recordedImpacts().empty());
}

// The styles, an open menu and the skip panel in its popover, as one picture for review.
TEST_F(SkipSettings, GalleryScreenshot) {
    KZDefaults::set(true, K::enableCustomIntroCreditTime);
    KZDefaults::set(85.0, K::customIntroCreditTime);
    // One host at a time: the gallery has its own.
    panel.reset();
    host.reset();
    HeadlessHost gallery(UIUserInterfaceIdiom::pad, {1024, 700});
    gallery.setDarkAppearance(true);
    auto speeds = std::make_shared<SingleSelectionMenuButton<double>>();
    speeds->options = {2.0, 1.5, 1.25, 1.0, 0.75, 0.5};
    speeds->buttonText = "Speed";
    speeds->titleProvider = [](const double& v) {
        // %g drops trailing zeros, so 2.0 reads "2x" and 1.25 reads "1.25x".
        char text[16];
        std::snprintf(text, sizeof text, "%gx", v);
        return std::string(text);
    };
    speeds->areEqual = [](const double& a, const double& b) { return a == b; };
    speeds->selection = Binding<std::optional<double>>::constant(1.0);
    auto coordinator = std::make_shared<PlayerLayerCoordinatorView::Coordinator>();
    AnyView controls = ZStack(
        {Color(UIColor(0.15, 0.2, 0.3, 1)),
         VStack({HStack({Button(
                             Text("Unlock").foregroundColor(UIColor::white()), [] {},
                             std::make_shared<BlurButtonStyle>(CGSize{48, 42})),
                         Button(
                             Text("Skip Intro").foregroundColor(UIColor::white()), [] {},
                             std::make_shared<BlurButtonStyle>(CGSize{100, 30})),
                         Button(
                             Text("Close").foregroundColor(UIColor::white()), [] {},
                             std::make_shared<ClearButtonStyle>(CGSize{48, 42}))},
                        VerticalAlignment::center, 24),
                 Spacer(),
                 HStack({Spacer(), Representable(speeds).frame(80, 44).accessibilityIdentifier("speeds")})},
                HorizontalAlignment::center, 8)
             .padding(30)});
    // The constant binding holds the popover open from the first layout. The builder captures the
    // coordinator by reference, which works because the coordinator is declared before root and so
    // outlives it.
    auto root = HostingView::make(customPopover(controls, Binding<bool>::constant(true),
                                                [&] { return AnyView(SkipSettingsView{coordinator}); }));
    root->setFrame(gallery.window()->bounds());
    gallery.window()->addSubview(root);
    root->layoutIfNeeded();
    gallery.drain();
    auto button = root->viewWithIdentifier("speeds");
    ASSERT_TRUE(button);
    // The popover's dimming layer would take the tap: the menu opens under it for the picture.
    root->viewWithIdentifier("popoverDimming")->setUserInteractionEnabled(false);
    ASSERT_TRUE(gallery.tap(*button->subviews()[0]));
    gallery.drain();
    // Both the menu and the panel's row must be up before the picture is taken, or it would be
    // saved without them.
    ASSERT_TRUE(UIMenuView::current());
    ASSERT_TRUE(root->viewWithIdentifier("introRow"));
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    EXPECT_EQ(gallery.saveSnapshot(std::string(build ? build : ".") +
                                   "/screenshots/core-screen-controls-gallery.png"),
              std::nullopt);
    // The open menu is reachable through a static accessor, so it is closed here and not left to a
    // later test.
    UIMenuView::current()->dismiss();
}

} // namespace
