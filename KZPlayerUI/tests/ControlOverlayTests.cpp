// The control overlay over a playing item in the headless host: the normal layout's insets on
// a phone upright, a phone on its side and a tablet, the locked layout, the settings popovers,
// and screenshots of both layouts and of the playlist strip.
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/VideoControllerView.h"
#include "KZPlayerUI/tests/FakePowerSupply.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/Peers.h"

namespace {

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

// The title doubles as the identifier, so the entries of one list need different titles.
class Entry : public KZPlayerListItemConvertible {
public:
    explicit Entry(std::string title) : title_(std::move(title)) {}
    std::string listItemIdentifier() const override { return title_; }
    std::string listItemTitle() const override { return title_; }
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::fileObject; }
    double listItemProgress() const override { return 0; }
    std::optional<URL> listItemThumbnail() const override { return std::nullopt; }
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override {
        // The episode is read from the title's last character: "Episode 2" gives season 1, episode
        // 2. The title must therefore end in a digit; an empty one makes substr throw and a letter
        // at the end makes stoll throw.
        return SeasonEpisodeInfo{1, std::stoll(title_.substr(title_.size() - 1))};
    }

private:
    std::string title_;
};

// Looks at the view itself first and then goes depth first through its subviews, stopping at the
// first label whose whole text is equal; part of a longer text does not count.
bool hasLabel(UIView& view, const std::string& text) {
    if (auto* label = dynamic_cast<UILabel*>(&view); label && label->text() == text) return true;
    for (auto& sub : view.subviews())
        if (hasLabel(*sub, text)) return true;
    return false;
}

std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

// Size and idiom are kept apart because the layout depends on both: a tall, narrow window on a
// tablet is not treated as an upright phone.
struct Shape {
    const char* name;
    CGSize size;
    UIUserInterfaceIdiom idiom;
};
const Shape phoneUpright{"phone-portrait", {390, 844}, UIUserInterfaceIdiom::phone};
const Shape phoneSide{"phone-landscape", {852, 393}, UIUserInterfaceIdiom::phone};
const Shape tablet{"tablet", {1180, 820}, UIUserInterfaceIdiom::pad};

class ControlOverlay : public CoordinatedScreenTest {
protected:
    // Declared before the host and the view, so it is destroyed after them.
    FakePowerSupply power;
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<HostingView> view;
    std::shared_ptr<UIView> video;
    std::optional<FocusableView> focus;
    // Counts the calls of the overlay's dismiss action, which does nothing else here, so the
    // overlay stays up after a close.
    int dismissed = 0;

    void SetUp() override {
        CoordinatedScreenTest::SetUp();
        power.battery(64, "Charging");
        model->title.set("Lumora Overlay Clip");
        // With index 1 the current entry is "Episode 2". Tests rely on this for the outlined card
        // in the strip, and on the entries having episodes for the height that the bar grows to.
        model->playlistItems.set({std::make_shared<Entry>("Episode 1"), std::make_shared<Entry>("Episode 2"),
                                  std::make_shared<Entry>("Episode 3")});
        model->currentPlayListItemIndex.set(1);
    }
    void TearDown() override {
        close();
        CoordinatedScreenTest::TearDown();
    }
    // Undoes show(), and does nothing harmful when nothing has been shown yet. The video view is
    // only taken out of the window, not released, so that the next show() can put the playing item
    // under a new overlay.
    void close() {
        if (view) view->removeFromSuperview();
        if (video) video->removeFromSuperview();
        view.reset();
        host.reset();
        // Runs out the work still queued for the view that has gone, so that it does not run in
        // the middle of the next one's setup.
        while (MainLoop::drain() > 0) {
        }
    }
    void play(const URL& url) {
        video = PlayerLayerCoordinatorView{coordinator, url, options}.makeUIView();
        ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()); }));
    }
    // The overlay over the playing video, as the root view stacks them.
    void show(const Shape& shape) {
        // Every call starts from a fresh window, but the coordinator and model carry over, so a
        // state such as locked survives from one shape to the next.
        close();
        host = std::make_unique<HeadlessHost>(shape.size, 2, UIEdgeInsets{});
        host->window()->setBackgroundColor(UIColor::black());
        // A test that never called play() has no video and gets the overlay over the black window.
        // When there is one it is added first, which puts it beneath the overlay.
        if (video) {
            video->setFrame(host->window()->bounds());
            host->window()->addSubview(video);
        }
        Binding<std::optional<FocusableView>> binding([this] { return focus; },
                                                      [this](std::optional<FocusableView> v) { focus = v; });
        view = HostingView::make(AnyView(VideoControllerView(coordinator, model, binding, "player", [this] { ++dismissed; }))
                                     .environment(deviceTypeKey, shape.idiom));
        view->setFrame(host->window()->bounds());
        host->window()->addSubview(view);
        drain();
    }
    void drain() {
        while (MainLoop::drain() > 0) {
        }
        if (view) view->layoutIfNeeded();
    }
    // Null when the identifier is not in the tree, which is how the tests tell that a part is
    // absent. The pointer is not owning, so look the view up again after a drain that may replace
    // it.
    UIView* find(const std::string& id) { return view->viewWithIdentifier(id).get(); }
    // The frame in window coordinates, so that views nested at different depths can be compared
    // with each other and with the window's edges. An unknown identifier gives an empty rectangle
    // at the origin, not a failure.
    CGRect frameOf(const std::string& id) {
        UIView* v = find(id);
        if (!v) return {};
        return {v->convert(CGPoint{}, nullptr), v->bounds().size};
    }
    // The first and last buttons of the right group.
    CGRect rightGroup() { return frameOf("topRightGroup"); }
};

TEST_F(ControlOverlay, NormalLayoutInsetsOnEachDeviceShape) {
    play(clipURL(10, "overlay-clip"));
    struct Case {
        // All values are distances in points, measured from the window's edges except for the
        // spacing inside the right group. For the phone on its side the right group must end at
        // 852 - 6 = 846 and the bar at 852 - 42 = 810, while the bar's bottom is at 393 - 6 = 387.
        Shape shape;
        double closeInset, rightInset, rightSpacing, barSide, barBottom, centreInset;
    } cases[] = {
        {phoneUpright, 6, 0, 10, 0, 40, 6},
        {phoneSide, 6, 6, 16, 42, 6, 6},
        {tablet, 48, 48, 16, 42, 40, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape.name);
        show(c.shape);
        double width = c.shape.size.width, height = c.shape.size.height;
        ASSERT_TRUE(find("closeButton"));
        // The clear style pads its label by 12: the button's box starts at the inset.
        EXPECT_NEAR(frameOf("closeButton").minX(), c.closeInset, 1e-6);
        EXPECT_NEAR(rightGroup().maxX(), width - c.rightInset, 1e-6);
        CGRect content = frameOf("contentModeButton");
        UIView* pip = find("pipButton");
        // The spacing is measured only where the overlay offers a picture in picture button;
        // without one there is no neighbour to measure to.
        if (pip) EXPECT_NEAR(frameOf("pipButton").minX() - content.maxX(), c.rightSpacing, 1e-6);
        EXPECT_NEAR(frameOf("lockButton").minX(), c.centreInset, 1e-6);
        EXPECT_NEAR(frameOf("rotateButton").maxX(), width - c.centreInset, 1e-6);
        CGRect bar = frameOf("controlBar");
        EXPECT_NEAR(height - bar.maxY(), c.barBottom, 1e-6);
        EXPECT_NEAR(bar.minX(), c.barSide, 1e-6);
        EXPECT_NEAR(bar.maxX(), width - c.barSide, 1e-6);
        // The bar's rows may be taller than its box: they stay centred on it, inside the window.
        ASSERT_TRUE(find("menu:speed"));
        EXPECT_LE(frameOf("menu:speed").maxY(), height);
        EXPECT_GE(frameOf("timeLine").minY(), frameOf("centreRow").maxY());
        EXPECT_EQ(find("lockedOverlay"), nullptr);
        EXPECT_NE(find("statusBar"), nullptr);
        EXPECT_EQ(host->saveSnapshot(screenshotPath(std::string("core-overlay-normal-") + c.shape.name)), std::nullopt);
    }
}

TEST_F(ControlOverlay, NarrowWindowThatIsNotAnUprightPhoneHasNoBarInset) {
    // Taller than wide like an upright phone, but with the tablet's idiom. The wide tablet has 42
    // on each side of the bar, so the 0 expected here comes from the width alone.
    show({"narrow-tablet", {600, 900}, UIUserInterfaceIdiom::pad});
    EXPECT_NEAR(frameOf("controlBar").minX(), 0, 1e-6);
    EXPECT_NEAR(frameOf("playlistButton").minX(), 48, 1e-6) << "only the bar's own padding";
}

TEST_F(ControlOverlay, LockedLayoutShowsOnlyTheStatusBarUnlockPanelAndProgressLine) {
    play(clipURL(10, "overlay-clip"));
    for (const Shape& shape : {phoneUpright, phoneSide, tablet}) {
        SCOPED_TRACE(shape.name);
        show(shape);
        ASSERT_TRUE(find("lockButton"));
        ASSERT_TRUE(host->tap(*find("lockButton")));
        drain();
        EXPECT_TRUE(coordinator->isLocked.get());
        // The normal controls must be gone from the tree, not merely invisible, so a lookup has to
        // return null.
        for (const char* gone : {"closeButton", "lockButton", "rotateButton", "controlBar", "topBar"})
            EXPECT_EQ(find(gone), nullptr) << gone;
        for (const char* shown : {"statusBar", "unlockPanel", "unlockButton", "minimalSlider"})
            EXPECT_NE(find(shown), nullptr) << shown;
        CGRect line = frameOf("minimalSlider");
        EXPECT_NEAR(line.minX(), 24, 1e-6);
        EXPECT_NEAR(line.maxX(), shape.size.width - 24, 1e-6);
        // The free space between the bottom of the unlock button and the top of the progress line.
        double below = frameOf("minimalSlider").minY() - frameOf("unlockButton").maxY();
        EXPECT_GT(below, 48) << "the panel keeps 48 points (96 upright) under it";
        EXPECT_EQ(host->saveSnapshot(screenshotPath(std::string("core-overlay-locked-") + shape.name)), std::nullopt);
        // Unlocked before the round ends, because the coordinator stays locked across show() and
        // the next shape would then come up without a lock button.
        ASSERT_TRUE(host->tap(*find("unlockButton")));
        drain();
        EXPECT_FALSE(coordinator->isLocked.get());
        EXPECT_NE(find("controlBar"), nullptr);
    }
}

TEST_F(ControlOverlay, SettingsPanelsOpenInPopoversAndClosingOneHidesTheControls) {
    show(phoneSide);
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        // The controls are up before the panel opens, so finding them hidden at the end of the
        // round is the effect of closing it.
        coordinator->setMaskShow(true, false);
        // The skip panel and the subtitle panel are driven by flags of the same type, so one body
        // tests both. The overlay has to write the flag back to false itself when the panel
        // closes.
        auto& flag = which == 0 ? coordinator->showSkipSettings : coordinator->showAdvancedSubtitleSettings;
        flag.set(true);
        drain();
        ASSERT_TRUE(find("popoverDimming"));
        if (which == 0)
            EXPECT_TRUE(hasLabel(*view, "Auto Skip Intro & End Time")) << "the skip panel";
        else
            EXPECT_NE(find("subtitleSettingsPanel"), nullptr);
        host->tap(CGPoint{10, 10});
        drain();
        EXPECT_FALSE(flag.get());
        EXPECT_EQ(find("popoverDimming"), nullptr);
        EXPECT_FALSE(coordinator->isMaskShow().get()) << "closing the panel hides the controls";
    }
}

TEST_F(ControlOverlay, CloseUsesTheDismissActionAndTheStripReplacesTheCentreRow) {
    // The speed in the status bar belongs to network media, so the clip has to be served over HTTP
    // instead of opened from disk.
    Peers::requireNginx();
    play(*URL::string(Peers::publish(clipURL(10, "overlay-remote").path(), "overlay-remote.mkv")));
    show(phoneSide);
    ASSERT_TRUE(host->tap(*find("closeButton")));
    drain();
    EXPECT_EQ(dismissed, 1);
    ASSERT_TRUE(host->tap(*find("playlistButton")));
    drain();
    EXPECT_EQ(find("centreRow"), nullptr);
    ASSERT_TRUE(find("playlistStrip"));
    // The card's number is its place in the playlist, so card 1 is the current entry from SetUp
    // and must carry the outline.
    EXPECT_NE(find("playlistCard:1")->viewWithIdentifier("playlistCurrentOutline"), nullptr);
    EXPECT_NE(find("statusSpeed"), nullptr) << "network media shows the speed";
    EXPECT_EQ(host->saveSnapshot(screenshotPath("core-overlay-playlist-strip")), std::nullopt);
}

TEST_F(ControlOverlay, UnlockHintShimmersAndTheStripSlidesInWhileTheBarGrows) {
    show(phoneSide);
    ASSERT_TRUE(host->tap(*find("lockButton")));
    drain();
    UIView* band = find("shimmerBand");
    ASSERT_TRUE(band);
    ASSERT_TRUE(band->superview());
    EXPECT_TRUE(band->superview()->layer().mask) << "the band shows only through the hint's own ink";
    auto sweep = band->layer().animation("position");
    ASSERT_TRUE(sweep);
    EXPECT_DOUBLE_EQ(sweep->duration, 1.5);
    // Left to right, then again from the left; the status bar's clock redraws meanwhile.
    host->advance(0.375);
    double quarter = band->layer().presentation().position.x;
    host->advance(0.75);
    double threeQuarters = band->layer().presentation().position.x;
    EXPECT_GT(threeQuarters - quarter, band->bounds().size.width * 0.9);
    // Now at 1.875, which is one full sweep plus 0.375, so the band must be back where it was at
    // the first quarter.
    host->advance(0.75);
    EXPECT_NEAR(band->layer().presentation().position.x, quarter, 2);
    // Exactly one more sweep. Had a redraw of the clock restarted the animation in between, the
    // band would be at another point of its path.
    host->advance(1.5);
    EXPECT_NEAR(band->layer().presentation().position.x, quarter, 2) << "still sweeping after clock ticks";

    ASSERT_TRUE(host->tap(*find("unlockButton")));
    drain();
    ASSERT_TRUE(find("playlistButton"));
    ASSERT_TRUE(host->tap(*find("playlistButton")));
    drain();
    // Looked up right after the tap, before the clock moves, while the strip coming in and the
    // time line going out are both still in the tree.
    UIView* bar = find("controlBar");
    UIView* strip = find("playlistStrip");
    UIView* timeLine = find("timeLine");
    ASSERT_TRUE(bar && strip && timeLine) << "the time line stays while it slides out";
    // The strip's box carries its transition (the strip view inside it is what has the id).
    auto movedBox = [](UIView* v) {
        for (; v; v = v->superview())
            if (v->layer().animation("transform")) return v;
        return v;
    };
    ASSERT_TRUE(movedBox(strip));
    ASSERT_TRUE(movedBox(timeLine));
    host->advance(0.125);
    // The presentation layer gives the value on screen in the middle of the animation. It must lie
    // clearly between the old height of 79 and the new one of 175, that is between 84 and 170.
    double height = bar->layer().presentation().bounds.size.height;
    EXPECT_GT(height, 79 + 5);
    EXPECT_LT(height, 175 - 5) << "the entries carry episodes: the bar grows to 175";
    EXPECT_GT(movedBox(strip)->layer().presentation().transform.ty, 1) << "coming up from below";
    // By 0.375 seconds in all the change must be over: the height is exact and the time line has
    // left the tree.
    host->advance(0.25);
    EXPECT_DOUBLE_EQ(bar->layer().presentation().bounds.size.height, 175);
    EXPECT_EQ(find("timeLine"), nullptr);
    EXPECT_NE(find("playlistStrip"), nullptr);
}

} // namespace
