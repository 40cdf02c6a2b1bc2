// Picture in picture. This system has none, so a real layer takes the no-controller path; the
// layer's own rules around a controller are checked with a recording controller that a test
// subclass hands out in place of the platform's.

#include "KZPlayerCore/Core/tests/LogCapture.h"
#include "KZPlayerCore/Player/KZPictureInPictureProtocol.h"
#include "KZPlayerCore/Player/Layer/KZPictureInPictureController.h"
#include "KZPlayerCore/Player/Layer/tests/LayerTestSupport.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIViewController.h"

using S = KZPlayerState;

namespace {

// Stand-in for a platform controller: records what the layer asks of it.
class RecordingPipController : public KZPictureInPictureProtocol {
public:
    bool active = false;
    int starts = 0;
    int stops = 0;
    int didStarts = 0;
    std::shared_ptr<UIView> window;
    Published<bool> possible{false};
    std::weak_ptr<AVPictureInPictureControllerDelegate> delegateRef;

    bool isPictureInPictureActive() const override { return active; }
    std::weak_ptr<AVPictureInPictureControllerDelegate> delegate() const override { return delegateRef; }
    void setDelegate(std::weak_ptr<AVPictureInPictureControllerDelegate> d) override {
        delegateRef = std::move(d);
    }
    const Published<bool>& isPictureInPicturePossible() const override { return possible; }
    void start(const std::shared_ptr<KZPlayerLayer>&) override { ++starts; }
    void didStart(const std::shared_ptr<KZPlayerLayer>&) override { ++didStarts; }
    void stop() override { ++stops; }
    std::shared_ptr<UIView> pipView() const override { return window; }
};

class PipLayer : public KZPlayerLayer {
public:
    PipLayer(const URL& url, std::shared_ptr<KZOptions> options, std::shared_ptr<RecordingEngine> engine,
             std::shared_ptr<RecordingPipController> controller)
        : KZPlayerLayer(
              url, std::move(options), {},
              [engine](const URL&, auto) { return std::static_pointer_cast<MediaPlayerProtocol>(engine); }),
          controller_(std::move(controller)) {}
    static std::shared_ptr<PipLayer> make(const URL& url, std::shared_ptr<KZOptions> options,
                                          std::shared_ptr<RecordingEngine> engine,
                                          std::shared_ptr<RecordingPipController> controller) {
        auto layer =
            std::make_shared<PipLayer>(url, std::move(options), std::move(engine), std::move(controller));
        finishConstruction(layer);
        return layer;
    }

protected:
    std::shared_ptr<KZPictureInPictureProtocol> makePictureInPictureController() override {
        return controller_;
    }

private:
    std::shared_ptr<RecordingPipController> controller_;
};

// The platform's callbacks need a controller object to name; the layer does not look at it.
AVPictureInPictureController& platformController() {
    static auto controller = AVPictureInPictureController::make({});
    return *controller;
}

// Every record ends with one blank.
bool logged(LogCapture& log, const std::string& text) {
    return log.contains(text + " ");
}

} // namespace

// Here the ready media builds no controller: possibility stays false and the app's requests
// only log that there is none.
TEST_F(LayerTest, NoPictureInPictureOnThisSystem) {
    LogCapture log;
    EXPECT_EQ(KZPictureInPictureController::make({}), nullptr);
    make();
    openAndPlay();
    settle();
    EXPECT_EQ(layer->pipController(), nullptr);
    EXPECT_FALSE(layer->isPipPossible().get());
    layer->setIsPipActive(true);
    EXPECT_TRUE(layer->isPipActive().get());
    EXPECT_TRUE(logged(log, "pipController is nil"));
    // The life-cycle handlers take their inline path.
    NotificationCenter::defaultCenter()->post(UIApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(layer->isPipActive().get());
    NotificationCenter::defaultCenter()->post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(layer->state().get(), S::paused);
}

class PipTest : public LayerTest {
protected:
    std::shared_ptr<RecordingPipController> controller = std::make_shared<RecordingPipController>();
    std::shared_ptr<PipLayer> pip;

    void makePip() {
        pip = PipLayer::make(mediaURL("a.mp4"), options, engine, controller);
        pip->setDelegate(delegate);
        engine->ready = true;
        engine->durationValue = 60;
        pip->readyToPlay(engine);
        engine->load = MediaLoadState::playable;
        pip->changedLoadState(engine);
        settle(); // the set-up runs as a main-queue task
    }
    void TearDown() override {
        pip.reset();
        UIApplication::shared().applicationState = UIApplicationState::active;
        LayerTest::TearDown();
    }
};

TEST_F(PipTest, SetUpFollowsThePlatformsPossibility) {
    makePip();
    ASSERT_EQ(pip->pipController(), controller);
    EXPECT_EQ(controller->delegate().lock(),
              std::static_pointer_cast<AVPictureInPictureControllerDelegate>(pip));
    EXPECT_FALSE(pip->isPipPossible().get());
    controller->possible.set(true);
    EXPECT_TRUE(pip->isPipPossible().get());

    // Each request goes to the controller, also a repeated one.
    pip->setIsPipActive(true);
    pip->setIsPipActive(true);
    pip->setIsPipActive(false);
    EXPECT_EQ(controller->starts, 2);
    EXPECT_EQ(controller->stops, 1);
}

TEST_F(PipTest, DisabledByTheOptions) {
    options->enablePictureInPicture = false;
    makePip();
    EXPECT_EQ(pip->pipController(), nullptr);
}

// Back in the foreground an active window is stopped twice (once directly, once through the
// property) and isPipActive ends false; while it is active the background does not pause.
TEST_F(PipTest, LifeCycleWithAnActiveWindow) {
    makePip();
    pip->setIsPipActive(true);
    controller->active = true;
    NotificationCenter::defaultCenter()->post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(pip->state().get(), S::bufferingCompleted);
    engine->calls.clear();
    NotificationCenter::defaultCenter()->post(UIApplicationWillEnterForegroundNotification);
    EXPECT_EQ(engine->count("entersForeground"), 0);
    NotificationCenter::defaultCenter()->post(UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(controller->stops, 2);
    EXPECT_FALSE(pip->isPipActive().get());

    // stop() lets the controller go.
    pip->stop();
    EXPECT_EQ(pip->pipController(), nullptr);
    EXPECT_TRUE(controller->delegate().expired());
}

TEST_F(PipTest, StartAndStopCallbacks) {
    makePip();
    engine->mode = 2; // the app's content mode
    pip->pictureInPictureControllerWillStartPictureInPicture(platformController());
    EXPECT_EQ(engine->mode, 1);

    // Without a window view the subtitles stay and the app is not moved away.
    pip->pictureInPictureControllerDidStartPictureInPicture(platformController());
    EXPECT_EQ(controller->didStarts, 0);
    controller->window = UIView::make({0, 0, 320, 180});
    pip->pictureInPictureControllerDidStartPictureInPicture(platformController());
    EXPECT_EQ(controller->didStarts, 1);
    EXPECT_EQ(pip->subtitleViewController()->view()->superview(), controller->window.get());

    pip->pictureInPictureControllerWillStopPictureInPicture(platformController());
    EXPECT_EQ(engine->mode, 2);
    pip->pictureInPictureControllerDidStopPictureInPicture(platformController());
    EXPECT_EQ(pip->subtitleViewController()->view()->superview(), engine->video.get());
    EXPECT_EQ(pip->state().get(), S::bufferingCompleted); // in the foreground playback goes on

    UIApplication::shared().applicationState = UIApplicationState::background;
    pip->pictureInPictureControllerDidStopPictureInPicture(platformController());
    EXPECT_EQ(pip->state().get(), S::paused);

    bool restored = false;
    pip->restoreUserInterfaceForPictureInPictureStop(platformController(), [&](bool ok) { restored = ok; });
    EXPECT_TRUE(restored);
}

TEST_F(PipTest, WindowControls) {
    LogCapture log;
    makePip();
    pip->setPlaying(platformController(), false);
    EXPECT_EQ(pip->state().get(), S::paused);
    EXPECT_TRUE(pip->isPlaybackPaused(platformController()));
    pip->setPlaying(platformController(), true);
    EXPECT_EQ(pip->state().get(), S::bufferingCompleted);
    EXPECT_FALSE(pip->isPlaybackPaused(platformController()));
    EXPECT_EQ(pip->timeRangeForPlayback(platformController()), engine->range);
    EXPECT_TRUE(logged(log, "[PIP]: setPlaying to false"));

    // A skip of 15 s seeks ahead without forcing playback on.
    pip->pause();
    engine->playhead = 20;
    int completed = 0;
    pip->skipByInterval(platformController(), CMTime::make(15, 1), [&] { ++completed; });
    EXPECT_TRUE(logged(log, "[PIP]: skipByInterval 15 / 1"));
    settle();
    ASSERT_EQ(engine->seeks.size(), 1u);
    EXPECT_EQ(engine->seeks[0].time, 35);
    engine->answerSeek(true);
    settle();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(pip->state().get(), S::paused);

    // Less than a second ahead no seek is made, but the window still hears the skip is done.
    pip->skipByInterval(platformController(), CMTime::make(1, 2), [&] { ++completed; });
    settle();
    EXPECT_TRUE(engine->seeks.empty());
    EXPECT_EQ(completed, 2);
}
