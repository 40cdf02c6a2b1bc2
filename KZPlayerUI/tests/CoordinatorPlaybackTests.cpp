// The coordinator over the real player core: generated clips, nginx on loopback for a network
// URL, the system clock and condition waits.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "tests/support/Peers.h"

#include <cmath>

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

namespace {

class CoordinatorPlayback : public CoordinatedScreenTest {
protected:
    PlayerLayerCoordinatorView bridge(const URL& url) { return {coordinator, url, options}; }
    bool waitPlaying() {
        return waitFor(
            [&] { return isPlaying(coordinator->state.get()) && coordinator->timeModel->total.get() > 0; });
    }
    double playhead() const { return coordinator->playerLayer()->player()->playheadTime(); }
    // Seeks through the coordinator and waits for the layer's answer.
    double seekAndWait(double to) {
        bool done = false;
        coordinator->seekAsync(to, [&] { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return playhead();
    }
};

TEST_F(CoordinatorPlayback, OneLayerServesEveryURLAndTheSameURLChangesNothing) {
    URL first = clipURL(6, "screen-first");
    URL second = clipURL(4, "screen-second");
    auto view = bridge(first).makeUIView();
    ASSERT_TRUE(view);
    auto layer = coordinator->playerLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->delegate().lock(), coordinator);
    ASSERT_TRUE(waitPlaying());

    std::vector<KZPlayerState> states;
    auto sub = coordinator->state.sinkChanges([&](const KZPlayerState& s) { states.push_back(s); });
    bridge(first).updateUIView(view);
    MainLoop::runFor(0.2);
    EXPECT_EQ(coordinator->playerLayer(), layer);
    EXPECT_TRUE(std::find(states.begin(), states.end(), KZPlayerState::preparing) == states.end())
        << "the same URL is not opened again";

    bridge(second).updateUIView(view);
    EXPECT_EQ(coordinator->playerLayer(), layer) << "a new URL reuses the layer";
    EXPECT_EQ(layer->url(), second);
    EXPECT_EQ(layer->delegate().lock(), coordinator) << "attached again after the change";
    ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()); }));
    EXPECT_FALSE(coordinator->isNtwkResource.get());
}

TEST_F(CoordinatorPlayback, NetworkURLIsMarkedAsNetworkResource) {
    if (!Peers::available()) GTEST_SKIP() << "nginx on loopback is not running (LUMORA_PEERS_DIR)";
    URL remote = *URL::string(Peers::publish(clipURL(4, "screen-remote").path(), "screen-remote.mkv"));
    bridge(remote).makeUIView();
    EXPECT_TRUE(waitFor([&] { return coordinator->isNtwkResource.get(); }));
    EXPECT_TRUE(waitPlaying());
}

TEST_F(CoordinatorPlayback, SeeksStayOutOfTheLastFiveSecondsAndBeforeTheStart) {
    bridge(clipURL(20, "screen-seek")).makeUIView();
    ASSERT_TRUE(waitPlaying());
    // The clip's audio runs a little past 20 s, so the tick's whole seconds say 21.
    double total = coordinator->timeModel->total.get();
    ASSERT_GE(total, 20.0);
    EXPECT_NEAR(seekAndWait(total - 0.5), total - 5, 0.5);
    EXPECT_NEAR(seekAndWait(8), 8.0, 0.5);
    EXPECT_NEAR(seekAndWait(-30), 0.0, 0.5);

    // skip(seconds:) from the playhead, through the same limit.
    bool done = false;
    coordinator->skipAsync(60, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_NEAR(playhead(), total - 5, 0.5);
}

TEST_F(CoordinatorPlayback, SeeksAreDroppedWhileAnItemLoads) {
    bridge(clipURL(20, "screen-seek")).makeUIView();
    ASSERT_TRUE(waitPlaying());
    double before = seekAndWait(2);
    model->isLoadingPlayItem = true;
    coordinator->seek(12);
    model->skip(-10);
    coordinator->skip(10);
    MainLoop::runFor(0.5);
    EXPECT_LT(playhead(), before + 2) << "no seek was made";
    model->isLoadingPlayItem = false;
    EXPECT_NEAR(seekAndWait(12), 12.0, 0.5);
}

TEST_F(CoordinatorPlayback, PauseByTheUserIsRecordedAndAnnounced) {
    bridge(clipURL(10, "screen-pause")).makeUIView();
    ASSERT_TRUE(waitPlaying());
    ASSERT_TRUE(waitFor([&] { return coordinator->playerLayer()->player()->isPlaying(); }));
    coordinator->togglePlayPause(true);
    EXPECT_TRUE(waitFor([&] { return coordinator->state.get() == KZPlayerState::paused; }));
    EXPECT_NEAR(model->manualPauseTime.get(), playhead(), 0.05);
    EXPECT_GE(model->manualPauseTime.get(), 0);
    ASSERT_TRUE(coordinator->osdMsg.get());
    EXPECT_EQ(coordinator->osdMsg.get()->type, OSDMessageType::pause);

    coordinator->togglePlayPause(true);
    EXPECT_EQ(coordinator->osdMsg.get()->type, OSDMessageType::play);
    EXPECT_TRUE(waitFor([&] { return coordinator->playerLayer()->player()->isPlaying(); }));
}

TEST_F(CoordinatorPlayback, EngineFollowsTheStoredValues) {
    bridge(clipURL(6, "screen-first")).makeUIView();
    ASSERT_TRUE(waitPlaying());
    auto engine = coordinator->playerLayer()->player();
    coordinator->setIsScaleAspectFill(true);
    EXPECT_EQ(engine->contentMode(), static_cast<int>(UIViewContentMode::scaleAspectFill));
    EXPECT_EQ(coordinator->contentMode(), UIViewContentMode::scaleAspectFill);
    coordinator->setIsScaleAspectFill(false);
    EXPECT_EQ(engine->contentMode(), static_cast<int>(UIViewContentMode::scaleAspectFit));
    coordinator->setPlaybackRate(1.5f);
    EXPECT_FLOAT_EQ(engine->playbackRate(), 1.5f);
    coordinator->setPlaybackVolume(0.25f);
    EXPECT_FLOAT_EQ(engine->playbackVolume(), 0.25f);
    coordinator->setIsMuted(true);
    EXPECT_TRUE(engine->isMuted());
}

TEST_F(CoordinatorPlayback, TeardownStopsAndReleasesTheLayerOnce) {
    bridge(clipURL(6, "screen-first")).makeUIView();
    ASSERT_TRUE(waitPlaying());
    std::weak_ptr<KZPlayerLayer> layer = coordinator->playerLayer();
    int finishes = 0;
    coordinator->onFinish = [&](auto&, auto&) { ++finishes; };
    auto held = layer.lock();
    PlayerLayerCoordinatorView::dismantleUIView(nullptr, coordinator);
    EXPECT_FALSE(coordinator->playerLayer());
    EXPECT_FALSE(coordinator->onFinish);
    // Stopped, then paused as it leaves the coordinator.
    EXPECT_FALSE(held->player()->isPlaying());
    EXPECT_FALSE(isPlaying(held->state().get()));
    EXPECT_FALSE(held->delegate().lock());
    EXPECT_FALSE(held->isPipActive().get());
    held.reset();
    // Work the layer queued for itself may still hold it until the main queue runs it.
    EXPECT_TRUE(waitFor([&] { return layer.expired(); }));
    coordinator->teardown(); // a second one finds nothing to do
    coordinator->play();
    coordinator->seek(3);
    EXPECT_EQ(coordinator->contentMode(), UIViewContentMode::scaleAspectFit);
    EXPECT_EQ(finishes, 0);
}

} // namespace
