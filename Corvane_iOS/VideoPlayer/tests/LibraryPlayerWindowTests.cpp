// The way from the library to a player in the app's own main window, with the mouse: Home, a
// movie's tile, its detail page, Play; in the player a click on the time bar seeks and the close
// button closes it, in both engines; and back on Home its first row's title is in sight.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"
#include "Corvane_iOS/Home/tests/HomeFirstRow.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/VideoPlayer/KZHostingController.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/MediaFixtures.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace desktop;

// At 120 seconds the clip puts three quarters at 90, far from the first moments of playback, where
// the player stands when the test clicks the bar.
std::string longClip() {
    FixtureSpec fixture;
    fixture.name = "library-player-window";
    fixture.duration = 120;
    fixture.width = 320;
    fixture.height = 180;
    fixture.fps = 5;
    fixture.keyframeInterval = 5;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// The bool parameter is stored as use2_0Core: false runs the classic VideoPlayerVC, true the
// KZPlayerView. SetUp fills a library with one movie, open() and openDetail() bring the window to
// its page, and the test body does the rest.
class LibraryPlayerWindow : public HomeScreenTest, public ::testing::WithParamInterface<bool> {
protected:
    // Cleared both before and after a test, so no stored value leaks in or out. A key that SetUp
    // sets has to be listed here too, or TearDown leaves it behind.
    static constexpr const char* kSettings[] = {"use2_0Core", "resumePlaySetType", "defaultAutoHideInterval",
                                                "enableResumeLastPlaybackPostion"};

    void SetUp() override {
        HomeScreenTest::SetUp();
        // Comes after the base SetUp, so that a starter set there would not stay in place of the
        // real way into the player.
        HomeVC::playbackStarter() = nullptr;
        registerAppInterfaceFiles();
        for (const char* key : kSettings) CXDefaults::set(std::nullopt, key);
        // The test body branches on the same parameter. If the two disagreed, it would wait for a
        // screen of the wrong type.
        CXDefaults::set(GetParam(), "use2_0Core");
        CXDefaults::set(int64_t(2), "resumePlaySetType");
        // A long interval, so that the controls hide when hideControls() says so and not by
        // themselves in the middle of a step.
        CXDefaults::set(int64_t(600), "defaultAutoHideInterval");
        // The title then comes from the nfo written below, and movieTile() looks for exactly that
        // title. TearDown sets this back to false.
        CXSettings::setUseLocalScrapperNfoFirst(true);
        // A failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs,
        // which is why it copes with a window that was never made.
        ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
        // Beside the container, as ~/Videos is beside ~/.local/share/lumora.
        folder = fs::path(std::getenv("LUMORA_HOME")) / "Videos" / ("library-player-" + UUID().uuidString());
        fs::create_directories(folder);
        // copy_file without options throws when the target exists; the UUID in the folder's name
        // keeps the target new.
        fs::copy_file(longClip(), folder / "Heat.1995.mkv");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the scan can read the nfo.
        std::ofstream(folder / "Heat.1995.nfo")
            << "<movie><title>Heat</title><premiered>1995-12-15</premiered><plot>A plot.</plot></movie>";
        auto account = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::Local, "Videos",
                                                                      folder.string(), std::nullopt);
        ASSERT_TRUE(account.ok());
        auto source = LocalDBManager::shared().addFileSource("Videos", folder.string(), *account, std::nullopt);
        ASSERT_TRUE(source.ok());
        MediaScrapper::shared().searchMediaFilesInSource(FileSourceProviderType::Local, *source);
        // The movie is stored some time after the scan is asked for, so the library is polled
        // until its tile is there.
        ASSERT_TRUE(MainLoop::runUntil([] { return movieTile(); }, kHomeWait)) << "the scan never stored the movie";
    }
    // The order matters: the player closes while the window can still be pumped, the controllers
    // go before the window, and the scan and thumbnail work end before their folder is deleted.
    void TearDown() override {
        if (window) {
            closePlayer();
            // A null home counts as done, since open() may have failed before it was set.
            window->pump([&] { return !home || !home->isRefreshingData; });
        }
        UIApplication::shared().delegate = previousDelegate;
        tabs.reset();
        home.reset();
        nav.reset();
        window.reset();
        // This wait and the next keep background work from reading the folder while it is removed.
        MainLoop::runUntil([] { return !MediaScrapper::shared().isScrapping; }, kHomeWait);
        MainLoop::runUntil(
            [] { return LocalDBManager::shared().getMediaThumbnailOperationQueue->operationCount() == 0; },
            kHomeWait);
        CXSettings::setUseLocalScrapperNfoFirst(false);
        for (const char* key : kSettings) CXDefaults::set(std::nullopt, key);
        // With an error code, a removal that fails does not throw, and the base TearDown still
        // runs.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        HomeScreenTest::TearDown();
    }

    static bool movieTile() {
        // The pointer form of any_cast gives null for an item of another type instead of throwing,
        // so such items are passed over.
        for (const auto& item : HomeVC::queryItems(MediaDisplayType::allMovies))
            if (auto* tile = std::any_cast<DisplayMediaItem>(&item); tile && tile->title == "Heat") return true;
        return false;
    }

    // The app's main interface in the window, Home's tab shown and built.
    void open(CGSize size) {
        window = std::make_unique<Window>(kHomeWait);
        tabs = std::dynamic_pointer_cast<MainTabVC>(UIStoryboard::named("Main")->instantiateInitialViewController());
        ASSERT_TRUE(tabs);
        // open() returns a description of what went wrong, so nullopt is success.
        ASSERT_EQ(window->open(size, tabs), std::nullopt);
        app = std::make_shared<AppDelegate>();
        app->connectedWindowScene = window->host.scene();
        // Saved before it is replaced, for TearDown to put back.
        previousDelegate = UIApplication::shared().delegate;
        UIApplication::shared().delegate = app;
        nav = std::dynamic_pointer_cast<HomeNC>(tabs->selectedViewController());
        ASSERT_TRUE(nav);
        home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
        ASSERT_TRUE(home);
        // Both conditions are needed: the refresh has to be over, and the movies row has to exist,
        // because openDetail() uses its section number without checking it.
        ASSERT_TRUE(window->pump([&] {
            return !home->isRefreshingData && sectionOf(MediaDisplayType::allMovies) >= 0;
        }));
    }

    // The point is worked out before the pointer moves, so the view has to be at rest by then. The
    // pump between move and click lets the window take the motion before the press.
    void pointAndClick(const UIView& view) {
        const CGPoint at = window->centre(view);
        move(at);
        window->pump([] { return true; });
        click(at);
    }
    // A point taken during a transition would miss the control once it has come to rest, so both
    // the page and the bar must be still. isViewLoaded() is asked first because asking for view()
    // would load it.
    bool settled() const {
        auto top = nav->topViewController();
        return top && top->isViewLoaded() && !top->view()->layer().hasAnimations() &&
               !nav->navigationBar()->layer().hasAnimations();
    }

    // Home's movie tile clicked: its detail page, loaded.
    std::shared_ptr<MediaDetailVC> openDetail() {
        auto& collection = *home->mediaCollectionView;
        const int movies = sectionOf(MediaDisplayType::allMovies);
        auto header = collection.frameForSupplementaryElement(UICollectionElementKindSectionHeader, movies);
        // ASSERT cannot be used in a function that returns a value, so a failure is recorded with
        // EXPECT and null is returned for the caller to assert on.
        EXPECT_TRUE(header);
        if (!header) return nullptr;
        // Scrolls the movies header to the top of the list; max keeps the offset from going below
        // zero.
        collection.setContentOffset({0, std::max(0.0, header->minY())});
        // A collection view hands out cells just for laid out, visible items, so the layout has to
        // follow the scroll before the cell is asked for.
        collection.layoutIfNeeded();
        auto cell = collection.cellForItem(IndexPath(0, movies));
        EXPECT_TRUE(cell);
        if (!cell) return nullptr;
        pointAndClick(*cell);
        std::shared_ptr<MediaDetailVC> detail;
        EXPECT_TRUE(window->pump([&] {
            detail = std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController());
            // No pending loads is also true before the first load begins, hence the check that at
            // least one refresh has completed.
            return detail && detail->completedRefreshCount() > 0 && detail->pendingLoadCount() == 0 && settled();
        }));
        return detail;
    }

    bool playerShown() const {
        auto presented = tabs->presentedViewController();
        return presented && !presented->isBeingDismissed();
    }
    // Works for either engine and also when the test has closed the player already: the weak model
    // then locks to null, or the cast finds nothing presented. The classic player is stopped
    // before its screen is dismissed.
    void closePlayer() {
        if (!tabs) return;
        if (auto model = PlayLauncher::shared().playViewModel.lock()) model->dismissPlayer();
        if (auto classic = std::dynamic_pointer_cast<VideoPlayerVC>(tabs->presentedViewController())) {
            classic->playerManager()->stop(false);
            classic->dismiss(false);
        }
        window->pump([&] { return !tabs->presentedViewController(); });
        MainLoop::drain();
    }

    // Home's first row: its title below the bar, and what the pointer meets there.
    void expectFirstRowTitleVisible() { expectHomeFirstRowTitleVisible(*home, *nav, *window->ui); }

    // Null until open() runs, which is how TearDown knows whether there is anything to pump. home
    // and nav are inherited from the base fixture.
    std::unique_ptr<Window> window;
    std::shared_ptr<MainTabVC> tabs;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<UIApplicationDelegate> previousDelegate;
    fs::path folder;
};

// The classic screen up and playing, its controls shown.
std::shared_ptr<VideoPlayerVC> classicScreen(Window& window, UIViewController& presenter) {
    std::shared_ptr<VideoPlayerVC> screen;
    window.pump([&] {
        screen = std::dynamic_pointer_cast<VideoPlayerVC>(presenter.presentedViewController());
        // While the screen is still being presented its controls are not at their final place, and
        // the caller measures them.
        if (!screen || screen->isBeingPresented()) return false;
        auto manager = screen->playerManager();
        // A position past 0.2 shows that playback is moving, not just that the file was opened.
        return manager->isVideoLoaded && manager->mpvManager->getDouble("time-pos") > 0.2;
    });
    if (screen) {
        // The caller reads the positions of the bar and the back button, so the controls are
        // brought up here.
        screen->setControlPanelHidden(false);
        window.pump([&] { return !screen->controlView->isHidden(); });
    }
    return screen;
}

// The core player sits in a navigation controller, under a hosting controller. Unlike
// classicScreen(), this leaves the controls as they are; the test shows them itself.
std::shared_ptr<KZPlayerView> coreScreen(Window& window, UIViewController& presenter) {
    std::shared_ptr<KZPlayerView> view;
    window.pump([&] {
        auto presented = std::dynamic_pointer_cast<UINavigationController>(presenter.presentedViewController());
        if (!presented || presented->isBeingPresented()) return false;
        auto hosting = std::dynamic_pointer_cast<KZHostingController>(presented->topViewController());
        view = hosting ? hosting->rootView() : nullptr;
        auto layer = view ? view->coordinator()->playerLayer() : nullptr;
        return layer && layer->player() && layer->player()->isReadyToPlay() &&
               view->coordinator()->timeModel->current.get() > 0.2;
    });
    return view;
}

// The user reaches a control some seconds after the controls came up: they have hidden on their
// timer meanwhile, and the pointer moving onto the control brings them back before the click.
TEST_P(LibraryPlayerWindow, FromTheDetailPageTheTimeBarAndCloseTakeTheirClicksAfterTheControlsHid) {
    open({1280, 800});
    auto detail = openDetail();
    ASSERT_TRUE(detail);
    auto play = detail->playBtn.lock();
    ASSERT_TRUE(play);
    pointAndClick(*play);

    // Where the bar (three quarters along) and the close button are while the controls show;
    // then the controls hide as their timer hides them, and the pointer comes to each in turn.
    CGPoint onBar, onClose;
    // Each engine fills in its own closures, so the steps with the pointer are written once for
    // both.
    std::function<double()> position, duration;
    std::function<void()> hideControls;
    std::shared_ptr<VideoPlayerVC> classic;
    std::shared_ptr<KZPlayerView> core;
    if (!GetParam()) {
        classic = classicScreen(*window, *tabs);
        ASSERT_TRUE(classic) << "the classic player never played";
        // Converting to a null view gives window coordinates, which is what move() and click()
        // take.
        const CGRect bar = classic->playbackSlider->convert(classic->playbackSlider->bounds(), nullptr);
        onBar = {bar.minX() + bar.width() * 0.75, bar.midY()};
        onClose = window->centre(*classic->backBtn);
        auto engine = classic->playerManager()->mpvManager;
        position = [engine] { return engine->getDouble("time-pos"); };
        duration = [engine] { return engine->getDouble("duration"); };
        // Runs the timer's own action instead of waiting for the timer, then waits until the
        // controls have really gone.
        hideControls = [this, classic] {
            classic->controlPanelHiddenTimerAction();
            window->pump([&] { return classic->controlView->isHidden(); });
        };
    } else {
        core = coreScreen(*window, *tabs);
        ASSERT_TRUE(core) << "the core player never played";
        auto coordinator = core->coordinator();
        coordinator->setIsMaskShow(true);
        std::shared_ptr<UIView> slider, close;
        // The slider and button are looked up again on each turn until both exist, since showing
        // the mask may take a turn to build them.
        ASSERT_TRUE(window->pump([&] {
            slider = core->viewWithIdentifier("progressSlider");
            close = core->viewWithIdentifier("closeButton");
            return slider && close;
        }));
        const CGRect bar = slider->convert(slider->bounds(), nullptr);
        const double margin = 6;
        // The line is inset by the margin at both ends. A slider at x 20 and 612 wide has a line
        // of 600 points from 26, so three quarters is 26 + 450 = 476.
        onBar = {bar.minX() + margin + (bar.width() - 2 * margin) * 0.75, bar.midY()};
        onClose = window->centre(*close);
        auto time = coordinator->timeModel;
        position = [time] { return double(time->current.get()); };
        duration = [time] { return double(time->total.get()); };
        hideControls = [this, coordinator] {
            coordinator->setIsMaskShow(false);
            window->pump([&] { return !coordinator->isMaskShow().get(); });
        };
    }
    // Away from the controls first, so that coming onto one is a move of the pointer.
    const CGPoint away{640, 300};
    hideControls();
    move(away);
    window->pump([] { return true; });
    // Hidden a second time because the move to the resting point may itself have brought the
    // controls back.
    hideControls();
    move(onBar);
    window->pump([] { return true; });
    click(onBar);
    // The 5 seconds allow for an inexact seek and for playback running on: with a duration of 120
    // the target is 90, and 85 to 95 passes.
    EXPECT_TRUE(window->pump([&] { return std::fabs(position() - 0.75 * duration()) < 5; }))
        << "a click on the time bar seeks; at " << position() << " of " << duration();

    move(away);
    window->pump([] { return true; });
    // The click on the bar left the controls showing, so they are hidden again for the close
    // button to meet the same situation.
    hideControls();
    move(onClose);
    window->pump([] { return true; });
    click(onClose);
    EXPECT_TRUE(window->pump([&] { return !tabs->presentedViewController(); })) << "the close button did nothing";
    EXPECT_EQ(nav->topViewController(), detail) << "the player closes back to the detail page";

    // Back to Home from the page the player closed to: its first row's title is in sight.
    ASSERT_FALSE(nav->navigationBar()->backButton()->isHidden());
    pointAndClick(*nav->navigationBar()->backButton());
    // Waits for the pop to finish as well, since the title's place is checked next.
    ASSERT_TRUE(window->pump([&] { return nav->topViewController() == home && settled(); }));
    expectFirstRowTitleVisible();
}

INSTANTIATE_TEST_SUITE_P(Engines, LibraryPlayerWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two runs by engine, so a test ends in /Classic or /Core
                             // instead of /0 or /1.
                             return info.param ? std::string("Core") : std::string("Classic");
                         });

} // namespace
