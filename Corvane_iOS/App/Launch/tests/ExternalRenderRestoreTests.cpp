// The external-render coordinator and the trip to the background: the coordinator's start
// state (made once, from any thread, with the main screen's scale of that moment), and what the
// scene delegate pauses, keeps and restores for a picture on an external screen, over the real
// classic player controller and libmpv.
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/SceneDelegate.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// In a process of its own (the death-test child runs this test alone), so that its first
// access is the coordinator's first.
TEST(RenderCoordinatorStart, OneInstanceFromAnyThreadStartingEmptyWithTheScaleOfItsCreation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process whose gtest failures the parent would not see, so its
    // checks are gathered in bools instead of EXPECTs. The parent judges two things: exit code 0,
    // returned when all four bools hold, and the stderr text. One false bool, say kept, gives exit
    // code 1 and prints kept=0, which names the broken rule.
    EXPECT_EXIT(
        {
            HeadlessHost host({390, 844}, 3);
            auto display = UIScreen::attach({1920, 1080}); // connected screens change nothing
            std::atomic<bool> go{false};
            std::vector<AppRenderCoordinator*> seen(8, nullptr);
            std::vector<std::thread> threads;
            for (size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back([&, i] {
                    while (!go) std::this_thread::yield();
                    // The threads spin on go until all have been started, so that these calls come
                    // as close together as possible and race for the creation. Each thread writes
                    // its own element of a vector that no longer grows, so no lock is needed, and
                    // the joins make the results visible to the comparison.
                    seen[i] = &AppRenderCoordinator::shared();
                });
            go = true;
            for (auto& t : threads) t.join();
            bool same = true;
            for (auto* c : seen) same = same && c == seen.front() && c == &AppRenderCoordinator::shared();
            const auto& c = AppRenderCoordinator::shared();
            const bool empty = !c.relatedPlayerVC.lock() && !c.externalWindow && !c.isPlayingOnExternalScreen &&
                               !c.pendingRestoreExternalRender && !c.pendingRestoreExternalRenderPlaying;
            const bool scale = c.mainScale == 3;
            host.scene()->setScale(2);
            const bool kept = AppRenderCoordinator::shared().mainScale == 3 && UIScreen::main()->scale() == 2;
            std::fprintf(stderr, "same=%d empty=%d scale=%d kept=%d\n", same, empty, scale, kept);
            std::fflush(stderr);
            std::_Exit(same && empty && scale && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "same=1 empty=1 scale=1 kept=1");
}

// Drives the scene delegate's background and foreground calls by hand against a player that is
// already running. The coordinator is one instance for the whole process, so a test sets its flags
// directly and TearDown must put them back.
class ExternalRenderRestore : public ::testing::Test {
protected:
    std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>();
    std::shared_ptr<UIApplicationDelegate> previous;
    // Held by pointer so that it can be made after the test's delegate is installed and destroyed
    // before the previous one returns.
    std::unique_ptr<Player> player;
    std::shared_ptr<SceneDelegate> scene = std::make_shared<SceneDelegate>();
    AppRenderCoordinator& coordinator = AppRenderCoordinator::shared();

    // The delegate goes in before the player is made, because the loaded manager has to end up as
    // this delegate's associatedPlayerManager. The last assertion fixes the starting point:
    // playback is running, so a pause seen later comes from the test's own steps.
    void SetUp() override {
        previous = UIApplication::shared().delegate;
        UIApplication::shared().delegate = app;
        player = std::make_unique<Player>();
        player->manager->load(PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::longH264Mkv())));
        ASSERT_TRUE(player->waitPlaying());
        ASSERT_EQ(app->associatedPlayerManager.lock(), player->manager);
        ASSERT_FALSE(paused());
    }
    // Runs after a failed assertion too, so it clears every flag and setting a test may have left
    // behind, such as brightness 0 or playInBackground.
    void TearDown() override {
        coordinator.isPlayingOnExternalScreen = false;
        coordinator.pendingRestoreExternalRender = false;
        coordinator.pendingRestoreExternalRenderPlaying = false;
        UIScreen::main()->setBrightness(0.5);
        UserDefaults::standard()->removeObject("playInBackground");
        player.reset();
        UIApplication::shared().delegate = previous;
    }
    // Asks libmpv itself, so the tests see what playback really does and not what a controller has
    // noted.
    bool paused() { return player->mpv().getFlag("pause"); }
};

TEST_F(ExternalRenderRestore, APictureOnTheExternalScreenIsPausedAndResumedOnTheReturn) {
    coordinator.isPlayingOnExternalScreen = true;
    // Must be above zero: at 0 the same trip to the background would leave the picture playing.
    UIScreen::main()->setBrightness(0.5);
    scene->sceneDidEnterBackground();
    EXPECT_TRUE(paused());
    EXPECT_TRUE(coordinator.pendingRestoreExternalRender);
    // The first flag says there is an external picture to restore, this one that it was playing
    // when the app paused it. Only both together lead to a resume.
    EXPECT_TRUE(coordinator.pendingRestoreExternalRenderPlaying);
    scene->sceneWillEnterForeground();
    EXPECT_FALSE(coordinator.pendingRestoreExternalRender);
    EXPECT_FALSE(coordinator.pendingRestoreExternalRenderPlaying);
    EXPECT_FALSE(paused()) << "the playback the app paused runs again";
}

TEST_F(ExternalRenderRestore, APausedPictureStaysPausedAndADarkScreenKeepsPlaying) {
    coordinator.isPlayingOnExternalScreen = true;
    player->manager->pause(true);
    ASSERT_TRUE(paused());
    scene->sceneDidEnterBackground();
    EXPECT_TRUE(coordinator.pendingRestoreExternalRender);
    EXPECT_FALSE(coordinator.pendingRestoreExternalRenderPlaying) << "the app did not pause it";
    scene->sceneWillEnterForeground();
    EXPECT_FALSE(coordinator.pendingRestoreExternalRender);
    EXPECT_TRUE(paused()) << "the user's pause stays";

    // The second half needs running playback again, otherwise the pause left from the first would
    // hide whether the dark screen made a difference.
    player->manager->resume(false);
    ASSERT_FALSE(paused());
    UIScreen::main()->setBrightness(0);
    scene->sceneDidEnterBackground();
    EXPECT_FALSE(paused()) << "with the main screen dark the picture plays on outside";
    EXPECT_FALSE(coordinator.pendingRestoreExternalRender);
    EXPECT_FALSE(coordinator.pendingRestoreExternalRenderPlaying);
}

TEST_F(ExternalRenderRestore, OnTheMainScreenTheBackgroundPausesUnlessPlayingInTheBackgroundIsOn) {
    UserDefaults::standard()->set(true, "playInBackground");
    scene->sceneDidEnterBackground();
    EXPECT_FALSE(paused());
    // The first trip left playback running, so the pause after this second one can only come from
    // the missing setting. No return to the foreground is needed between them.
    UserDefaults::standard()->removeObject("playInBackground");
    scene->sceneDidEnterBackground();
    EXPECT_TRUE(paused());
    // isPlayingOnExternalScreen is not set in this test, so the pause leaves no restore pending
    // and the return below has nothing to act on.
    EXPECT_FALSE(coordinator.pendingRestoreExternalRender);
    scene->sceneWillEnterForeground();
    EXPECT_TRUE(paused()) << "nothing is resumed that was not paused for the external screen";
}

} // namespace
