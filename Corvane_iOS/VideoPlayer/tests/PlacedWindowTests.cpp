// The core player opened the way a new user opens a file, in a real X window that a window
// manager placed away from the screen's origin: an Xvfb display of the test's own with openbox,
// the app's tab bar in the window, and a real pointer (xdotool) that moves onto each control
// before it clicks: the Files tab, the source, its folder, a file of two (so the player has a
// play list). There a click anywhere on the drawn time line seeks, and a drag from the line
// seeks where it is let go. And in the same window, sources added through the Files tab's own
// add buttons, the WebDAV form by keys and with an address pasted whole, the first visit's
// tutorial on a desktop that opens no web page, and a film given at the first start that waits
// for the first question.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceCell.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersAddListVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Corvane_iOS/VideoPlayer/KZHostingController.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIKeyboardFocus.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITextField.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr double kWait = 30;

using desktop::ManagedDisplay;

// Bars in 4:3, which leave black sides in a 16:10 window until the picture is zoomed to fill it.
std::string barsClip() {
    FixtureSpec fixture;
    fixture.name = "placed-window-bars";
    fixture.videoSource = "smptebars";
    fixture.duration = 60;
    fixture.width = 320;
    fixture.height = 240;
    fixture.fps = 5;
    fixture.keyframeInterval = 5;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

std::string colourClip() {
    FixtureSpec fixture;
    fixture.name = "placed-window-color";
    fixture.videoSource = "color";
    fixture.duration = 180;
    fixture.width = 320;
    fixture.height = 180;
    fixture.fps = 5;
    fixture.keyframeInterval = 5;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

class PlacedWindow : public ::testing::Test {
protected:
    static constexpr const char* kSettings[] = {"use2_0Core",
                                                "resumePlaySetType",
                                                "defaultAutoHideInterval",
                                                "hasShowTutorialAlert",
                                                "show20CoreIntroAlert",
                                                "fileListDisplayType",
                                                "enableResumeLastPlaybackPostion",
                                                // The tab chosen here is stored: the next window opens on Home.
                                                "selectedTabIndex"};
    void SetUp() override {
        registerAppInterfaceFiles();
        VideoPlayerVC::registerInterfaceFile();
        for (const char* key : kSettings)
            CXDefaults::set(std::nullopt, key);
        CXDefaults::set(true, "use2_0Core");
        CXDefaults::set(int64_t(2), "resumePlaySetType");
        CXDefaults::set(int64_t(600), "defaultAutoHideInterval");
        CXDefaults::set(true, "hasShowTutorialAlert");
        CXDefaults::set(true, "show20CoreIntroAlert");
        forgetSources();
        root = fs::path(std::getenv("LUMORA_HOME")) / "Videos" / ("placed-" + UUID().uuidString());
        fs::create_directories(root / "Films");
        auto account = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::Local, "Videos",
                                                                      root.string(), std::nullopt);
        ASSERT_TRUE(account.ok());
        ASSERT_TRUE(
            LocalDBManager::shared().addFileSource("Videos", root.string(), *account, std::nullopt).ok());
    }
    void TearDown() override {
        if (window && tabs) {
            if (auto model = PlayLauncher::shared().playViewModel.lock()) model->dismissPlayer();
            window->pump([&] { return !tabs->presentedViewController(); });
        }
        UIApplication::shared().delegate = previousDelegate;
        tabs.reset();
        // The window closes before its display goes.
        window.reset();
        display.reset();
        MainLoop::drain();
        forgetSources();
        for (const char* key : kSettings)
            CXDefaults::set(std::nullopt, key);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static void forgetSources() {
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
    }

    // The window's top left corner on the screen.
    CGPoint origin() const {
        int x = 0, y = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(window->host.windowID()), &x, &y);
        return {double(x), double(y)};
    }
    // The real pointer onto a point of the window, once the window has heard it get there.
    ::testing::AssertionResult pointTo(CGPoint at) {
        const CGPoint o = origin();
        // The display's pixels: a point is `pixelsPerPoint` of them on a scaled desktop.
        const int x = int(std::lround(at.x * pixelsPerPoint)), y = int(std::lround(at.y * pixelsPerPoint));
        auto moved = Subprocess::run(
            {"xdotool", "mousemove", std::to_string(int(o.x) + x), std::to_string(int(o.y) + y)});
        if (moved.exitCode != 0) return ::testing::AssertionFailure() << "xdotool: " << moved.err;
        int heardX = -1, heardY = -1;
        if (!window->pump([&] {
                SDL_GetMouseState(&heardX, &heardY);
                return heardX == x && heardY == y;
            }))
            return ::testing::AssertionFailure() << "the window heard the pointer at " << heardX << ","
                                                 << heardY << ", not at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult button(const char* action) {
        auto done = Subprocess::run({"xdotool", action, "1"});
        if (done.exitCode != 0) return ::testing::AssertionFailure() << "xdotool: " << done.err;
        // The press or release is in the window's queue once the server has it; a turn takes it.
        window->pump([] {
            return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) == 0;
        });
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult clickAt(CGPoint at) {
        if (auto moved = pointTo(at); !moved) return moved;
        return button("click");
    }
    ::testing::AssertionResult clickRow(UITableView& table, int row) {
        auto frame = table.rectForRow(IndexPath(row, 0));
        if (!frame) return ::testing::AssertionFailure() << "no row " << row;
        return clickAt(table.convert(CGPoint{frame->midX(), frame->midY()}, nullptr));
    }
    template <class Screen> std::shared_ptr<Screen> shownBrowser(UINavigationController& nav, size_t items) {
        std::shared_ptr<Screen> screen;
        window->pump([&] {
            screen = std::dynamic_pointer_cast<Screen>(nav.topViewController());
            return screen && !screen->isLoading && screen->fileObjects.size() == items &&
                   !nav.transitionCoordinator();
        });
        return screen;
    }

    // The window on the test's own managed display, then Files, the source, its folder and the
    // first of its two films, with the real pointer: the core player, shown with its play list.
    void openTheFirstFilmFromTheFilesTab(std::shared_ptr<KZPlayerView>& view, const std::string& clip) {
        for (const char* name : {"Harbour.mkv", "Lantern.mkv"})
            fs::copy_file(clip, root / "Films" / name);
        std::shared_ptr<UINavigationController> files;
        std::shared_ptr<FileSourcesVC> sources;
        ASSERT_NO_FATAL_FAILURE(openTheFilesTab(files, sources, 1));
        ASSERT_TRUE(clickRow(*sources->resourcesTableView, 0));
        auto top = shownBrowser<FilesBrowserVC>(*files, 1);
        ASSERT_TRUE(top) << "the source shows its folder";
        ASSERT_TRUE(clickRow(*top->listTableView, 0));
        auto folder = shownBrowser<FilesBrowserVC>(*files, 2);
        ASSERT_TRUE(folder && folder != top) << "the folder shows its two films";
        ASSERT_TRUE(clickRow(*folder->listTableView, 0));

        ASSERT_TRUE(window->pump([&] {
            auto presented =
                std::dynamic_pointer_cast<UINavigationController>(tabs->presentedViewController());
            auto hosting =
                presented ? std::dynamic_pointer_cast<KZHostingController>(presented->topViewController())
                          : nullptr;
            view = hosting ? hosting->rootView() : nullptr;
            auto layer = view ? view->coordinator()->playerLayer() : nullptr;
            return layer && layer->player() && layer->player()->isReadyToPlay() &&
                   !presented->isBeingPresented();
        })) << "the core player opens over the tab bar";
        auto model = PlayLauncher::shared().playViewModel.lock();
        ASSERT_TRUE(model);
        ASSERT_TRUE(window->pump([&] { return model->playlistItems.get().size() == 2; }))
            << "with the folder as its list";
    }

    // The window on the test's own managed display, then its Files tab with the real pointer,
    // once it lists `listed` sources.
    void openTheFilesTab(std::shared_ptr<UINavigationController>& files,
                         std::shared_ptr<FileSourcesVC>& sources, size_t listed,
                         const std::string& screen = "1600x1000") {
        ASSERT_NO_FATAL_FAILURE(openTheWindow(screen));

        // The Files tab.
        auto bar = tabs->tabBar();
        const CGRect barBox = bar->convert(bar->bounds(), nullptr);
        const size_t tabCount = bar->items().size();
        ASSERT_GE(tabCount, 2u);
        ASSERT_TRUE(clickAt({barBox.minX() + barBox.width() * 1.5 / double(tabCount), barBox.midY()}));
        ASSERT_TRUE(window->pump([&] {
            files = std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController());
            sources = files ? std::dynamic_pointer_cast<FileSourcesVC>(files->topViewController()) : nullptr;
            return sources && sources->isVisible() && sources->fileSourceList.size() == listed;
        })) << "the Files tab lists the sources";
    }

    // The app's tab bar in a window on the test's own managed display, framed by its manager.
    void openTheWindow(const std::string& screen = "1600x1000") {
        display = std::make_unique<ManagedDisplay>(kWait);
        if (auto failed = display->start(screen)) FAIL() << *failed;
        if (onDisplayStarted) onDisplayStarted();

        window = std::make_unique<desktop::Window>(kWait);
        tabs = std::dynamic_pointer_cast<MainTabVC>(
            UIStoryboard::named("Main")->instantiateInitialViewController());
        ASSERT_TRUE(tabs);
        ASSERT_EQ(window->open({1280, 800}, tabs), std::nullopt);
        app = std::make_shared<AppDelegate>();
        app->connectedWindowScene = window->host.scene();
        previousDelegate = UIApplication::shared().delegate;
        UIApplication::shared().delegate = app;
        auto sdlWindow = SDL_GetWindowFromID(window->host.windowID());
        // Framed by the window manager, below its title bar: the window's points are not the screen's.
        ASSERT_TRUE(window->pump([&] {
            int top = 0;
            return display->managerRunning() &&
                   SDL_GetWindowBordersSize(sdlWindow, &top, nullptr, nullptr, nullptr) == 0 && top > 0 &&
                   origin().x > 0 && origin().y > 0;
        })) << "the window manager placed no frame around the window; it sits at "
            << origin().x << "," << origin().y;
        ASSERT_TRUE(window->reach({1280, 800}));
    }

    double pixelsPerPoint = 1;
    // Runs once the display is up, before the window opens there.
    std::function<void()> onDisplayStarted;
    std::unique_ptr<ManagedDisplay> display;
    std::unique_ptr<desktop::Window> window;
    std::shared_ptr<MainTabVC> tabs;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<UIApplicationDelegate> previousDelegate;
    fs::path root;
};

// The rows the played part of the bar is drawn in at column x of the window's picture.
std::optional<std::pair<int, int>> drawnRows(UIImage& picture, int x, const CGRect& near) {
    std::optional<std::pair<int, int>> rows;
    for (int y = int(near.minY()) - 30; y <= int(near.maxY()) + 30; ++y) {
        auto c = picture.pixel(x, y);
        if (!c || c->red < 0.9 || c->green < 0.9 || c->blue < 0.9) continue;
        if (!rows) rows = std::pair{y, y};
        rows->second = y;
    }
    return rows;
}

TEST_F(PlacedWindow, TheCorePlayerFromTheFilesTabSeeksWhereItsDrawnLineIsClickedOrDragged) {
    std::shared_ptr<KZPlayerView> view;
    ASSERT_NO_FATAL_FAILURE(openTheFirstFilmFromTheFilesTab(view, colourClip()));

    auto& time = *view->coordinator()->timeModel;
    const CGPoint middle = window->centre(*view);
    // The pointer over the picture brings the controls in; the bar is looked at once they stand.
    auto controlsShown = [&] {
        auto slider = view->viewWithIdentifier("progressSlider");
        auto controls = view->viewWithIdentifier("controlBar");
        return view->coordinator()->isMaskShow().get() && slider && controls &&
               !controls->layer().hasAnimations() && !slider->layer().hasAnimations() &&
               view->viewWithIdentifier("playlistButton");
    };
    auto showControls = [&] {
        EXPECT_TRUE(pointTo({middle.x + 7, middle.y}));
        EXPECT_TRUE(pointTo(middle));
        EXPECT_TRUE(window->pump(controlsShown)) << "the controls come in with the pointer";
    };
    auto landsAt = [&](double fraction) {
        return window->pump([&] { return std::fabs(time.current.get() - fraction * time.total.get()) < 4; });
    };
    ASSERT_TRUE(window->pump([&] { return time.total.get() > 100; }));
    view->coordinator()->seek(0.5 * time.total.get());
    ASSERT_TRUE(landsAt(0.5));
    showControls();

    auto slider = view->viewWithIdentifier("progressSlider");
    ASSERT_TRUE(slider);
    const CGRect box = slider->convert(slider->bounds(), nullptr);
    const double margin = 6, left = box.minX() + margin, width = box.width() - 2 * margin;
    auto at = [&](double fraction, double y) { return CGPoint{left + width * fraction, y}; };
    // The played half is drawn white over the black clip: the line's rows at a fifth of the bar.
    auto picture = window->ui->renderImage(1);
    auto rows = drawnRows(*picture, int(left + width * 0.2), box);
    ASSERT_TRUE(rows) << "no bar drawn near " << box.minY() << "-" << box.maxY();
    const double line = std::round((rows->first + rows->second) / 2.0);

    // Within the bar's reach (its line and 6 points around it), above, on and below the line.
    const int offsets[] = {-8, -6, -3, 0, 1, 2, 4, 6, 8};
    for (size_t i = 0; i < std::size(offsets); ++i) {
        const int below = offsets[i];
        // By turns in the first and the last third, so that each click lands far from the last.
        const double fraction = i % 2 == 0 ? 0.2 + 0.02 * double(i) : 0.8 - 0.02 * double(i);
        SCOPED_TRACE(std::to_string(below) + " points below the line");
        showControls();
        ASSERT_TRUE(clickAt(at(fraction, line + below)));
        EXPECT_TRUE(landsAt(fraction))
            << "a click at y " << line + below << " (the line is drawn at " << line << ") seeks there; at "
            << time.current.get() << " of " << time.total.get();
        EXPECT_TRUE(view->coordinator()->isMaskShow().get()) << "the click hid the controls";
    }

    // Pressed on the line, dragged along it, let go.
    showControls();
    ASSERT_TRUE(pointTo(at(0.2, line)));
    ASSERT_TRUE(button("mousedown"));
    for (int step = 1; step <= 8; ++step)
        ASSERT_TRUE(pointTo(at(0.2 + 0.05 * step, line)));
    EXPECT_TRUE(view->coordinator()->isSlidingProgressTracker.get())
        << "the press on the line took the thumb";
    ASSERT_TRUE(button("mouseup"));
    EXPECT_TRUE(landsAt(0.6)) << "the drag seeks where it was let go; at " << time.current.get();
}

// Control with the wheel over the picture zooms it, as in the classic player: in the core's own
// terms a notch up fills the window with the picture and a notch down fits it again, with the
// real pointer and keyboard in a window away from the screen's origin.
// A keyboard alone, the pointer parked outside the window: Tab reaches the tab bar, the arrows
// its Files tab and Return opens it; then Tab, the arrows and Return open the source, its folder
// and a film, which plays, and Escape closes the player.
TEST_F(PlacedWindow, AKeyboardAloneReachesAFilmInTheFilesTabPlaysItAndClosesThePlayer) {
    for (const char* name : {"Harbour.mkv", "Lantern.mkv"})
        fs::copy_file(colourClip(), root / "Films" / name);
    ASSERT_NO_FATAL_FAILURE(openTheWindow());
    auto sdlWindow = SDL_GetWindowFromID(window->host.windowID());
    // Parked in the screen's corner beyond the window, the pointer is over no control.
    const CGPoint o = origin();
    ASSERT_TRUE(o.x + 1280 < 1590 || o.y + 800 < 990) << "the window covers the screen's corner";
    ASSERT_EQ(Subprocess::run({"xdotool", "mousemove", "1599", "999"}).exitCode, 0);
    ASSERT_TRUE(window->pump([&] { return SDL_GetMouseFocus() != sdlWindow; })) << "the pointer is over the window";
    ASSERT_TRUE(window->pump([&] { return SDL_GetKeyboardFocus() == sdlWindow; }))
        << "the window manager gave the new window no keyboard";

    auto& focus = UIKeyboardFocus::shared();
    // A key through the X server, heard once the window's queue has taken it.
    auto press = [&](const char* key) {
        auto done = Subprocess::run({"xdotool", "key", key});
        EXPECT_EQ(done.exitCode, 0) << done.err;
        window->pump([] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) == 0; });
    };
    // Tab until `group` is focused, as a person presses it until the ring is there.
    auto tabTo = [&](const std::shared_ptr<UIView>& group) {
        for (int i = 0; i < 40 && focus.focusedGroup() != group; ++i)
            press("Tab");
        return focus.focusedGroup() == group && focus.ringFrameInWindow();
    };
    auto settledOn = [&](UINavigationController& nav, auto* tag, size_t items) {
        using Screen = std::remove_pointer_t<decltype(tag)>;
        std::shared_ptr<Screen> screen;
        window->pump([&] {
            screen = std::dynamic_pointer_cast<Screen>(nav.topViewController());
            if constexpr (std::is_same_v<Screen, FileSourcesVC>)
                return screen && screen->isVisible() && screen->fileSourceList.size() == items &&
                       !nav.transitionCoordinator();
            else
                return screen && screen->isVisible() && !screen->isLoading && screen->fileObjects.size() == items &&
                       !nav.transitionCoordinator();
        });
        return screen;
    };

    auto bar = tabs->tabBar();
    ASSERT_TRUE(tabTo(bar)) << "Tab never reaches the tab bar";
    for (int i = 0; i < 8 && focus.focusedItem() != IndexPath(1, 0); ++i)
        press(focus.focusedItem() && focus.focusedItem()->item > 1 ? "Left" : "Right");
    ASSERT_EQ(focus.focusedItem(), IndexPath(1, 0));
    press("Return");
    std::shared_ptr<UINavigationController> files;
    ASSERT_TRUE(window->pump([&] {
        files = std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController());
        return files && std::dynamic_pointer_cast<FileSourcesVC>(files->topViewController());
    })) << "Return on the Files tab opens it";
    auto sources = settledOn(*files, static_cast<FileSourcesVC*>(nullptr), 1);
    ASSERT_TRUE(sources) << "the Files tab lists its source";

    ASSERT_TRUE(tabTo(sources->resourcesTableView)) << "Tab never reaches the list of sources";
    EXPECT_EQ(focus.focusedItem(), IndexPath(0, 0));
    press("Return");
    auto top = settledOn(*files, static_cast<FilesBrowserVC*>(nullptr), 1);
    ASSERT_TRUE(top) << "Return on the source shows its folder";
    ASSERT_TRUE(tabTo(top->listTableView));
    press("Return");
    auto folder = settledOn(*files, static_cast<FilesBrowserVC*>(nullptr), 2);
    ASSERT_TRUE(folder && folder != top) << "Return on the folder shows its two films";
    ASSERT_TRUE(tabTo(folder->listTableView));
    press("Down");
    press("Up");
    ASSERT_EQ(focus.focusedItem(), IndexPath(0, 0));
    press("Return");

    std::shared_ptr<KZPlayerView> view;
    ASSERT_TRUE(window->pump([&] {
        auto presented = std::dynamic_pointer_cast<UINavigationController>(tabs->presentedViewController());
        auto hosting =
            presented ? std::dynamic_pointer_cast<KZHostingController>(presented->topViewController()) : nullptr;
        view = hosting ? hosting->rootView() : nullptr;
        return view && view->coordinator()->timeModel->current.get() > 1 && !presented->isBeingPresented();
    })) << "Return on the film plays it";

    press("Escape");
    ASSERT_TRUE(window->pump([&] { return tabs->presentedViewController() == nullptr; }))
        << "Escape closes the player";
    ASSERT_TRUE(window->pump([&] { return folder->isVisible(); }));
    // Back in the folder, the keys move along its list again.
    press("Down");
    EXPECT_EQ(focus.focusedGroup(), folder->listTableView);
    EXPECT_EQ(focus.focusedItem(), IndexPath(1, 0));
}

TEST_F(PlacedWindow, ControlWithTheWheelOverTheCorePlayersPictureZoomsIt) {
    std::shared_ptr<KZPlayerView> view;
    ASSERT_NO_FATAL_FAILURE(openTheFirstFilmFromTheFilesTab(view, barsClip()));
    auto player = view->coordinator()->playerLayer()->player();
    const int fit = int(UIViewContentMode::scaleAspectFit), fill = int(UIViewContentMode::scaleAspectFill);
    ASSERT_EQ(player->contentMode(), fit);
    const CGPoint middle = window->centre(*view);
    ASSERT_TRUE(pointTo({middle.x + 7, middle.y}));
    ASSERT_TRUE(pointTo(middle));
    // Left of the 4:3 picture that fits the window's height, where a filled picture is grey.
    const CGPoint side{view->convert(CGPoint{40, view->bounds().height() / 2}, nullptr)};
    auto sideIsBlack = [&] {
        auto c = window->ui->renderImage(1)->pixel(int(side.x), int(side.y));
        return c && c->red < 0.1 && c->green < 0.1 && c->blue < 0.1;
    };
    ASSERT_TRUE(window->pump(sideIsBlack)) << "the fitted picture leaves the window's sides black";

    auto xdotool = [](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        auto done = Subprocess::run(args);
        EXPECT_EQ(done.exitCode, 0) << done.err;
    };
    auto controlHeld = [](bool held) { return bool(SDL_GetModState() & KMOD_CTRL) == held; };
    struct Turn {
        const char* what;
        const char* button; // 4 turns the wheel up, 5 down
        int mode;
    };
    const Turn turns[] = {{"a notch up fills", "4", fill}, {"a notch down fits", "5", fit}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.what);
        xdotool({"keydown", "ctrl"});
        ASSERT_TRUE(window->pump([&] { return controlHeld(true); })) << "the window did not hear control";
        xdotool({"click", turn.button});
        EXPECT_TRUE(window->pump([&] { return player->contentMode() == turn.mode; }))
            << "the content mode is " << player->contentMode();
        xdotool({"keyup", "ctrl"});
        ASSERT_TRUE(window->pump([&] { return controlHeld(false); }));
        EXPECT_EQ(player->contentMode(), turn.mode) << "letting go of control keeps the zoom";
        EXPECT_TRUE(window->pump([&] { return sideIsBlack() == (turn.mode == fit); }))
            << "the picture on screen does not follow";
    }
}

// A network source added through the Files tab's own add buttons is listed as soon as the add
// goes back there, without another tab visited: over a listed source, right after another one,
// after a first try that failed, an SMB share's folder, and from the empty tab of a list that was scrolled
// down (the list of one row shows it). A folder that is a source
// already stays that source, and the add says so.
TEST_F(PlacedWindow, ANetworkSourceAddedThroughTheFilesTabIsListedAtOnce) {
    Peers::requireNginx();
    const std::string folder = "placed-dav-" + UUID().uuidString();
    const std::string davPath = Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) + "/" + folder;
    const auto base = *URL::string(Peers::nginxURL());
    const std::string port = std::to_string(base.port().value_or(80));

    std::shared_ptr<UINavigationController> files;
    std::shared_ptr<FileSourcesVC> sources;
    ASSERT_NO_FATAL_FAILURE(openTheFilesTab(files, sources, 1));
    auto settled = [&] { return !files->transitionCoordinator(); };
    auto topIs = [&](auto* tag) {
        using Screen = std::remove_pointer_t<decltype(tag)>;
        std::shared_ptr<Screen> screen;
        window->pump([&] {
            screen = std::dynamic_pointer_cast<Screen>(files->topViewController());
            return screen && screen->isVisible() && settled();
        });
        return screen;
    };
    auto clickView = [&](UIView& view) { return clickAt(window->centre(view)); };
    auto clickCell = [&](UITableView& table, const IndexPath& index) {
        auto frame = table.rectForRow(index);
        if (!frame) return ::testing::AssertionFailure() << "no row " << index.row();
        return clickAt(table.convert(CGPoint{frame->midX(), frame->midY()}, nullptr));
    };
    auto typeInto = [&](UITextField& field, const std::string& text) {
        ASSERT_TRUE(clickView(field));
        ASSERT_TRUE(window->pump([&] { return field.isFirstResponder(); }));
        const size_t old = field.text().value_or("").size();
        if (old > 0)
            EXPECT_EQ(
                Subprocess::run({"xdotool", "key", "--repeat", std::to_string(old), "BackSpace"}).exitCode,
                0);
        EXPECT_EQ(Subprocess::run({"xdotool", "type", "--delay", "20", text}).exitCode, 0);
        ASSERT_TRUE(window->pump([&] { return field.text() == std::optional<std::string>(text); }))
            << "typed " << text << ", the field holds " << field.text().value_or("");
    };
    auto clickBarItem = [&](const std::string& title) {
        std::shared_ptr<UIView> item;
        ASSERT_TRUE(window->pump([&] {
            return (item = desktop::barItemView(*files->navigationBar(), title)) != nullptr;
        })) << title;
        ASSERT_TRUE(clickView(*item));
    };
    // The Files tab draws a row of this name inside the window.
    auto drawnRow = [&](const std::string& text) {
        std::function<bool(UIView&)> look = [&](UIView& view) {
            if (view.isHidden() || view.alpha() < 0.01) return false;
            if (auto label = dynamic_cast<UILabel*>(&view); label && label->text() == text) {
                const CGRect frame = label->convert(label->bounds(), window->ui.get());
                return frame.width() > 0 && window->ui->bounds().contains({frame.midX(), frame.midY()});
            }
            for (const auto& sub : view.subviews())
                if (look(*sub)) return true;
            return false;
        };
        return sources->isVisible() && settled() && look(*sources->view());
    };

    struct Road {
        const char* what;
        std::string name;
        bool failFirst;       // a wrong port first, the failure answered, then the right one
        bool empty;           // the tab holds no source before
        int samePlaceAs = -1; // the folder of an earlier road's source, which stays as it was
        bool smb = false;     // an SMB share's folder, chosen by its row
    };
    const Road roads[] = {
        {"over a listed source", "DAV One", false, false},
        {"right after another", "DAV Two", false, false},
        {"the same folder again", "DAV Again", false, false, 0},
        {"after a failed try", "DAV Three", true, false},
        {"an SMB folder", "NAS One", false, false, -1, true},
        {"from the empty tab", "DAV Four", false, true},
    };
    const auto share = SmbPeer::makeFolder();
    fs::create_directories(share.local + "/Films");
    std::ofstream(share.local + "/Films/clip.mkv") << "not really a video";
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        // A folder of its own for each source (the same folder again is the source already there).
        const std::string place =
            "Films" + std::to_string(road.samePlaceAs >= 0 ? road.samePlaceAs : &road - roads);
        const fs::path films = fs::path(Peers::publishDirectory()) / folder / place;
        fs::create_directories(films);
        std::ofstream(films / "clip.mkv") << "not really a video";
        if (road.empty) {
            // Scrolled down a long list first: the list that then holds one row shows it.
            for (int i = 0; i < 20; ++i) {
                const fs::path place = root / ("Shelf " + std::to_string(i));
                fs::create_directories(place);
                auto account = LocalDBManager::shared().addFileSourceProvider(
                    FileSourceProviderType::Local, "Videos", root.string(), std::nullopt);
                ASSERT_TRUE(account.ok());
                ASSERT_TRUE(
                    LocalDBManager::shared()
                        .addFileSource(place.filename().string(), place.string(), *account, std::nullopt)
                        .ok());
            }
            auto& table = *sources->resourcesTableView;
            ASSERT_TRUE(window->pump([&] { return table.numberOfRows() >= 20 && settled(); }));
            ASSERT_TRUE(pointTo(window->centre(table)));
            ASSERT_TRUE(window->pump([&] {
                Subprocess::run({"xdotool", "click", "5"});
                return table.contentOffset().y > 300;
            })) << "the wheel scrolls the list down";
            if (auto all = LocalDBManager::shared().fetchAllFileSources())
                for (const auto& source : *all)
                    LocalDBManager::shared().deleteFileSource(source.id);
            ASSERT_TRUE(window->pump([&] { return !sources->emptyStackView->isHidden() && settled(); }));
        }
        auto add = road.empty ? sources->emptyAddButton : sources->addSourceButton;
        ASSERT_TRUE(window->pump([&] { return !add->isHidden(); }));
        ASSERT_TRUE(clickView(*add));
        auto providers = topIs(static_cast<FileProvidersVC*>(nullptr));
        ASSERT_TRUE(providers) << "the account list";
        auto& list = *providers->listTableView;
        const int last = providers->numberOfSections(list) - 1;
        ASSERT_TRUE(clickCell(list, IndexPath(providers->numberOfRowsInSection(list, last) - 1, last)));
        auto kinds = topIs(static_cast<FileProvidersAddListVC*>(nullptr));
        ASSERT_TRUE(kinds) << "the kinds of account";
        ASSERT_TRUE(clickCell(*kinds->listTableView.lock(), IndexPath(road.smb ? 0 : 1, 1)));
        auto form = topIs(static_cast<AddFileProviderVC*>(nullptr));
        ASSERT_TRUE(form) << "the account's form";
        if (road.smb) {
            ASSERT_NO_FATAL_FAILURE(typeInto(*form->nameField, road.name));
            ASSERT_NO_FATAL_FAILURE(typeInto(*form->serverField, SmbPeer::url()));
            ASSERT_NO_FATAL_FAILURE(typeInto(*form->userField, SmbPeer::user()));
            ASSERT_NO_FATAL_FAILURE(typeInto(*form->passwordField, SmbPeer::password()));
            ASSERT_NO_FATAL_FAILURE(clickBarItem(localized("Playlist.New.Save")));
            // The shares, then the test's folder in its share, then its Films, chosen by its row.
            std::vector<std::string> path{"media"};
            for (const auto& part : fs::path(share.path).relative_path())
                path.push_back(part.string());
            path.push_back("Films");
            std::shared_ptr<AddFileSourceVC> level;
            for (size_t depth = 0; depth < path.size(); ++depth) {
                ASSERT_TRUE(window->pump([&] {
                    auto now = std::dynamic_pointer_cast<AddFileSourceVC>(files->topViewController());
                    if (!now || now == level || now->isLoading || !now->isVisible() || !settled())
                        return false;
                    level = now;
                    return true;
                })) << "the listing holding "
                    << path[depth];
                const auto at = std::find_if(level->rows.begin(), level->rows.end(),
                                             [&](const auto& row) { return row.name == path[depth]; });
                ASSERT_NE(at, level->rows.end()) << path[depth];
                const IndexPath index(int(at - level->rows.begin()), 0);
                if (depth + 1 < path.size()) {
                    ASSERT_TRUE(clickCell(*level->listTableView, index));
                    continue;
                }
                std::shared_ptr<AddFileSourceCell> cell;
                ASSERT_TRUE(window->pump([&] {
                    return (cell = std::dynamic_pointer_cast<AddFileSourceCell>(
                                level->listTableView->cellForRow(index))) != nullptr;
                }));
                ASSERT_TRUE(clickView(*cell->selectedBtn));
            }
        }
        if (!road.smb) {
            ASSERT_NO_FATAL_FAILURE(typeInto(*form->nameField, road.name));
            ASSERT_NO_FATAL_FAILURE(typeInto(*form->serverField, base.host().value_or("127.0.0.1")));
            ASSERT_NO_FATAL_FAILURE(typeInto(*form->portField, road.failFirst ? "1" : port));
            ASSERT_NO_FATAL_FAILURE(typeInto(*form->pathField, davPath + "/" + place));
            ASSERT_NO_FATAL_FAILURE(clickBarItem(localized("Playlist.New.Save")));
            if (road.failFirst) {
                ASSERT_TRUE(window->pump([&] { return CXAlert::shared()->superview() && !form->isTesting; }))
                    << "the failure is said";
                ASSERT_TRUE(clickView(*CXAlert::shared()->confirmBtn));
                ASSERT_TRUE(window->pump([&] { return !CXAlert::shared()->superview(); }));
                ASSERT_NO_FATAL_FAILURE(typeInto(*form->portField, port));
                ASSERT_NO_FATAL_FAILURE(clickBarItem(localized("Playlist.New.Save")));
            }
            std::shared_ptr<AddFileSourceVC> browse;
            ASSERT_TRUE(window->pump([&] {
                browse = std::dynamic_pointer_cast<AddFileSourceVC>(files->topViewController());
                return browse && !browse->isLoading && browse->isVisible() && settled();
            })) << "the account's folder";
            ASSERT_NO_FATAL_FAILURE(clickBarItem(localized("FileSource.Add.ThisFolder")));
        }
        std::shared_ptr<AddFileSourceAlert> dialog;
        ASSERT_TRUE(window->pump([&] {
            for (auto& view : window->ui->subviews())
                if (auto d = std::dynamic_pointer_cast<AddFileSourceAlert>(view); d && d->alpha() > 0.99)
                    dialog = d;
            return dialog != nullptr;
        })) << "the name dialog";
        const size_t listed = sources->fileSourceList.size();
        ASSERT_TRUE(clickView(*dialog->saveBtn.lock()));
        if (road.samePlaceAs >= 0) {
            const std::string first = roads[road.samePlaceAs].name;
            auto alert = CXAlert::shared();
            EXPECT_TRUE(window->pump([&] {
                return alert->superview() && alert->messageLabel &&
                       alert->messageLabel->text().find(first) != std::string::npos;
            })) << "the folder is a source already, and nothing says so";
            EXPECT_TRUE(
                window->pump([&] { return files->topViewController() == sources && drawnRow(first); }));
            EXPECT_EQ(sources->fileSourceList.size(), listed);
            EXPECT_FALSE(drawnRow(road.name));
            if (alert->superview()) {
                ASSERT_TRUE(clickView(*alert->confirmBtn));
                ASSERT_TRUE(window->pump([&] { return !alert->superview(); }));
            }
            continue;
        }
        EXPECT_TRUE(window->pump([&] {
            return files->topViewController() == sources && drawnRow(road.name);
        })) << "back on the Files tab, "
            << road.name << " is not drawn; it lists " << sources->fileSourceList.size() << " sources";
    }
    std::error_code ignored;
    fs::remove_all(fs::path(Peers::publishDirectory()) / folder, ignored);
}

// The Files tab's first visit offers its tutorial, a web page: on a desktop that opens no web
// page the button says so and gives the address, instead of closing on nothing.
TEST_F(PlacedWindow, TheFilesTabsTutorialSaysWhenNothingOpensItsPage) {
    CXDefaults::set(std::nullopt, "hasShowTutorialAlert");
    std::shared_ptr<UINavigationController> files;
    std::shared_ptr<FileSourcesVC> sources;
    ASSERT_NO_FATAL_FAILURE(openTheFilesTab(files, sources, 1));
    std::vector<std::string> asked;
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        asked.push_back(url.absoluteString());
        return false;
    };
    auto alert = CXAlert::shared();
    ASSERT_TRUE(window->pump([&] { return alert->superview() && alert->alpha() > 0.99; })) << "the first visit's alert";
    ASSERT_EQ(alert->confirmBtn->currentTitle(), localized("LumoraTurorial.NewUser.ViewTutorial"));
    ASSERT_TRUE(clickAt(window->centre(*alert->confirmBtn)));
    const std::string page = localized("LumoraTurorial.Beginners.URL");
    EXPECT_TRUE(window->pump([&] {
        return alert->superview() && alert->alpha() > 0.99 &&
               alert->messageLabel->text() == localized("LumoraTurorial.NoBrowser") + "\n" + page;
    })) << "the button closed on nothing; the alert says \"" << alert->messageLabel->text() << "\"";
    EXPECT_EQ(asked, std::vector<std::string>{page});
    if (alert->superview()) {
        ASSERT_TRUE(clickAt(window->centre(*alert->confirmBtn)));
        ASSERT_TRUE(window->pump([&] { return !alert->superview(); }));
    }
}

// The WebDAV form by keys and the real pointer: Escape leaves an untouched form at once; an
// address pasted whole into the server field gives its port; Return answers the failure alert
// (not the port field behind it, which has the keys again after); Escape over changed fields
// asks first, a second Escape keeps them, and Discard leaves.
TEST_F(PlacedWindow, TheWebDAVFormTakesAPastedAddressAndItsKeysAnswerTheAlertOnTop) {
    Peers::requireNginx();
    std::shared_ptr<UINavigationController> files;
    std::shared_ptr<FileSourcesVC> sources;
    ASSERT_NO_FATAL_FAILURE(openTheFilesTab(files, sources, 1));
    auto settled = [&] { return !files->transitionCoordinator(); };
    auto topIs = [&](auto* tag) {
        using Screen = std::remove_pointer_t<decltype(tag)>;
        std::shared_ptr<Screen> screen;
        window->pump([&] {
            screen = std::dynamic_pointer_cast<Screen>(files->topViewController());
            return screen && screen->isVisible() && settled();
        });
        return screen;
    };
    auto clickView = [&](UIView& view) { return clickAt(window->centre(view)); };
    auto clickCell = [&](UITableView& table, const IndexPath& index) {
        auto frame = table.rectForRow(index);
        if (!frame) return ::testing::AssertionFailure() << "no row " << index.row();
        return clickAt(table.convert(CGPoint{frame->midX(), frame->midY()}, nullptr));
    };
    auto press = [&](const char* keys) { EXPECT_EQ(Subprocess::run({"xdotool", "key", keys}).exitCode, 0) << keys; };
    auto alert = CXAlert::shared();
    auto alertSays = [&](const std::string& text) {
        return window->pump([&] { return alert->superview() && alert->alpha() > 0.99 && alert->messageLabel->text() == text; });
    };
    auto alertGone = [&] { return window->pump([&] { return !alert->superview(); }); };

    ASSERT_TRUE(clickView(*sources->addSourceButton));
    auto providers = topIs(static_cast<FileProvidersVC*>(nullptr));
    ASSERT_TRUE(providers);
    auto& list = *providers->listTableView;
    const int last = providers->numberOfSections(list) - 1;
    ASSERT_TRUE(clickCell(list, IndexPath(providers->numberOfRowsInSection(list, last) - 1, last)));
    auto kinds = topIs(static_cast<FileProvidersAddListVC*>(nullptr));
    ASSERT_TRUE(kinds);
    ASSERT_TRUE(clickCell(*kinds->listTableView.lock(), IndexPath(1, 1)));
    auto form = topIs(static_cast<AddFileProviderVC*>(nullptr));
    ASSERT_TRUE(form);
    ASSERT_EQ(form->type, FileSourceProviderType::WebDAV);

    // Untouched, Escape leaves at once.
    press("Escape");
    ASSERT_TRUE(topIs(static_cast<FileProvidersAddListVC*>(nullptr))) << "Escape left the untouched form";
    EXPECT_FALSE(alert->superview()) << "nothing to ask about";
    ASSERT_TRUE(clickCell(*kinds->listTableView.lock(), IndexPath(1, 1)));
    form = topIs(static_cast<AddFileProviderVC*>(nullptr));
    ASSERT_TRUE(form);

    ASSERT_TRUE(clickView(*form->nameField));
    ASSERT_TRUE(window->pump([&] { return form->nameField->isFirstResponder(); }));
    EXPECT_EQ(Subprocess::run({"xdotool", "type", "--delay", "20", "DAV Keys"}).exitCode, 0);
    ASSERT_TRUE(window->pump([&] { return form->nameField->text() == std::optional<std::string>("DAV Keys"); }));

    // A server that refuses, its address pasted whole; leaving the field gives its port.
    const RefusingPort refusing;
    const std::string refused = std::to_string(refusing.port());
    ASSERT_TRUE(clickView(*form->serverField));
    ASSERT_TRUE(window->pump([&] { return form->serverField->isFirstResponder(); }));
    UIPasteboard::general().setString("http://127.0.0.1:" + refused + "/");
    press("ctrl+v");
    ASSERT_TRUE(window->pump([&] { return form->serverField->text() == "http://127.0.0.1:" + refused + "/"; }));
    ASSERT_TRUE(clickView(*form->portField));
    EXPECT_TRUE(window->pump([&] {
        return form->portField->isFirstResponder() && form->serverField->text() == std::optional<std::string>("127.0.0.1") &&
               form->portField->text() == refused;
    })) << "the pasted address was kept whole: server " << form->serverField->text().value_or("") << ", port "
        << form->portField->text().value_or("");

    // Save with the port field holding the keys: Return answers the failure.
    std::shared_ptr<UIView> save;
    ASSERT_TRUE(window->pump([&] { return (save = desktop::barItemView(*files->navigationBar(), localized("Playlist.New.Save"))) != nullptr; }));
    ASSERT_TRUE(clickView(*save));
    ASSERT_TRUE(alertSays(localized("FileProvider.Form.ConnectFailed"))) << "the failure is said";
    EXPECT_FALSE(form->portField->isFirstResponder()) << "the field behind the alert has the keys";
    press("Return");
    ASSERT_TRUE(alertGone()) << "Return went behind the alert";
    EXPECT_EQ(files->topViewController(), form);
    EXPECT_EQ(form->portField->text(), refused);
    EXPECT_TRUE(window->pump([&] { return form->portField->isFirstResponder(); })) << "the keys went back to the field";

    // Changed fields: Escape asks; Escape again keeps them; Discard leaves.
    press("Escape");
    ASSERT_TRUE(alertSays(localized("FileProvider.Form.DiscardChanges"))) << "Escape dropped what was typed unasked";
    EXPECT_EQ(files->topViewController(), form);
    press("Escape");
    ASSERT_TRUE(alertGone());
    EXPECT_EQ(files->topViewController(), form) << "a second Escape keeps the form";
    EXPECT_EQ(form->nameField->text(), std::optional<std::string>("DAV Keys"));
    press("Escape");
    ASSERT_TRUE(alertSays(localized("FileProvider.Form.DiscardChanges")));
    ASSERT_EQ(alert->confirmBtn->currentTitle(), localized("FileProvider.Form.Discard"));
    ASSERT_TRUE(clickView(*alert->confirmBtn));
    EXPECT_TRUE(topIs(static_cast<FileProvidersAddListVC*>(nullptr))) << "Discard left the form";
    EXPECT_TRUE(alertGone());
}

// A fresh home asks its first question on Home; a film given on the command line meanwhile (as
// the launch hands it over) waits for the answer, and the question says so; answered with the
// real pointer, the film plays.
TEST_F(PlacedWindow, AFilmGivenAtTheFirstStartWaitsForTheQuestionThatSaysSo) {
    CXDefaults::set(std::nullopt, "show20CoreIntroAlert");
    CXDefaults::set(false, "use2_0Core");
    const fs::path film = root / "Films" / "Harbour.mkv";
    fs::copy_file(colourClip(), film);
    ASSERT_NO_FATAL_FAILURE(openTheWindow());
    std::shared_ptr<UIAlertController> question;
    ASSERT_TRUE(window->pump([&] {
        question = std::dynamic_pointer_cast<UIAlertController>(topMostViewController(tabs));
        return question && !question->isBeingPresented();
    })) << "the first start's question";
    app->openURL(UIApplication::shared(), URL::fileURLWithPath(film.string()));
    const std::string waits = localized("PlayLauncher.WaitsForAnswer");
    // Drawn in the question's card, inside the window.
    auto drawnNote = [&] {
        std::function<bool(UIView&)> look = [&](UIView& view) {
            if (auto label = dynamic_cast<UILabel*>(&view); label && label->text().find(waits) != std::string::npos) {
                const CGRect frame = label->convert(label->bounds(), window->ui.get());
                return frame.height() > 0 && window->ui->bounds().contains({frame.midX(), frame.maxY() - 1});
            }
            for (const auto& sub : view.subviews())
                if (look(*sub)) return true;
            return false;
        };
        return question->isViewLoaded() && look(*question->view());
    };
    EXPECT_TRUE(window->pump(drawnNote)) << "the film waits and nothing says so";
    EXPECT_FALSE(std::dynamic_pointer_cast<VideoPlayerVC>(topMostViewController(tabs)));

    std::shared_ptr<UIButton> later;
    for (const auto& action : question->actions())
        if (action->style == UIAlertAction::Style::cancel) later = question->buttonForAction(*action);
    ASSERT_TRUE(later);
    ASSERT_TRUE(clickAt(window->centre(*later)));
    std::shared_ptr<VideoPlayerVC> player;
    EXPECT_TRUE(window->pump([&] {
        player = std::dynamic_pointer_cast<VideoPlayerVC>(topMostViewController(tabs));
        auto manager = player ? player->playerManager() : nullptr;
        return manager && manager->isVideoLoaded && manager->currentPlayableMediaItem &&
               manager->currentPlayableMediaItem->url.path() == film.string();
    })) << "the film did not play once the question was answered";
    if (player) {
        auto close = UIButton::make(UIButton::ButtonType::custom);
        player->dismissAction(*close);
        window->pump([&] { return !tabs->presentedViewController(); });
    }
}

} // namespace

namespace {

// On a 3840x2160 screen whose desktop says it is scaled (GDK_SCALE, or Xft.dpi in the display's
// resources), the window's points are its pixels over that scale, as a tablet's screen has its
// own: a window of 1280x800 points is 2560x1600 pixels at scale 2, the screen's scale is the
// desktop's, and the real pointer lands on what is drawn under it. Before, the window took no
// scale and showed everything at the pixel sizes of a screen without one.
TEST_F(PlacedWindow, TheWindowTakesItsScaleFromTheDesktop) {
    struct Case {
        const char* what;
        const char* gdkScale;       // GDK_SCALE, or none
        const char* resources;      // the display's X resources, or none
        double scale;
    };
    const Case cases[] = {
        {"GDK_SCALE=2", "2", nullptr, 2},
        {"Xft.dpi 192", nullptr, "Xft.dpi:\t192\nXft.antialias:\t1\n", 2},
        {"Xft.dpi 144", nullptr, "Xcursor.size:\t24\nXft.dpi:\t144\n", 1.5},
        {"neither", nullptr, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.gdkScale) setenv("GDK_SCALE", c.gdkScale, 1);
        else unsetenv("GDK_SCALE");
        onDisplayStarted = [&] {
            if (!c.resources) return;
            auto set = Subprocess::run({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                                        c.resources});
            EXPECT_EQ(set.exitCode, 0) << set.err;
        };
        pixelsPerPoint = c.scale;
        std::shared_ptr<UINavigationController> files;
        std::shared_ptr<FileSourcesVC> sources;
        openTheFilesTab(files, sources, 1, "3840x2160");
        unsetenv("GDK_SCALE");
        if (HasFatalFailure()) return;
        EXPECT_EQ(window->host.scene()->size(), (CGSize{1280, 800})) << "in points";
        EXPECT_DOUBLE_EQ(UIScreen::main()->scale(), c.scale);
        EXPECT_DOUBLE_EQ(tabs->view()->traitCollection().displayScale, c.scale);
        int w = 0, h = 0;
        SDL_GetWindowSize(SDL_GetWindowFromID(window->host.windowID()), &w, &h);
        EXPECT_EQ(w, int(1280 * c.scale));
        EXPECT_EQ(h, int(800 * c.scale));
        auto picture = window->host.screenshot();
        ASSERT_TRUE(picture);
        EXPECT_NEAR(picture->size().width * picture->scale(), 1280 * c.scale, 1) << "drawn at the screen's pixels";
        // The real pointer on the source's row, at the pixels it is drawn at, opens it.
        ASSERT_TRUE(clickRow(*sources->resourcesTableView, 0));
        EXPECT_TRUE(shownBrowser<FilesBrowserVC>(*files, 1)) << "the click on the source's row opened it";

        UIApplication::shared().delegate = previousDelegate;
        tabs.reset();
        window.reset();
        display.reset();
        MainLoop::drain();
    }
}

} // namespace
