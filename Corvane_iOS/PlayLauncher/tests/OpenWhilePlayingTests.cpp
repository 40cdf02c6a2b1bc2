// `Lumora film.mkv` (or a file:// address) handed to the running app while a video plays: the
// playing screen saves its progress and closes, and the new file plays in the one player left.

#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Corvane_iOS/PlayLauncher/tests/EnginePlaybackSupport.h"

namespace {

class OpenWhilePlaying : public EnginePlayback {};

TEST_P(OpenWhilePlaying, AHandedOverFileReplacesWhatPlays) {
    const std::string first = clip("handover-first", 20);
    const std::string second = clip("handover-second");
    AppURLRouter router; // its own way to the launcher, as the app's
    router.route({URL::fileURLWithPath(first)});
    ASSERT_TRUE(waitFor([&] { return plays(first); })) << playingPath() << " at " << position();
    ASSERT_EQ(players().size(), 1u);
    std::weak_ptr<UIViewController> firstScreen = players().front();
    std::weak_ptr<KZPlayerLayer> firstLayer = coreLayer();
    std::shared_ptr<MPVPlayerManager> firstManager = core() ? nullptr : classicScreen()->playerManager();

    router.route({URL::fileURLWithPath(second)});
    ASSERT_TRUE(waitFor([&] { return plays(second); })) << playingPath() << " at " << position();
    auto shown = players();
    ASSERT_EQ(shown.size(), 1u) << "one player at a time";
    EXPECT_NE(shown.front(), firstScreen.lock()) << "the first screen closed";
    if (auto screen = firstScreen.lock()) EXPECT_FALSE(screen->presentingViewController());
    if (core()) {
        auto layer = firstLayer.lock();
        EXPECT_TRUE(!layer || layer == coreLayer() || layer->state().get() == KZPlayerState::inited);
    } else {
        EXPECT_TRUE(firstManager->isVideoStopped) << "the first engine stopped";
        EXPECT_TRUE(firstManager->stopManually);
    }
    EXPECT_TRUE(launcher().isPlayerShowing());

    // A hand-over with no player shown just plays, over what the user sees.
    closeAsTheUserDoes();
    router.route({URL::fileURLWithPath(first)});
    ASSERT_TRUE(waitFor([&] { return plays(first); }));
    EXPECT_EQ(players().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, OpenWhilePlaying, ::testing::Bool(), engineName);

} // namespace
