// The control bar's arrangements on a phone upright, a phone on its side and a tablet, and the
// playlist strip taking the buttons' place, over the real player core.
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/ControlBarView.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIWindow.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

// Lays the control bar out at the bottom of headless windows of different sizes and device types,
// then checks order, spacing and drawing through view identifiers. The fixture holds the host, the
// view and the focus value, while coordinator and model come from its base class and carry over
// from one layout to the next. A test fills the playlist, shows the bar, and drains after later
// changes so that rebuilding and layout are done before any frame is read.
std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

// Every view whose identifier starts with `prefix`, with the first image view inside it.
void symbolViews(UIView* view, const std::string& prefix, std::map<std::string, UIImageView*>& out) {
    // A reverse search limited to position 0 matches at the very start only. The prefix is then
    // cut off for the key, so "symbol:gear" is stored as "gear".
    if (view->accessibilityIdentifier.rfind(prefix, 0) == 0) {
        // A named function object, because the lambda has to call itself.
        std::function<UIImageView*(UIView*)> firstImage = [&](UIView* v) -> UIImageView* {
            if (auto* image = dynamic_cast<UIImageView*>(v)) return image;
            for (auto& child : v->subviews())
                if (auto* found = firstImage(child.get())) return found;
            return nullptr;
        };
        // A symbol without an image view is stored as null rather than left out, so the caller can
        // tell it from one that isn't in the bar.
        out[view->accessibilityIdentifier.substr(prefix.size())] = firstImage(view);
    }
    for (auto& child : view->subviews()) symbolViews(child.get(), prefix, out);
}

// Whether some pixel of the view's drawing is opaque ink near `colour`.
bool hasInk(UIView& view, const UIColor& colour) {
    // Only this view's own drawing is captured. The alpha limit below drops transparent ground and
    // soft glyph edges, whose colours would blur the comparison.
    auto shot = view.snapshotImage(2);
    for (int y = 0; y < shot->pixelHeight(); ++y)
        for (int x = 0; x < shot->pixelWidth(); ++x) {
            auto p = shot->pixel(x, y);
            if (p && p->alpha > 0.9 && std::abs(p->red - colour.red) < 0.1 && std::abs(p->green - colour.green) < 0.1 &&
                std::abs(p->blue - colour.blue) < 0.1)
                return true;
        }
    return false;
}

using Entry = TitledEntry;

// One layout is alive at a time. The base class supplies the player side, and this class adds the
// window and the view on top of it.
class ControlBar : public CoordinatedScreenTest {
protected:
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<HostingView> view;
    std::shared_ptr<UIView> video;
    std::optional<FocusableView> focus;

    void TearDown() override {
        // The bar goes first, since it still refers to the coordinator and model that the base
        // class takes down.
        close();
        CoordinatedScreenTest::TearDown();
    }
    void close() {
        // The view leaves the window before either is released, and the queue is emptied last so
        // that work they left behind doesn't run in the next layout.
        if (view) view->removeFromSuperview();
        view.reset();
        host.reset();
        // Work that runs may queue more, so this repeats until a pass has run nothing.
        while (MainLoop::drain() > 0) {
        }
    }
    // Can be called repeatedly in one test: the previous host is closed first, while playlist and
    // coordinator state stay as they were.
    void show(CGSize size, UIUserInterfaceIdiom idiom, bool noSizeClasses = false) {
        close();
        host = std::make_unique<HeadlessHost>(size, 2, UIEdgeInsets{});
        // Reads and writes the fixture's own focus value, which outlives every view that is shown.
        Binding<std::optional<FocusableView>> binding([this] { return focus; },
                                                      [this](std::optional<FocusableView> v) { focus = v; });
        AnyView bar = AnyView(ControlBarView(binding, coordinator, model));
        // Overrides the size classes for the bar alone, so the window keeps its real size while
        // the bar is told nothing about it.
        if (noSizeClasses)
            bar = bar.environment([](EnvironmentValues& env) {
                env.horizontalSizeClass = UIUserInterfaceSizeClass::unspecified;
                env.verticalSizeClass = UIUserInterfaceSizeClass::unspecified;
            });
        // The spacer pushes the bar to the bottom edge. The device type is passed in separately,
        // so a phone and a tablet can be tried at whatever size is needed.
        view = HostingView::make(VStack({Spacer(), bar}).environment(deviceTypeKey, idiom));
        view->setFrame(host->window()->bounds());
        host->window()->addSubview(view);
        drain();
    }
    void drain() {
        while (MainLoop::drain() > 0) {
        }
        // Layout comes after the queue is empty, because the queued work is what changes the tree.
        // There is no view yet before the first layout.
        if (view) view->layoutIfNeeded();
    }
    UIView* find(const std::string& id) { return view->viewWithIdentifier(id).get(); }
    CGRect frameOf(const std::string& id) {
        UIView* v = find(id);
        // A view that doesn't exist gives an empty rectangle at the origin instead of a failure.
        if (!v) return {};
        // The origin is in window coordinates, which makes views with different parents
        // comparable.
        return {v->convert(CGPoint{}, nullptr), v->bounds().size};
    }
    // The menu row's items that exist, left to right.
    std::vector<std::string> menuOrder() {
        std::vector<std::pair<double, std::string>> found;
        for (const char* id : {"menu:settings", "playlistButton", "menu:version", "menu:speed", "menu:subtitles",
                               "menu:audio"})
            if (find(id)) found.emplace_back(frameOf(id).minX(), id);
        // Pairs sort by their left edge first, so the order comes from the layout and not from the
        // list of identifiers above.
        std::sort(found.begin(), found.end());
        std::vector<std::string> order;
        for (auto& [x, id] : found)
            order.push_back(id);
        return order;
    }
    // With seasons on, only the entry at index 1 gets season details, so one such entry among
    // plain ones is enough to test the taller strip.
    void entries(int count, bool withSeason = false) {
        KZPlayerViewModel::ListItems items;
        for (int i = 0; i < count; ++i)
            items.push_back(std::make_shared<Entry>("Entry " + std::to_string(i),
                                                    withSeason && i == 1 ? std::optional(SeasonEpisodeInfo{1, 2})
                                                                         : std::nullopt));
        model->playlistItems.set(items);
        // The first entry is made the current one each time the list is replaced.
        model->currentPlayListItemIndex.set(0);
    }
};

TEST_F(ControlBar, UprightPhoneRowsFollowThePlaylist) {
    // Held by the fixture so that the player view stays alive while the bar is being checked.
    video = PlayerLayerCoordinatorView{coordinator, clipURL(6, "bar-clip"), options}.makeUIView();
    // Buffering counts as playing before the media is open; the audio menu needs its streams.
    ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()) && audioStreams(coordinator->playerLayer()); }));
    entries(1);
    show({390, 844}, UIUserInterfaceIdiom::phone);
    EXPECT_EQ(menuOrder(), (std::vector<std::string>{"menu:settings", "menu:speed", "menu:subtitles", "menu:audio"}));
    // The transport row sits between the time line and the menu row; a gap parts the menus.
    EXPECT_LT(frameOf("timeLine").maxY(), frameOf("transportRow").minY() + 1e-6);
    EXPECT_LT(frameOf("transportRow").maxY(), frameOf("menu:settings").minY() + 1e-6);
    // More than 100 points between the two menus can only be the gap, not ordinary spacing between
    // neighbours.
    EXPECT_GT(frameOf("menu:subtitles").minX() - frameOf("menu:speed").maxX(), 100);
    EXPECT_NEAR(frameOf("controlBar").size.height, 79, 1e-6);
    EXPECT_DOUBLE_EQ(frameOf("controlBar").minX(), 0) << "no side padding upright";
    ASSERT_TRUE(find("previousButton"));
    EXPECT_EQ(find("previousButton")->layer().opacity, 0.5) << "one entry: nothing to move to";

    entries(2);
    // The bar stays mounted here, so this also shows that it follows the list without being built
    // anew by the test.
    drain();
    EXPECT_EQ(menuOrder(), (std::vector<std::string>{"menu:settings", "playlistButton", "menu:speed", "menu:subtitles",
                                                     "menu:audio"}));
    EXPECT_EQ(find("previousButton")->layer().opacity, 1.0);
    EXPECT_NE(find("symbol:pause.fill"), nullptr) << "playing shows pause";
}

// No clip is opened, so there are no audio streams and the audio menu is missing from the expected
// order.
TEST_F(ControlBar, WideArrangementSidePaddingByDevice) {
    entries(2);
    // The side padding follows the device and not the width: a tablet of 600 points gets 48, while
    // a phone of 844 gets 36.
    struct Case {
        const char* what;
        CGSize size;
        UIUserInterfaceIdiom idiom;
        double side;
    } cases[] = {
        {"tablet upright", {600, 900}, UIUserInterfaceIdiom::pad, 48},
        {"tablet on its side", {1180, 820}, UIUserInterfaceIdiom::pad, 48},
        {"phone on its side", {844, 390}, UIUserInterfaceIdiom::phone, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.size, c.idiom);
        // One row: the playlist button first, the settings last, the transport in the centre.
        EXPECT_EQ(menuOrder(), (std::vector<std::string>{"playlistButton", "menu:speed", "menu:subtitles", "menu:settings"}));
        EXPECT_NEAR(frameOf("playlistButton").minX(), c.side, 1e-6);
        // On the wide tablet the right edge is expected at 1180 - 48 = 1132, on the phone at 844 -
        // 36 = 808.
        EXPECT_NEAR(frameOf("menu:settings").maxX(), c.size.width - c.side, 1.0);
        CGRect transport = frameOf("transportRow");
        EXPECT_NEAR(transport.midX(), c.size.width / 2, 1e-6);
        EXPECT_NEAR(transport.midY(), frameOf("menuRow").midY(), 1e-6) << "floating over the menu row";
    }
}

// Same size and device as the upright test, which has two rows and no side padding. Only the size
// classes differ, so they and not the window's shape choose the arrangement.
TEST_F(ControlBar, WithoutSizeClassesAnUprightPhoneGetsTheWideRow) {
    entries(2);
    show({390, 844}, UIUserInterfaceIdiom::phone, true);
    EXPECT_EQ(menuOrder(), (std::vector<std::string>{"playlistButton", "menu:speed", "menu:subtitles", "menu:settings"}));
    EXPECT_NEAR(frameOf("playlistButton").minX(), 36, 1e-6);
    EXPECT_NEAR(frameOf("transportRow").midY(), frameOf("menuRow").midY(), 1e-6);
}

TEST_F(ControlBar, PlaylistButtonSwapsTheButtonsForTheStripAndTheBarGrows) {
    for (bool withSeason : {false, true}) {
        SCOPED_TRACE(withSeason);
        entries(3, withSeason);
        // The coordinator outlives each layout, so the flag is put into a known state before the
        // bar is shown.
        coordinator->showPlaylistScrollView.set(false);
        show({844, 390}, UIUserInterfaceIdiom::phone);
        ASSERT_TRUE(find("playlistButton"));
        ASSERT_TRUE(host->tap(*find("playlistButton")));
        drain();
        EXPECT_TRUE(coordinator->showPlaylistScrollView.get());
        EXPECT_EQ(find("timeLine"), nullptr);
        EXPECT_EQ(find("transportRow"), nullptr);
        EXPECT_NE(find("playlistStrip"), nullptr);
        // One entry with season details is enough to raise the whole strip by 20 points, from 155
        // to 175.
        EXPECT_NEAR(frameOf("controlBar").size.height, withSeason ? 175 : 155, 1e-6);
        // Hiding the controls clears the flag, and the buttons come back.
        coordinator->showPlaylistScrollView.set(false);
        // The flag was changed from outside the bar, and draining is what brings the buttons and
        // the height of 79 back.
        drain();
        EXPECT_NE(find("transportRow"), nullptr);
        EXPECT_NEAR(frameOf("controlBar").size.height, 79, 1e-6);
    }
}

TEST_F(ControlBar, EverySymbolHasItsDrawingAndTheGearFollowsTheColourScheme) {
    entries(2);
    for (auto style : {UIUserInterfaceStyle::dark, UIUserInterfaceStyle::light}) {
        bool dark = style == UIUserInterfaceStyle::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        show({844, 390}, UIUserInterfaceIdiom::phone);
        // The style is set on the window after the bar is mounted, so the symbols have to take up
        // the change in place.
        host->window()->setOverrideUserInterfaceStyle(style);
        host->window()->setBackgroundColor(dark ? UIColor::black() : UIColor::white());
        drain();
        // Collected only after draining, since the map holds borrowed pointers and a rebuild could
        // replace the views.
        std::map<std::string, UIImageView*> symbols;
        symbolViews(view.get(), "symbol:", symbols);
        // Nothing is playing in this test, so the centre button shows play instead of pause.
        for (const char* name : {"gear", "list.bullet", "backward.end.fill", "forward.end.fill", "play.fill"})
            EXPECT_TRUE(symbols.count(name)) << name << " is not in the bar";
        // Goes over all symbols found, including those that the list above doesn't name.
        for (auto& [name, image] : symbols) {
            SCOPED_TRACE(name);
            ASSERT_NE(image, nullptr);
            EXPECT_NE(image->image(), nullptr) << "drawn without its symbol";
        }
        // The gear is in the label colour: white on the dark screen, black on a light one.
        ASSERT_TRUE(symbols["gear"]);
        EXPECT_TRUE(hasInk(*symbols["gear"], dark ? UIColor::white() : UIColor::black()));
        // The opposite colour is ruled out too, so a gear that mixed both colours would fail.
        EXPECT_FALSE(hasInk(*symbols["gear"], dark ? UIColor::black() : UIColor::white()));
        // The transport symbols are white whatever the scheme.
        EXPECT_TRUE(hasInk(*symbols["play.fill"], UIColor::white()));
        // Both passes would write to the same file name, so only the dark one is saved.
        if (dark) {
            EXPECT_EQ(host->saveSnapshot(screenshotPath("core-control-bar-symbols")), std::nullopt);
        }
    }
}

} // namespace
