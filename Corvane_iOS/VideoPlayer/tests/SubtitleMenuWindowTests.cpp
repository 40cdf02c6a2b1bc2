// The classic screen's subtitle menu in the desktop window, used with the mouse through the
// window host: the pointer moves onto the Subtitles button and clicks, then onto a subtitle, and
// later onto "Off"; each click switches the engine's subtitle.
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

namespace {

// Every step that finishes in its own time is followed by a pump with a condition, since the
// engine and the interface need the loop to run before their results can be seen. The engine is
// read directly through "sid", so the test proves the effect of the clicks and not just the look
// of the menu.
TEST(ClassicSubtitleMenuWindow, ASubtitleAndOffTakeTheirClicksAfterThePointerMoves) {
    CXDefaults::set(int64_t(2), "resumePlaySetType"); // replay: no question about a saved place
    desktop::Window window(60);
    auto presenter = UIViewController::make();
    ASSERT_EQ(window.open({1280, 800}, presenter), std::nullopt);
    auto app = std::make_shared<AppDelegate>();
    app->connectedWindowScene = window.host.scene();
    // Kept so that the shared application gets its former delegate back at the end; the one made
    // here belongs to this test.
    auto previous = UIApplication::shared().delegate;
    UIApplication::shared().delegate = app;
    VideoPlayerVC::registerInterfaceFile();
    auto screen = std::dynamic_pointer_cast<VideoPlayerVC>(
        UIStoryboard::named(VideoPlayerVC::storyboardName)->instantiateViewController(VideoPlayerVC::identifier));
    ASSERT_TRUE(screen);
    presenter->present(screen, false);
    ASSERT_TRUE(window.pump([&] { return screen->view()->window() != nullptr; }));
    // Set before the file is opened, so that playback starts on mpv's null audio output and needs
    // no sound device.
    screen->playerManager()->mpvManager->setString("ao", "null");
    screen->playFileObject(URLPlayRequest(URL::fileURLWithPath(MediaFixtures::multiAudioMkvWithSubsAndChapters())));
    auto manager = screen->playerManager();
    // Both conditions matter: the list must hold a track before front() is called on it further
    // down.
    ASSERT_TRUE(window.pump([&] { return manager->isVideoLoaded && !manager->subtitleTracks().empty(); }));
    auto sid = [&] { return manager->mpvManager->getInt("sid"); };

    // An ASSERT in this lambda leaves only the lambda, so after a failed choice the test still
    // goes on to the check of "sid".
    auto choose = [&](const std::string& title) {
        screen->setControlPanelHidden(false);
        ASSERT_TRUE(window.pump([&] { return !screen->subtitleBtn->isHidden() && screen->subtitleBtn->window(); }));
        desktop::click(window.centre(*screen->subtitleBtn));
        // The predicate stores the row it finds, so the second click is aimed at the row of the
        // menu that is open now. The menu must be gone before the lambda returns, or the next
        // choice could find the old one.
        std::shared_ptr<UIButton> row;
        ASSERT_TRUE(window.pump([&] {
            auto menu = UIMenuView::current();
            return menu && (row = menu->row(title)) != nullptr;
        })) << "no " << title;
        desktop::click(window.centre(*row));
        ASSERT_TRUE(window.pump([] { return UIMenuView::current() == nullptr; })) << title << " left the menu open";
    };
    // A copy of the track, so its id and title stay the same whatever happens to the manager's
    // list during the clicks.
    const auto track = manager->subtitleTracks().front();
    choose(track.displayTitle());
    EXPECT_TRUE(window.pump([&] { return sid() == track.id; })) << "the subtitle was not chosen";
    choose(localized("Subtitle.Menu.Disable"));
    EXPECT_TRUE(window.pump([&] { return sid() == 0; })) << "Off did nothing";

    manager->stop(false);
    screen->dismiss(false);
    window.pump([&] { return !presenter->presentedViewController(); });
    UIApplication::shared().delegate = previous;
    CXDefaults::set(std::nullopt, "resumePlaySetType");
    UIApplication::shared().resetForTesting();
}

} // namespace
