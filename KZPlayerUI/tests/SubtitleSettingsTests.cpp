// The subtitle settings panel on the real defaults file and the real player core: the delay
// typed and stepped with its range, haptic and shake, reaching the coordinator and the layer's
// subtitle manager; the size and position sliders with their resets.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerState.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerUI/CustomPopover.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/TimeSilderView.h"
#include "Platform/Declarative/Views.h"
#include "KZPlayerUI/SubtitleSettingsView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UISlider.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

using Coordinator = PlayerLayerCoordinatorView::Coordinator;
using K = SettingKeysLumora;

namespace {

// Each test mounts the view in a hosting view on a headless window, works it with simulated taps,
// typing and drags, then reads the outcome back from the coordinator, the options and the stored
// defaults. The coordinator and options come from the base fixture, so changes made through the
// panel and by the test meet in the same objects. A panel takes its starting values when it is
// opened, so a test sets those first and then calls open(). The lookup helpers dereference the
// panel and need that call too.
class SubtitleSettings : public CoordinatedScreenTest {
protected:
    std::unique_ptr<HeadlessHost> host = std::make_unique<HeadlessHost>(CGSize{500, 400}, 1, UIEdgeInsets{});
    std::shared_ptr<HostingView> panel;

    void SetUp() override {
        CoordinatedScreenTest::SetUp();
        // The impacts sit in a list reached through a static call, which outlives a single test,
        // so counts from an earlier test would leak into impacts() without this.
        UIImpactFeedbackGenerator::recordedImpacts().clear();
    }
    void TearDown() override {
        // The fixture's hold on the panel goes first, while the coordinator it was built on and
        // the window it sits in are still there.
        panel.reset();
        CoordinatedScreenTest::TearDown();
        host.reset();
    }
    void open() {
        panel = HostingView::make(AnyView(SubtitleSettingsView(coordinator)));
        panel->setFrame(host->window()->bounds());
        host->window()->addSubview(panel);
        // Layout and a drain come before any lookup, so the identified views exist and have frames
        // that can be tapped.
        panel->layoutIfNeeded();
        host->drain();
    }
    std::shared_ptr<UIView> find(const std::string& id) { return panel->viewWithIdentifier(id); }
    // False means that the view is absent or the host did not deliver the tap. The drain runs in
    // both cases, so state read afterwards has settled.
    bool tap(const std::string& id) {
        auto view = find(id);
        bool tapped = view && host->tap(*view);
        host->drain();
        return tapped;
    }
    // The identifier belongs to a wrapping box whose first subview is the real control, hence the
    // cast. Null stands for a missing box or another kind of view.
    UITextField* field() {
        auto box = find("delayRow.field");
        return box ? dynamic_cast<UITextField*>(box->subviews()[0].get()) : nullptr;
    }
    UISlider* slider(const std::string& row) {
        auto box = find(row + ".slider");
        return box ? dynamic_cast<UISlider*>(box->subviews()[0].get()) : nullptr;
    }
    void type(const std::string& text) {
        auto* f = field();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(host->tap(*f));
        // Emptying the field first makes the typed text replace the old delay instead of joining
        // it.
        f->setText(std::string());
        host->type(text);
        host->drain();
        // Callers check the delay only after the field has given up focus, so an edit that is
        // committed at the end of editing counts as well.
        f->resignFirstResponder();
        host->drain();
    }
    // Drags a slider's thumb to a share of its track.
    void slide(const std::string& row, double share) {
        auto* s = slider(row);
        ASSERT_NE(s, nullptr);
        // The drag is given in window points, so the slider's bounds are converted before the
        // thumb is located.
        CGRect frame = s->convert(s->bounds(), nullptr);
        CGPoint from{frame.minX() + s->thumbCenterX(s->value()), frame.midY()};
        CGRect track = s->trackRect(s->bounds());
        double thumb = s->thumbRect(s->bounds(), track, s->minimumValue).width();
        // The thumb's centre travels the track's width less one thumb. With a track of 200 and a
        // thumb of 20, a share of 0.5 lands at 10 + 180 * 0.5 = 100 points from the track's left
        // end.
        CGPoint to{frame.minX() + track.minX() + thumb / 2 + (track.width() - thumb) * share, frame.midY()};
        host->drag(from, to, 8);
    }
    double shakeOffset() {
        auto box = find("delayRow.field");
        // The presentation layer holds the value in mid-animation. A resting field gives 0, and so
        // does a missing one.
        return box ? box->layer().presentation().transform.tx : 0;
    }
    size_t impacts() const { return UIImpactFeedbackGenerator::recordedImpacts().size(); }
};

TEST_F(SubtitleSettings, TypedDelayIsKeptInRangeAndReachesTheLayersSubtitleManager) {
    PlayerLayerCoordinatorView bridge{coordinator, clipURL(6, "subtitle-settings"), options};
    auto video = bridge.makeUIView();
    // The layer's subtitle manager is fetched only once playback runs, because the layer must
    // exist by then.
    ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()); }));
    auto manager = coordinator->playerLayer()->subManager();
    open();
    struct Case {
        const char* typed;
        double stored;
        size_t impacts;
    };
    // 400 and -301 lie outside -300...300, so they are stored as the nearer limit with one impact.
    // The other two are stored as typed, with none.
    for (const auto& c : std::vector<Case>{{"400", 300, 1}, {"-12.5", -12.5, 0}, {"-301", -300, 1}, {"2", 2, 0}}) {
        SCOPED_TRACE(c.typed);
        // Cleared for each row, so the expected count belongs to that row alone.
        UIImpactFeedbackGenerator::recordedImpacts().clear();
        type(c.typed);
        EXPECT_EQ(coordinator->subDelay().get(), c.stored);
        EXPECT_EQ(manager->subDelay, c.stored);
        EXPECT_EQ(impacts(), c.impacts);
        EXPECT_EQ(field()->text(), c.impacts ? (c.stored > 0 ? "300" : "-300") : c.typed) << "the field shows the kept value";
        if (c.impacts) {
            // The host's clock moves by hand: 0.09 seconds lands in the middle of the shake, and
            // half a second more is past its end.
            host->advance(0.09);
            EXPECT_GT(std::abs(shakeOffset()), 0.5) << "the field shakes";
            host->advance(0.5);
            EXPECT_NEAR(shakeOffset(), 0, 1e-6);
        }
    }
}

TEST_F(SubtitleSettings, SteppingMovesByATenthWithinTheRangeAndWorksWithoutALayer) {
    coordinator->setSubDelay(299.9);
    open();
    EXPECT_EQ(field()->text(), "299.9") << "the panel starts from the coordinator's delay";
    ASSERT_TRUE(tap("stepper.increment"));
    EXPECT_NEAR(coordinator->subDelay().get(), 300, 1e-9);
    // The tap's result is left unasserted, so the check on the value holds whether or not the
    // button accepts a tap at the limit.
    tap("stepper.increment");
    EXPECT_NEAR(coordinator->subDelay().get(), 300, 1e-9) << "not past the end";
    ASSERT_TRUE(tap("stepper.decrement"));
    ASSERT_TRUE(tap("stepper.decrement"));
    EXPECT_NEAR(coordinator->subDelay().get(), 299.8, 1e-9);
    // Stepping against the limit stays silent, unlike typing a value beyond it.
    EXPECT_EQ(impacts(), 0u);

    // The panel is replaced so that the next one starts from -300, and find() then searches the
    // new one.
    panel.reset();
    coordinator->setSubDelay(-300);
    open();
    tap("stepper.decrement");
    EXPECT_EQ(coordinator->subDelay().get(), -300);
}

TEST_F(SubtitleSettings, SlidersWriteTheOptionsAndSettingsAndResetRebuildsThePanel) {
    open();
    slide("sizeRow", 1.0);
    EXPECT_DOUBLE_EQ(options->subtitleScale.get(), 2.0);
    // The fallback of -1 lies outside the slider's range, so a key that was never written fails
    // the check.
    EXPECT_DOUBLE_EQ(KZDefaults::doubleForKey(K::subtitleScale, -1), 2.0);
    slide("sizeRow", 0.5);
    // Halfway along 0.5...2.0 is 1.25, which a step of 0.1 rounds to 1.2 or 1.3.
    EXPECT_NEAR(options->subtitleScale.get(), 1.25, 0.051);
    // A whole number of tenths leaves no remainder after multiplying by 10. The tiny addition
    // keeps a product just under a whole number from leaving a remainder close to 1.
    EXPECT_NEAR(std::fmod(options->subtitleScale.get() * 10 + 1e-9, 1.0), 0, 1e-6) << "on a step";
    EXPECT_DOUBLE_EQ(KZDefaults::doubleForKey(K::subtitleScale, -1), options->subtitleScale.get());
    slide("positionRow", 1.0);
    EXPECT_DOUBLE_EQ(options->subtitleVerticalOffset.get(), 0.85);
    EXPECT_DOUBLE_EQ(KZDefaults::doubleForKey(K::subtitlePosition, -1), 0.85);

    ASSERT_TRUE(tap("sizeRow.reset"));
    EXPECT_EQ(options->subtitleScale.get(), 1.0);
    EXPECT_EQ(KZDefaults::doubleForKey(K::subtitleScale, -1), 1.0);
    // The slider is looked up again here, since a pointer taken before the reset would belong to
    // the replaced view.
    EXPECT_FLOAT_EQ(slider("sizeRow")->value(), 1.0f) << "the rebuilt slider shows the reset value";
    EXPECT_DOUBLE_EQ(options->subtitleVerticalOffset.get(), 0.85) << "the other row is untouched";
    ASSERT_TRUE(tap("positionRow.reset"));
    EXPECT_EQ(options->subtitleVerticalOffset.get(), 0.0);
    EXPECT_EQ(KZDefaults::doubleForKey(K::subtitlePosition, -1), 0.0);
    EXPECT_FLOAT_EQ(slider("positionRow")->value(), 0.0f);
}

// The subtitle panel in its popover over the time line of a scrubbed item, for review.
TEST_F(SubtitleSettings, GalleryScreenshot) {
    panel.reset();
    // The fixture's host is released before the gallery makes its own, so the helpers that use it
    // cannot be called in this test.
    host.reset();
    HeadlessHost gallery(UIUserInterfaceIdiom::pad, {1024, 700});
    gallery.setDarkAppearance(true);
    coordinator->setSubDelay(-1.5);
    // No layer plays here, so the times are set by hand: 1300 of 3725 puts the position at about
    // 35 % and the playable part at about 64 %.
    coordinator->timeModel->total.set(3725);
    coordinator->timeModel->playable.set(2400);
    coordinator->timeModel->current.set(1300);
    AnyView screen = ZStack({Color(UIColor(0.15, 0.2, 0.3, 1)),
                             VStack({Spacer(), AnyView(TimeSilderView(coordinator, coordinator->timeModel)).padding(40)})});
    auto root = HostingView::make(customPopover(screen, Binding<bool>::constant(true),
                                                [&] { return AnyView(SubtitleSettingsView(coordinator)); }));
    root->setFrame(gallery.window()->bounds());
    gallery.window()->addSubview(root);
    root->layoutIfNeeded();
    gallery.drain();
    // Both parts must be on screen before the picture is written, so an incomplete screen fails
    // here.
    ASSERT_TRUE(root->viewWithIdentifier("subtitleSettingsPanel"));
    ASSERT_TRUE(root->viewWithIdentifier("progressSlider"));
    // Without the variable the path starts at the working directory. An empty optional from the
    // save is the expected outcome.
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    EXPECT_EQ(gallery.saveSnapshot(std::string(build ? build : ".") + "/screenshots/core-screen-subtitle-panel.png"),
              std::nullopt);
}

} // namespace
