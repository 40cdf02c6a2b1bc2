// Both player screens opened by the launcher in the desktop window and driven as a person drives
// them, through the window host's own event handling: the pointer moves onto a control before it
// presses, keys arrive as key events. Escape closes the topmost thing first (a menu, a panel,
// full screen, then the player); F, Shift+F and F11 turn the window's full screen on and off; in
// each of the core player's layouts a click anywhere on its drawn time line (a few points above
// and below it too) seeks there, a drag on it ends with the release, and its status row sits at
// the top; the core player lists each subtitle once, switches on no other video's subtitle of the
// folder and shows the cue running where a seek lands; in both players such a subtitle, picked
// from the menu, switches on; both players' subtitles stay above their controls; control + wheel
// over the picture is the pinch of either player (zoom, fill and fit); the classic player offers
// no picture in picture and its cast guide is worded from the string tables. Screenshots of both
// players at several window sizes go to the build's screenshots folder.

#include "ArdoMPV/ArdoDefaults.h"
#include "ArdoMPV/MPVManager.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/RatingAlert.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/VideoPlayer/KZHostingController.h"
#include "Corvane_iOS/VideoPlayer/MirrorCastGuideViewController.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace desktop;

constexpr double kWait = 20;

std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

// A three-minute clip, so that a seek can land inside a long cue. A black one ("color") leaves
// the time bar's white the only white of its column.
std::string longClip(const std::string& source = "testsrc2") {
    FixtureSpec fixture;
    fixture.name = "players-window-" + source;
    fixture.videoSource = source;
    fixture.duration = 180;
    fixture.width = 320;
    fixture.height = 180;
    fixture.fps = 5;
    fixture.keyframeInterval = 5;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

class PlayersWindow : public ::testing::Test {
protected:
    static constexpr const char* kSettings[] = {"use2_0Core", "resumePlaySetType", "enableResumeLastPlaybackPostion",
                                                "userInterfaceBrightness", "defaultAutoHideInterval",
                                                "enableCellularSwitchoverAlert"};

    void SetUp() override {
        registerAppInterfaceFiles();
        VideoPlayerVC::registerInterfaceFile();
        for (const char* key : kSettings) CXDefaults::set(std::nullopt, key);
        // Replay from the start: nothing asks.
        CXDefaults::set(int64_t(2), "resumePlaySetType");
        // The controls stay up while the test looks at them.
        CXDefaults::set(int64_t(600), "defaultAutoHideInterval");
        ArdoDefaults::setDefaultsInt(1, "subtitleAutoloadTypeMPV");
        folder = fs::temp_directory_path() / ("players-" + UUID().uuidString());
        fs::create_directories(folder);
    }
    void TearDown() override {
        closePlayer();
        if (desktop) desktop->host.scene()->setFullScreen(false);
        UIApplication::shared().delegate = previousDelegate;
        desktop.reset();
        for (const char* key : kSettings) CXDefaults::set(std::nullopt, key);
        ArdoDefaults::setDefaultsInt(2, "subtitleAutoloadTypeMPV");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        MainLoop::drain();
    }

    void openWindow(CGSize size) {
        if (desktop) {
            closePlayer();
            UIApplication::shared().delegate = previousDelegate;
            desktop.reset();
        }
        desktop = std::make_unique<Window>(kWait);
        from = UIViewController::make();
        nav = std::make_shared<UINavigationController>(from);
        ASSERT_EQ(desktop->open(size, nav), std::nullopt);
        app = std::make_shared<AppDelegate>();
        app->connectedWindowScene = desktop->host.scene();
        previousDelegate = UIApplication::shared().delegate;
        UIApplication::shared().delegate = app;
        ASSERT_TRUE(desktop->pump([] { return true; }));
    }

    // A video in the test's folder (a copy of the long clip), and a subtitle beside it.
    std::string video(const std::string& name) {
        auto path = folder / name;
        fs::copy_file(longClip(), path, fs::copy_options::overwrite_existing);
        return path.string();
    }
    std::string subtitle(const std::string& name, const std::string& text) {
        auto path = folder / name;
        std::ofstream(path) << "1\n00:00:00,500 --> 00:00:59,000\n" << text << " opening\n\n"
                            << "2\n00:02:00,000 --> 00:09:59,000\n" << text << " long cue\n\n";
        return path.string();
    }

    void play(const std::string& path, std::vector<std::string> sameFolder = {}) {
        URLPlayRequest request(URL::fileURLWithPath(path));
        request.sameFolderSubtitleList = std::move(sameFolder);
        PlayLauncher::shared().startPlayURL(from, false, std::move(request));
    }

    // ---- The classic screen ----

    std::shared_ptr<VideoPlayerVC> classicScreen() {
        std::shared_ptr<VideoPlayerVC> screen;
        desktop->pump([&] {
            screen = std::dynamic_pointer_cast<VideoPlayerVC>(nav->presentedViewController());
            if (!screen) return false;
            auto manager = screen->playerManager();
            return manager->isVideoLoaded && manager->mpvManager->getDouble("time-pos") > 0.2;
        });
        if (screen) {
            screen->setControlPanelHidden(false);
            desktop->pump([&] { return !screen->controlView->isHidden(); });
        }
        return screen;
    }

    // ---- The core screen ----

    std::shared_ptr<KZPlayerView> coreScreen() {
        std::shared_ptr<KZPlayerView> view;
        desktop->pump([&] {
            auto presented = std::dynamic_pointer_cast<UINavigationController>(nav->presentedViewController());
            auto hosting = presented ? std::dynamic_pointer_cast<KZHostingController>(presented->topViewController())
                                     : nullptr;
            view = hosting ? hosting->rootView() : nullptr;
            auto layer = view ? view->coordinator()->playerLayer() : nullptr;
            // Shown where it is laid out: the presentation's slide has ended.
            return layer && layer->player() && layer->player()->isReadyToPlay() && !presented->isBeingPresented();
        });
        return view;
    }
    static std::shared_ptr<KZPlayerLayer> layerOf(KZPlayerView& view) { return view.coordinator()->playerLayer(); }
    // The controls up, with the pointer over the screen.
    void showCoreControls(KZPlayerView& view) {
        desktop::move(desktop->centre(view));
        desktop->pump([&] { return view.coordinator()->isMaskShow().get(); });
        view.coordinator()->setIsMaskShow(true);
        desktop->pump([&] { return view.viewWithIdentifier("progressSlider") != nullptr; });
    }

    // The last two things Escape closes over a player in full screen, in order.
    void escapeLeavesFullScreenThenThePlayer() {
        auto scene = desktop->host.scene();
        key(SDLK_ESCAPE);
        EXPECT_TRUE(desktop->pump([&] { return !scene->isFullScreen(); })) << "then full screen";
        EXPECT_TRUE(playerShown());
        key(SDLK_ESCAPE);
        EXPECT_TRUE(desktop->pump([&] { return !nav->presentedViewController(); })) << "then the player";
        EXPECT_EQ(UIMenuView::current(), nullptr);
    }
    bool playerShown() const {
        auto presented = nav->presentedViewController();
        return presented && !presented->isBeingDismissed();
    }
    void closePlayer() {
        if (!desktop || !nav) return;
        if (auto model = PlayLauncher::shared().playViewModel.lock()) model->dismissPlayer();
        if (auto classic = std::dynamic_pointer_cast<VideoPlayerVC>(nav->presentedViewController())) {
            classic->playerManager()->stop(false);
            classic->dismiss(false);
        }
        desktop->pump([&] { return !nav->presentedViewController(); });
        MainLoop::drain(); // what the dismissal queued runs before the next case
    }

    // The pointer moves onto the view, then clicks it.
    void clickOn(UIView& view) {
        CGPoint at = desktop->centre(view);
        desktop::move(at);
        desktop->pump([] { return true; });
        click(at);
    }
    // Control + wheel notches at a point, then control let go, as the desktop's pinch. SDL reads
    // the held modifier from its keyboard state, which pushed key events do not set: it is set
    // until the host has taken the notches.
    void controlWheel(CGPoint at, int notches) {
        desktop::move(at);
        SDL_SetModState(KMOD_LCTRL);
        for (int i = 0; i < std::abs(notches); ++i) {
            SDL_Event wheel{};
            wheel.type = SDL_MOUSEWHEEL;
            wheel.wheel.y = notches > 0 ? 1 : -1;
            wheel.wheel.preciseY = float(wheel.wheel.y);
            wheel.wheel.mouseX = int(at.x);
            wheel.wheel.mouseY = int(at.y);
            push(wheel);
        }
        desktop->pump([] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEWHEEL, SDL_MOUSEWHEEL) == 0; });
        SDL_SetModState(KMOD_NONE);
        SDL_Event up{};
        up.type = SDL_KEYUP;
        up.key.keysym.sym = SDLK_LCTRL;
        up.key.keysym.scancode = SDL_SCANCODE_LCTRL;
        push(up);
    }
    void save(const std::string& name) {
        desktop->pump([] { return true; });
        ASSERT_FALSE(desktop->ui->renderImage(1)->writePNG(screenshotPath(name)).has_value());
    }

    std::unique_ptr<Window> desktop;
    std::shared_ptr<UIViewController> from;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<UIApplicationDelegate> previousDelegate;
    fs::path folder;
};

} // namespace

namespace {

struct FullScreenKey {
    const char* what;
    SDL_Keycode code;
    Uint16 modifiers;
};
constexpr FullScreenKey kFullScreenKeys[] = {{"F", SDLK_f, 0}, {"Shift+F", SDLK_f, KMOD_LSHIFT}, {"F11", SDLK_F11, 0}};

TEST_F(PlayersWindow, ClassicPlayerKeysToggleFullScreenAndEscapeClosesTheTopmostThingFirst) {
    openWindow({1280, 800});
    play(video("Classic.mkv"));
    auto screen = classicScreen();
    ASSERT_TRUE(screen);
    auto scene = desktop->host.scene();
    for (const auto& k : kFullScreenKeys) {
        key(k.code, k.modifiers);
        EXPECT_TRUE(desktop->pump([&] { return scene->isFullScreen(); })) << k.what << " enters full screen";
        key(k.code, k.modifiers);
        EXPECT_TRUE(desktop->pump([&] { return !scene->isFullScreen(); })) << k.what << " leaves it";
    }

    key(SDLK_f, 0);
    ASSERT_TRUE(desktop->pump([&] { return scene->isFullScreen(); }));
    screen->setControlPanelHidden(false);
    ASSERT_TRUE(desktop->pump([&] { return !screen->controlView->isHidden() && !screen->subtitleBtn->isHidden(); }));
    clickOn(*screen->subtitleBtn);
    ASSERT_TRUE(desktop->pump([] { return UIMenuView::current() != nullptr; })) << "the subtitle menu opens";
    key(SDLK_ESCAPE);
    EXPECT_TRUE(desktop->pump([] { return UIMenuView::current() == nullptr; })) << "Escape closes the menu first";
    EXPECT_TRUE(scene->isFullScreen());
    EXPECT_TRUE(playerShown());

    screen->setControlPanelHidden(false);
    desktop->pump([&] { return !screen->controlView->isHidden(); });
    clickOn(*screen->settingBtn);
    ASSERT_TRUE(desktop->pump([&] { return screen->presentedViewController() != nullptr; })) << "the panel opens";
    desktop->pump([&] { return !screen->presentedViewController()->isBeingPresented(); });
    key(SDLK_ESCAPE);
    EXPECT_TRUE(desktop->pump([&] { return !screen->presentedViewController(); })) << "then the panel";
    EXPECT_TRUE(scene->isFullScreen());
    EXPECT_TRUE(playerShown());

    escapeLeavesFullScreenThenThePlayer();
}

// The engine draws a subtitle at the bottom of the window, where the bottom controls are while
// they show: there it goes up above them, and back down once they hide; in a window of either
// size and in full screen.
TEST_F(PlayersWindow, ClassicPlayerKeepsItsSubtitlesAboveItsControlsAtBothSizesAndInFullScreen) {
    for (CGSize size : {CGSize{1280, 800}, CGSize{1600, 1000}}) {
        const std::string name = std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        SCOPED_TRACE(name);
        openWindow(size);
        const auto matrix = video("The.Matrix.1999.1080p.mkv");
        play(matrix, {subtitle("The.Matrix.1999.1080p.srt", "Matrix")});
        auto screen = classicScreen();
        ASSERT_TRUE(screen);
        auto engine = screen->playerManager()->mpvManager;
        ASSERT_TRUE(desktop->pump([&] { return engine->getInt("sid") > 0; })) << "the same-named subtitle is on";
        // The text's bottom line, as the engine places it: its position in percent of the screen.
        auto textBottom = [&] { return double(engine->getInt("sub-pos")) * screen->view()->bounds().height() / 100; };
        auto panelTop = [&] {
            return screen->videoControlView->convert(screen->videoControlView->bounds(), screen->view().get()).minY();
        };
        for (bool fullScreen : {false, true}) {
            SCOPED_TRACE(fullScreen ? "full screen" : "window");
            if (fullScreen) {
                key(SDLK_f);
                ASSERT_TRUE(desktop->pump([&] { return desktop->host.scene()->isFullScreen(); }));
            }
            screen->setControlPanelHidden(false);
            ASSERT_TRUE(desktop->pump([&] { return !screen->controlView->isHidden() && textBottom() <= panelTop(); }))
                << "the subtitle's bottom at " << textBottom() << ", the controls from " << panelTop();
            if (!fullScreen) {
                // With the first cue on screen.
                desktop->pump([&] { return engine->getDouble("time-pos") > 1.5; });
                save("classic-player-" + name);
            }
            screen->setControlPanelHidden(true);
            EXPECT_TRUE(desktop->pump([&] { return screen->controlView->isHidden() &&
                                                   engine->getInt("sub-pos") == screen->playerManager()->subtitlePosition();
                                        }))
                << "with the controls hidden the subtitle goes back to the bottom";
        }
        desktop->host.scene()->setFullScreen(false);
        closePlayer();
    }
}

TEST_F(PlayersWindow, CorePlayerHasAFullScreenButtonKeysForItAndEscapeClosesTheTopmostThingFirst) {
    CXDefaults::set(true, "use2_0Core");
    openWindow({1280, 800});
    play(video("Core.mkv"));
    auto view = coreScreen();
    ASSERT_TRUE(view);
    auto scene = desktop->host.scene();
    for (const auto& k : kFullScreenKeys) {
        key(k.code, k.modifiers);
        EXPECT_TRUE(desktop->pump([&] { return scene->isFullScreen(); })) << k.what << " enters full screen";
        key(k.code, k.modifiers);
        EXPECT_TRUE(desktop->pump([&] { return !scene->isFullScreen(); })) << k.what << " leaves it";
    }

    showCoreControls(*view);
    auto button = view->viewWithIdentifier("fullScreenButton");
    ASSERT_TRUE(button) << "the controls offer the window's full screen";
    clickOn(*button);
    ASSERT_TRUE(desktop->pump([&] { return scene->isFullScreen(); })) << "the button enters full screen";

    showCoreControls(*view);
    auto menuButton = view->viewWithIdentifier("menu:subtitles");
    ASSERT_TRUE(menuButton);
    clickOn(*menuButton);
    ASSERT_TRUE(desktop->pump([] { return UIMenuView::current() != nullptr; })) << "the subtitle menu opens";
    key(SDLK_ESCAPE);
    EXPECT_TRUE(desktop->pump([] { return UIMenuView::current() == nullptr; })) << "Escape closes the menu first";
    EXPECT_TRUE(scene->isFullScreen());
    EXPECT_TRUE(playerShown());

    view->coordinator()->showSkipSettings.set(true);
    desktop->pump([] { return true; });
    key(SDLK_ESCAPE);
    EXPECT_TRUE(desktop->pump([&] { return !view->coordinator()->showSkipSettings.get(); })) << "then the panel";
    EXPECT_TRUE(scene->isFullScreen());
    EXPECT_TRUE(playerShown());

    escapeLeavesFullScreenThenThePlayer();
}

// The sizes of window the core player's layouts come in: wide windows (regular width), and a
// narrow one whose controls stack as on a phone held upright.
constexpr CGSize kCoreLayouts[] = {{1280, 800}, {1600, 1000}, {540, 860}};

std::string sizeName(CGSize size) { return std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)); }

// The rows the played part of the time bar is drawn in at column x, looked for in the window's
// picture near the bar's view: first and last row, or nothing.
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

// The whole drawn bar takes a click, a few points above and below it too, in every layout;
// a drag from it ends with the button's release, whatever the pointer does after.
TEST_F(PlayersWindow, CorePlayerSeeksWhereItsDrawnTimeLineIsClickedAndShowsItsStatusRowAtTheTop) {
    CXDefaults::set(true, "use2_0Core");
    for (CGSize size : kCoreLayouts) {
        const std::string name = sizeName(size);
        SCOPED_TRACE(name);
        openWindow(size);
        const auto film = folder / "Core.mkv";
        fs::copy_file(longClip("color"), film, fs::copy_options::overwrite_existing);
        play(film.string());
        auto view = coreScreen();
        ASSERT_TRUE(view);
        showCoreControls(*view);
        auto clock = view->viewWithIdentifier("statusClock");
        ASSERT_TRUE(clock);
        EXPECT_LT(clock->convert(clock->bounds(), nullptr).minY(), 40) << "the clock and title row sits at the top";
        save("core-player-" + name);

        auto& time = *view->coordinator()->timeModel;
        auto slider = view->viewWithIdentifier("progressSlider");
        ASSERT_TRUE(slider);
        const CGRect box = slider->convert(slider->bounds(), nullptr);
        // The bar runs between a margin at each end of its view.
        const double margin = 6, left = box.minX() + margin, width = box.width() - 2 * margin;
        auto at = [&](double fraction, double y) { return CGPoint{left + width * fraction, y}; };
        auto landsAt = [&](double fraction) {
            return desktop->pump([&] { return std::fabs(time.current.get() - fraction * time.total.get()) < 4; });
        };
        // Half way, so that the first quarter of the bar is drawn white.
        view->coordinator()->seek(0.5 * time.total.get());
        ASSERT_TRUE(landsAt(0.5));
        showCoreControls(*view);
        const int column = int(left + width * 0.2);
        auto picture = desktop->ui->renderImage(1);
        auto rows = drawnRows(*picture, column, box);
        if (!rows) picture->writePNG(screenshotPath("core-player-bar-" + name));
        ASSERT_TRUE(rows) << "no bar drawn near " << box.minY() << "-" << box.maxY() << " at x " << column;
        const double top = rows->first, bottom = rows->second;

        struct Click {
            const char* where;
            double y, fraction;
        };
        const Click clicks[] = {{"3 points above the line", top - 3, 0.2},
                                {"on its top row", top, 0.35},
                                {"in its middle", (top + bottom) / 2, 0.75},
                                {"on its bottom row", bottom, 0.6},
                                {"3 points below the line", bottom + 3, 0.3}};
        for (const auto& c : clicks) {
            SCOPED_TRACE(c.where);
            showCoreControls(*view);
            const CGPoint point = at(c.fraction, c.y);
            desktop::move(point);
            desktop->pump([] { return true; });
            click(point);
            EXPECT_TRUE(landsAt(c.fraction)) << "a click at y " << c.y << " (the line is drawn in " << top << "-"
                                             << bottom << ") seeks there; at " << time.current.get() << " of "
                                             << time.total.get();
            EXPECT_TRUE(view->coordinator()->isMaskShow().get()) << "the click hid the controls";
        }

        // A drag along the line, then the pointer moves on with the button let go.
        showCoreControls(*view);
        const double y = (top + bottom) / 2;
        desktop::move(at(0.25, y));
        desktop->pump([] { return true; });
        button(SDL_MOUSEBUTTONDOWN, at(0.25, y));
        for (int step = 1; step <= 10; ++step) drag(at(0.25 + 0.04 * step, y));
        button(SDL_MOUSEBUTTONUP, at(0.65, y));
        EXPECT_TRUE(landsAt(0.65)) << "the drag seeks where it was let go; at " << time.current.get();
        desktop::move(at(0.9, y));
        desktop::move(at(0.95, y + 40));
        desktop->pump([] { return true; });
        EXPECT_FALSE(view->coordinator()->isSlidingProgressTracker.get());
        EXPECT_TRUE(landsAt(0.65)) << "the pointer moving on with no button scrubs nothing; at " << time.current.get();
        closePlayer();
    }
}

// The subtitle entries the core player offers for a file.
size_t offered(SubtitleManager& manager, const std::string& path) {
    size_t count = 0;
    for (const auto& info : manager.subInfos().get())
        if (auto url = std::dynamic_pointer_cast<URLSubtitleInfo>(info); url && url->downloadURL().path() == path)
            ++count;
    return count;
}

bool selects(SubtitleManager& manager, const std::string& path) {
    auto url = std::dynamic_pointer_cast<URLSubtitleInfo>(manager.selectedSubInfo());
    return url && url->downloadURL().path() == path;
}

bool drawsNothing(SubtitleManager& manager) {
    for (const auto& entry : manager.entries().get())
        if (entry && !entry->isEmpty()) return false;
    return true;
}

// Whether a cue is on screen for the time `at` (a cue libass draws starts where it was drawn).
bool showsCueAt(SubtitleManager& manager, double at) {
    for (const auto& entry : manager.entries().get())
        if (entry && !entry->isEmpty() && entry->fromTime <= at + 1 && at < entry->toTime) return true;
    return false;
}

// The core player draws a cue at the bottom of the video, where its controls sit while they
// show: there it goes up above them (the bar and the buttons under it), and back down once
// they hide.
TEST_F(PlayersWindow, CorePlayerKeepsItsSubtitlesAboveItsControlsInEveryLayout) {
    CXDefaults::set(true, "use2_0Core");
    for (CGSize size : kCoreLayouts) {
        SCOPED_TRACE(sizeName(size));
        openWindow(size);
        const auto film = video("Cues.mkv");
        const auto srt = (folder / "Cues.srt").string();
        std::ofstream(srt) << "1\n00:00:00,200 --> 00:02:59,000\n"
                           << "A long cue that runs across the picture as far as the words go\n"
                           << "and a second line under it, where the buttons would be\n";
        play(film, {srt});
        auto view = coreScreen();
        ASSERT_TRUE(view);
        auto layer = layerOf(*view);
        auto overlay = layer->subtitleViewController()->view();
        // The bottom of the lowest line drawn, in the window.
        auto cueBottom = [&] {
            double bottom = -1;
            for (const auto& line : overlay->subviews())
                if (!line->isHidden()) bottom = std::max(bottom, line->convert(line->bounds(), nullptr).maxY());
            return bottom;
        };
        view->coordinator()->setIsMaskShow(false);
        ASSERT_TRUE(desktop->pump([&] {
            return selects(*layer->subManager(), srt) && cueBottom() > 0 && !view->viewWithIdentifier("controlBar");
        })) << "the cue shows";
        // Where the cue rests with the controls hidden (its line settled at its place).
        double resting = -1;
        desktop->pump([&] {
            double now = cueBottom();
            return std::exchange(resting, now) == now;
        });

        showCoreControls(*view);
        auto bar = view->viewWithIdentifier("controlBar");
        ASSERT_TRUE(bar);
        const double controlsTop = bar->convert(bar->bounds(), nullptr).minY();
        EXPECT_TRUE(desktop->pump([&] { return cueBottom() > 0 && cueBottom() <= controlsTop; }))
            << "the cue ends at " << cueBottom() << ", the controls begin at " << controlsTop;
        save("core-player-cue-" + sizeName(size));

        view->coordinator()->setIsMaskShow(false);
        EXPECT_TRUE(desktop->pump([&] { return !view->viewWithIdentifier("controlBar") && cueBottom() == resting; }))
            << "with the controls hidden the cue goes back to " << resting << "; it ends at " << cueBottom();
        closePlayer();
    }
}

TEST_F(PlayersWindow, CorePlayerListsEachSubtitleOnceAndShowsTheCueRunningWhereASeekLands) {
    CXDefaults::set(true, "use2_0Core");
    openWindow({1280, 800});
    const auto matrix = video("The.Matrix.1999.1080p.mkv");
    const auto srt = subtitle("The.Matrix.1999.1080p.srt", "Matrix");
    // The second opening also finds the choice the first one remembered.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        play(matrix, {srt});
        auto view = coreScreen();
        ASSERT_TRUE(view);
        auto layer = layerOf(*view);
        auto& manager = *layer->subManager();
        ASSERT_TRUE(desktop->pump([&] { return selects(manager, srt); })) << "the same-named subtitle is on";
        EXPECT_EQ(offered(manager, srt), 1u) << "one entry per subtitle";

        // Playing: a seek into the middle of the long cue shows it at once.
        view->coordinator()->seek(158);
        EXPECT_TRUE(desktop->pump([&] { return showsCueAt(manager, 158); })) << "after a seek";
        // Paused: into the gap between the cues (nothing stays behind), then into the long cue.
        layer->pause();
        view->coordinator()->seek(90);
        EXPECT_TRUE(desktop->pump([&] { return drawsNothing(manager); })) << "in the gap";
        bool landed = false;
        view->coordinator()->seekAsync(150, [&] { landed = true; });
        EXPECT_TRUE(desktop->pump([&] { return landed && showsCueAt(manager, 150); })) << "after a paused seek";
        closePlayer();
    }
}

TEST_F(PlayersWindow, CorePlayerSwitchesOnNoSubtitleOfAnotherVideoOfTheFolder) {
    CXDefaults::set(true, "use2_0Core");
    openWindow({1280, 800});
    const auto matrix = video("The.Matrix.1999.1080p.mkv");
    const auto srt = subtitle("The.Matrix.1999.1080p.srt", "Matrix");
    const auto show = video("Show.Name.S01E02.mkv");
    play(matrix, {srt});
    auto view = coreScreen();
    ASSERT_TRUE(view);
    ASSERT_TRUE(desktop->pump([&] { return selects(*layerOf(*view)->subManager(), srt); }));
    closePlayer();
    view.reset();

    play(show, {srt});
    view = coreScreen();
    ASSERT_TRUE(view);
    auto& manager = *layerOf(*view)->subManager();
    // Listed, and the start's choice made once the picture moves.
    ASSERT_TRUE(desktop->pump([&] {
        return offered(manager, srt) == 1 && view->coordinator()->timeModel->current.get() > 1;
    }));
    EXPECT_FALSE(selects(manager, srt)) << "another video's subtitle is listed, not switched on";
}

// Whether the open menu shows `title` ticked.
bool ticked(const UIMenu& menu, const std::string& title) {
    for (const auto& action : menu.children)
        if (action->title == title) return action->state == UIAction::State::on;
    for (const auto& groups : {&menu.inlineMenus, &menu.menus})
        for (const auto& inner : *groups)
            if (inner && ticked(*inner, title)) return true;
    return false;
}

// A subtitle the user picks is switched on whatever its name: the same-name rule only governs
// what comes on by itself. Heat plays from a folder that also holds The Matrix and its subtitle;
// picking that subtitle from each player's menu ticks it and shows its cue.
TEST_F(PlayersWindow, APickedSubtitleOfAnotherVideoOfTheFolderSwitchesOnInBothPlayers) {
    struct Engine {
        const char* what;
        bool core;
    };
    for (const Engine engine : {Engine{"core", true}, Engine{"classic", false}}) {
        SCOPED_TRACE(engine.what);
        // The other engine's pick is remembered for Heat: each starts with nothing remembered.
        ArdoSubtitleCacher::shared().clearAll();
        CXDefaults::set(engine.core, "use2_0Core");
        openWindow({1280, 800});
        // A folder per engine: what one engine remembers for its Heat is not the other's.
        const std::string place = std::string(engine.what) + "/";
        fs::create_directories(folder / place);
        const auto heat = video(place + "Heat.1995.mkv");
        video(place + "The.Matrix.1999.1080p.mkv");
        const auto srt = subtitle(place + "The.Matrix.1999.1080p.srt", "Matrix");
        play(heat, {srt});

        std::function<void()> showControls;
        std::shared_ptr<UIView> menuButton;
        std::string row, off;
        std::function<bool()> switchedOn, cueShown;
        std::shared_ptr<KZPlayerView> core;
        std::shared_ptr<VideoPlayerVC> classic;
        if (engine.core) {
            core = coreScreen();
            ASSERT_TRUE(core);
            auto& manager = *layerOf(*core)->subManager();
            ASSERT_TRUE(desktop->pump([&] {
                return offered(manager, srt) == 1 && core->coordinator()->timeModel->current.get() > 1;
            }));
            ASSERT_FALSE(selects(manager, srt)) << "not switched on by itself";
            for (const auto& info : manager.subInfos().get())
                if (auto url = std::dynamic_pointer_cast<URLSubtitleInfo>(info); url && url->downloadURL().path() == srt)
                    row = url->name();
            off = "Off";
            showControls = [&] { showCoreControls(*core); };
            menuButton = core->viewWithIdentifier("menu:subtitles");
            switchedOn = [&] { return selects(manager, srt); };
            cueShown = [&] {
                const double now = core->coordinator()->timeModel->current.get();
                for (const auto& entry : manager.entries().get())
                    if (entry && !entry->isEmpty() && entry->fromTime <= now + 1 && now < entry->toTime) return true;
                return false;
            };
        } else {
            classic = classicScreen();
            ASSERT_TRUE(classic);
            auto manager = classic->playerManager();
            // A bare file opened without its source brings no folder list here: the subtitle is
            // added as the folder's listing adds it, listed and not switched on.
            manager->addExternalSubtitle(srt, false);
            std::optional<SubtitleTrack> track;
            ASSERT_TRUE(desktop->pump([&] {
                for (const auto& t : manager->subtitleTracks())
                    if (t.externalFilePath && *t.externalFilePath == srt) track = t;
                return track && manager->mpvManager->getDouble("time-pos") > 1;
            })) << "the folder's subtitle is listed; " << [&] {
                std::string listed;
                for (const auto& t : manager->subtitleTracks())
                    listed += t.displayTitle() + " (" + t.externalFilePath.value_or("embedded") + ") ";
                return listed;
            }();
            ASSERT_NE(manager->mpvManager->getInt("sid"), track->id) << "not switched on by itself";
            row = track->displayTitle();
            off = localized("Subtitle.Menu.Disable");
            showControls = [&] {
                classic->setControlPanelHidden(false);
                desktop->pump([&] { return !classic->subtitleBtn->isHidden() && classic->subtitleBtn->window(); });
            };
            menuButton = classic->subtitleBtn;
            const int64_t id = track->id;
            switchedOn = [manager, id] { return manager->mpvManager->getInt("sid") == id; };
            cueShown = [manager] {
                auto text = manager->mpvManager->getString("sub-text");
                return text && text->find("Matrix opening") != std::string::npos;
            };
        }
        ASSERT_TRUE(menuButton);
        ASSERT_FALSE(row.empty());

        auto openMenu = [&]() -> std::shared_ptr<UIMenuView> {
            showControls();
            clickOn(*menuButton);
            std::shared_ptr<UIMenuView> menu;
            desktop->pump([&] { return (menu = UIMenuView::current()) && menu->row(row); });
            return menu;
        };
        auto menu = openMenu();
        ASSERT_TRUE(menu) << "the subtitle menu lists " << row;
        EXPECT_TRUE(ticked(*menu->menu(), off));
        clickOn(*menu->row(row));
        ASSERT_TRUE(desktop->pump([] { return UIMenuView::current() == nullptr; }));
        EXPECT_TRUE(desktop->pump(switchedOn)) << "the picked subtitle is switched on";
        EXPECT_TRUE(desktop->pump(cueShown)) << "its cue shows";

        menu = openMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(ticked(*menu->menu(), row)) << "the menu ticks the pick";
        EXPECT_FALSE(ticked(*menu->menu(), off));
        key(SDLK_ESCAPE);
        desktop->pump([] { return UIMenuView::current() == nullptr; });
        closePlayer();
    }
    ArdoSubtitleCacher::shared().clearAll();
}

TEST_F(PlayersWindow, ClassicPlayerZoomsWithControlAndTheWheelOverThePicture) {
    openWindow({1280, 800});
    play(video("Zoom.mkv"));
    auto screen = classicScreen();
    ASSERT_TRUE(screen);
    auto engine = screen->playerManager()->mpvManager;
    const CGPoint picture = desktop->centre(*screen->view());
    controlWheel(picture, 2);
    EXPECT_TRUE(desktop->pump([&] { return engine->getDouble("video-scale-x") > 1.1; }))
        << "wheel up zooms in; at " << engine->getDouble("video-scale-x");
    EXPECT_TRUE(desktop->pump([&] { return !screen->restoreScreenBtn->isHidden(); })) << "with the way back offered";
    const double zoomed = engine->getDouble("video-scale-x");
    controlWheel(picture, -1);
    EXPECT_TRUE(desktop->pump([&] { return engine->getDouble("video-scale-x") < zoomed - 0.05; }))
        << "wheel down zooms out; at " << engine->getDouble("video-scale-x");
}

TEST_F(PlayersWindow, CorePlayerSwitchesFillAndFitWithControlAndTheWheelOverThePicture) {
    CXDefaults::set(true, "use2_0Core");
    openWindow({1280, 800});
    play(video("Zoom.mkv"));
    auto view = coreScreen();
    ASSERT_TRUE(view);
    auto player = layerOf(*view)->player();
    const CGPoint picture = desktop->centre(*view);
    ASSERT_EQ(player->contentMode(), int(UIViewContentMode::scaleAspectFit));
    // The pointer over the screen brings the controls up: the wheel works through them.
    showCoreControls(*view);
    controlWheel(picture, 8);
    EXPECT_TRUE(desktop->pump([&] { return player->contentMode() == int(UIViewContentMode::scaleAspectFill); }))
        << "spreading fills";
    controlWheel(picture, -8);
    EXPECT_TRUE(desktop->pump([&] { return player->contentMode() == int(UIViewContentMode::scaleAspectFit); }))
        << "closing fits";
}

// This machine has no picture in picture: the classic player offers no button for it. Its cast
// button opens the guide, which reads from the string tables, not in raw keys.
TEST_F(PlayersWindow, ClassicPlayerHasNoPictureInPictureButtonAndItsCastGuideIsWorded) {
    openWindow({1280, 800});
    play(video("Cast.mkv"));
    auto screen = classicScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->pipBtn->isHidden());
    ASSERT_FALSE(screen->mirrorCastBtn->isHidden());
    const CGRect cast = screen->mirrorCastBtn->convert(screen->mirrorCastBtn->bounds(), nullptr);
    EXPECT_NEAR(cast.maxX(), screen->view()->bounds().width() - 8, 1) << "the cast button takes its place at the end";

    clickOn(*screen->mirrorCastBtn);
    std::shared_ptr<MirrorCastGuideViewController> guide;
    ASSERT_TRUE(desktop->pump([&] {
        guide = std::dynamic_pointer_cast<MirrorCastGuideViewController>(screen->presentedViewController());
        return guide && guide->isVisible();
    }));
    std::vector<std::string> texts;
    for (const auto& subview : guide->view()->subviews())
        if (auto label = std::dynamic_pointer_cast<UILabel>(subview)) texts.push_back(label->text());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], localized("MirrorCast.Guide"));
    const std::string done = guide->dismissBtn->currentTitle().value_or("");
    EXPECT_EQ(done, localized("MirrorCast.Guide.Done"));
    for (const auto& shown : {texts[0], done})
        EXPECT_EQ(shown.find("MirrorCast."), std::string::npos) << "a raw key on screen: " << shown;
    save("classic-player-cast-guide");
    clickOn(*guide->dismissBtn);
    EXPECT_TRUE(desktop->pump([&] { return !screen->presentedViewController(); }));
    EXPECT_TRUE(desktop->pump([&] { return !screen->playerManager()->mpvManager->getFlag("pause"); }))
        << "playback paused for the guide goes on";
}

} // namespace

namespace {

// The frame of the cue drawn over a paused core player, in the window; empty while none shows.
CGRect drawnCue(UIView& overlay) {
    std::optional<CGRect> cue;
    for (const auto& line : overlay.subviews()) {
        if (line->isHidden()) continue;
        const CGRect box = line->convert(line->bounds(), nullptr);
        if (!cue) cue = box;
        const double x0 = std::min(cue->minX(), box.minX()), y0 = std::min(cue->minY(), box.minY());
        cue = CGRect(x0, y0, std::max(cue->maxX(), box.maxX()) - x0, std::max(cue->maxY(), box.maxY()) - y0);
    }
    return cue.value_or(CGRect{});
}

// Paused, the window made smaller, full screen and back: the cue is placed and drawn for the
// size the picture has now, as it is while playing. Before, it stayed where the old size put
// it (partly outside a smaller window) until play went on.
TEST_F(PlayersWindow, CorePlayerPlacesAPausedCueForTheWindowsNewSize) {
    CXDefaults::set(true, "use2_0Core");
    openWindow({1280, 800});
    const auto film = video("Paused.mkv");
    const auto srt = (folder / "Paused.srt").string();
    std::ofstream(srt) << "1\n00:00:00,200 --> 00:02:59,000\nA cue that stays while the film is paused\n";
    play(film, {srt});
    auto view = coreScreen();
    ASSERT_TRUE(view);
    auto layer = layerOf(*view);
    auto overlay = layer->subtitleViewController()->view();
    view->coordinator()->setIsMaskShow(false);
    ASSERT_TRUE(desktop->pump([&] { return selects(*layer->subManager(), srt) && !drawnCue(*overlay).isEmpty(); }))
        << "the cue shows";
    key(SDLK_SPACE);
    ASSERT_TRUE(desktop->pump([&] { return layer->state().get() == KZPlayerState::paused; })) << "space pauses";
    // Where the cue sits in the picture (16:9, fitted into the window): its centre, width and
    // bottom as shares of the picture's size.
    struct Share {
        double centre, width, bottom;
    };
    auto share = [&] {
        const CGRect cue = drawnCue(*overlay);
        const CGSize window = desktop->host.scene()->size();
        const double width = std::min(window.width, window.height * 16 / 9), height = width * 9 / 16;
        const double left = (window.width - width) / 2, top = (window.height - height) / 2;
        return Share{(cue.midX() - left) / width, cue.width() / width, (cue.maxY() - top) / height};
    };
    Share before;
    desktop->pump([&] {
        Share now = share();
        bool settled = std::fabs(now.bottom - before.bottom) < 1e-9 && now.width > 0;
        before = now;
        return settled;
    });
    ASSERT_GT(before.width, 0);

    auto placedAsBefore = [&] {
        Share now = share();
        return std::fabs(now.centre - before.centre) < 0.02 && std::fabs(now.width - before.width) < 0.03 &&
               std::fabs(now.bottom - before.bottom) < 0.03;
    };
    auto scene = desktop->host.scene();
    const CGSize smaller{960, 600};
    ASSERT_TRUE(desktop->reach(smaller));
    EXPECT_TRUE(desktop->pump(placedAsBefore))
        << "at " << sizeName(smaller) << " the cue's centre, width and bottom are " << share().centre << ", "
        << share().width << ", " << share().bottom << " of the picture; at 1280x800 " << before.centre << ", "
        << before.width << ", " << before.bottom;
    EXPECT_LE(drawnCue(*overlay).maxY(), smaller.height) << "the cue lies inside the window";
    scene->setFullScreen(true);
    ASSERT_TRUE(desktop->pump([&] { return scene->isFullScreen() && scene->size() != smaller; }));
    EXPECT_TRUE(desktop->pump(placedAsBefore)) << "in full screen at " << sizeName(scene->size());
    EXPECT_EQ(layer->state().get(), KZPlayerState::paused) << "all of it while paused";
}

} // namespace

namespace {

// The core player's audio menu shows each track's whole description, the words that tell two
// tracks of one language apart at its end, in the window's real drawing; before, every entry
// was cut to the menu's fixed width ("[English] English 300Hz: AA...").
TEST_F(PlayersWindow, CorePlayersAudioMenuShowsEachTracksWholeDescription) {
    CXDefaults::set(true, "use2_0Core");
    FixtureSpec fixture;
    fixture.name = "players-window-two-described-tracks";
    fixture.duration = 30;
    fixture.width = 320;
    fixture.height = 180;
    fixture.fps = 5;
    fixture.audio = {AudioTrackSpec("aac", "stereo", "eng", "English 300Hz: AAC stereo, commentary"),
                     AudioTrackSpec("ac3", "5.1", "eng", "English 300Hz: AC-3 5.1, cinema mix")};
    const auto film = (folder / "Tracks.mkv").string();
    fs::copy_file(MediaFixtures::path(fixture), film);
    for (CGSize size : {CGSize{1280, 800}, CGSize{540, 860}}) {
        SCOPED_TRACE(sizeName(size));
        openWindow(size);
        play(film);
        auto view = coreScreen();
        ASSERT_TRUE(view);
        showCoreControls(*view);
        std::shared_ptr<UIView> button;
        ASSERT_TRUE(desktop->pump([&] { return (button = view->viewWithIdentifier("menu:audio")) != nullptr; }));
        clickOn(*button);
        std::shared_ptr<UIMenuView> menu;
        ASSERT_TRUE(desktop->pump([&] { return (menu = UIMenuView::current()) != nullptr; })) << "the audio menu opens";
        const auto actions = menu->menu()->allActions();
        ASSERT_EQ(actions.size(), 2u);
        const CGRect window = desktop->ui->bounds();
        for (const auto& action : actions) {
            auto row = menu->row(action->title);
            ASSERT_TRUE(row) << action->title;
            EXPECT_NE(action->title.find("300Hz: A"), std::string::npos) << "the description holds the track's title";
            desktop->ui->layoutIfNeeded();
            const auto& label = *row->titleLabel();
            EXPECT_GE(label.frame().width() + 0.5, label.intrinsicContentSize().width)
                << "\"" << action->title << "\" is drawn " << label.frame().width() << " of its "
                << label.intrinsicContentSize().width << " points wide";
            const CGRect box = row->convert(row->bounds(), nullptr);
            EXPECT_GE(box.minX(), window.minX());
            EXPECT_LE(box.maxX(), window.maxX()) << "the row lies inside the window";
        }
        key(SDLK_ESCAPE);
        ASSERT_TRUE(desktop->pump([] { return UIMenuView::current() == nullptr; }));
        closePlayer();
    }
}

} // namespace

namespace {

// While a download runs, the floating download button stays off every player screen, the core
// one as the classic one: it was drawn over the core player's picture and controls.
TEST_F(PlayersWindow, TheFloatingDownloadButtonStaysOffBothPlayers) {
    CXDownloadTaskInfo paused;
    paused.fileName = "video.mkv";
    paused.driverType = CXBackgroundTaskDriverType::MediaServer;
    paused.startTime = Date::now();
    paused.status = DownloadTaskStatus::suspended;
    paused.taskIdentifier = makeDownloadTaskIdentifier();
    saveDownloadTaskInfos({paused});
    CXDataTaskManager::replaceShared(nullptr);
    CXDataTaskManager::shared();
    struct Restore {
        ~Restore() {
            saveDownloadTaskInfos({});
            CXDataTaskManager::replaceShared(nullptr);
        }
    } restore;
    openWindow({1280, 800});
    auto floatingShown = [&] { return app->downloadFloatingWindow && !app->downloadFloatingWindow->isHidden(); };
    app->updateDownloadFloatingWindow();
    ASSERT_TRUE(floatingShown()) << "a download is pending";
    for (bool core : {true, false}) {
        SCOPED_TRACE(core ? "the core player" : "the classic player");
        CXDefaults::set(core, "use2_0Core");
        play(video("Downloading.mkv"));
        if (core) ASSERT_TRUE(coreScreen());
        else ASSERT_TRUE(classicScreen());
        // The app's one-second look at the downloads.
        app->updateDownloadFloatingWindow();
        EXPECT_FALSE(floatingShown()) << "the button is off the player";
        closePlayer();
        app->updateDownloadFloatingWindow();
        EXPECT_TRUE(floatingShown()) << "and back once the player closed";
    }
}

} // namespace

namespace {

// Any rating prompt in the window.
bool ratingPromptShown(UIView& root) {
    if (dynamic_cast<RatingAlert*>(&root) && !root.isHidden()) return true;
    for (const auto& view : root.subviews())
        if (ratingPromptShown(*view)) return true;
    return false;
}

// A play that failed counts as no play: the rating prompt, due at this play, does not come up
// over the failure's alert or right after it; a play that ran counts, and brings it.
TEST_F(PlayersWindow, ThePlayerAsksForNoRatingAfterAPlayThatFailed) {
    struct Keys {
        Keys() { clear(); }
        ~Keys() { clear(); }
        static void clear() {
            for (const char* key : {"playedMediaCount", "nextShowRatingCount", "ratingWithLike"})
                CXDefaults::set(std::nullopt, key);
        }
    } keys;
    CXDefaults::set(false, "use2_0Core");
    openWindow({1280, 800});
    const auto broken = (folder / "Broken.mkv").string();
    std::ofstream(broken) << "not a video at all, only words in a file named like one";
    // The next play is the fifth, where the prompt is due.
    CXDefaults::set(int64_t(4), "playedMediaCount");
    play(broken);
    std::shared_ptr<CXAlert> alert;
    ASSERT_TRUE(desktop->pump([&] {
        alert = CXAlert::shared();
        return alert && alert->superview() && alert->messageLabel->text().find(localized("Player.Playback.Failed")) == 0;
    })) << "the play fails with its alert";
    clickOn(*alert->confirmBtn);
    ASSERT_TRUE(desktop->pump([&] { return !nav->presentedViewController(); })) << "OK closes the player";
    desktop->pump([] { return true; });
    EXPECT_FALSE(ratingPromptShown(*desktop->ui)) << "no rating prompt after the failure";
    EXPECT_EQ(CXDefaults::integer("playedMediaCount", 0), 4) << "the failed play is not counted";

    play(video("Played.mkv"));
    ASSERT_TRUE(classicScreen());
    closePlayer();
    EXPECT_TRUE(desktop->pump([&] { return ratingPromptShown(*desktop->ui); })) << "a play that ran brings it";
    EXPECT_EQ(CXDefaults::integer("playedMediaCount", 0), 5);
}

} // namespace
