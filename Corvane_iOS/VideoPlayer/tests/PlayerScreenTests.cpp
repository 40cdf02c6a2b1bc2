// The classic player screen over a real controller and engine: the hand-over of the video to an
// external display and back (with the cast panel, posters and route label), the mirror-cast
// guide, the reactions to volume, interruption, route and background notices, and the buttons.

#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/VideoPlayer/ExternalDisplayController.h"
#include "Corvane_iOS/VideoPlayer/MirrorCastGuideViewController.h"
#include "Corvane_iOS/VideoPlayer/NonInteractiveWindowSceneDelegate.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Foundation/Date.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UISceneSession.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/HttpFake.h"

#include <fstream>

namespace {

// A PNG poster for the fake server to serve: 40 x 60, amber.
std::string posterBytes() {
    auto image = UIImage::filledBGRA(40, 60, [](uint8_t* pixels, int stride) {
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x) {
                // Rows are found through the stride, not through width times 4, because a row may
                // carry padding. The pixel at x = 2, y = 1 starts at stride + 8.
                uint8_t* p = pixels + y * stride + x * 4;
                // The byte order is blue, green, red, alpha, so red 0xF0, green 0x90 and blue 0x20
                // give amber, and 0xFF makes it opaque.
                p[0] = 0x20, p[1] = 0x90, p[2] = 0xF0, p[3] = 0xFF;
            }
        return true;
    });
    return image->pngData().value().toString();
}

} // namespace

// Holds one player screen and at most one attached display per test. openScreen() has to run
// before screenMpv(), paused() or play(), since these reach the engine through screenVC_ without a
// null check. The screen, the stored defaults, the passcode, the audio route and the render
// coordinator are set up or cleared around each test, because most of them are shared by the whole
// process.
class ScreenTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        NonInteractiveWindowSceneDelegate::registerInManifest();
        // Writing nullopt clears a key. Tests here store a jump interval of 1 and a background
        // flag of true, and either would change the outcome of a later test that expects the
        // default behaviour.
        for (const char* key : {"playInBackground", "DefaultJumpInterval", "DefaultRewindJumpInterval"})
            CXDefaults::set(std::nullopt, key);
        CXPasscodeStore::removePasscode();
        // The audio session is a shared object and TearDown leaves its route alone, so this line
        // is what removes an AirPlay route set by an earlier test.
        AVAudioSession::sharedInstance()->setCurrentRoute({{{AVAudioSessionPortBuiltInSpeaker, "Speaker"}}});
    }
    // Takes things down from the outside in: display scene, display, coordinator state,
    // presentation, engine, controller. Each step checks its pointer, because a test may have
    // disconnected the display itself or may never have opened a screen.
    void TearDown() override {
        if (scene_) UISceneSessions::disconnect(scene_);
        if (screen_) UIScreen::detach(screen_);
        host_.drain();
        auto& coordinator = AppRenderCoordinator::shared();
        // A disconnect can leave the external window in place when no player screen is related to
        // the coordinator, so the shared coordinator is cleared by hand.
        coordinator.externalWindow.reset();
        coordinator.isPlayingOnExternalScreen = false;
        if (screenVC_ && screenVC_->presentingViewController()) screenVC_->dismiss(false);
        host_.advance(0.5);
        // The engine is stopped while the controller can still be reached; after the reset below
        // there is no path to the manager from here.
        if (screenVC_ && screenVC_->playerManager()) screenVC_->playerManager()->stop(false);
        screenVC_.reset();
        for (const char* key : {"playInBackground", "DefaultJumpInterval", "DefaultRewindJumpInterval"})
            CXDefaults::set(std::nullopt, key);
        CXPasscodeStore::removePasscode();
        PanelTest::TearDown();
    }

    // The screen presented full screen, playing the fixture, paused once it shows a frame.
    VideoPlayerVC& openScreen(std::optional<URL> poster = std::nullopt) {
        // Presents first and loads afterwards, so the screen is already up when the file starts.
        // The checks use EXPECT because the ASSERT macros of GoogleTest return without a value and
        // this method must return a reference.
        screenVC_ = std::make_shared<VideoPlayerVC>();
        screenVC_->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        presenter_->present(screenVC_, false);
        host_.advance(0.3);
        auto manager = screenVC_->playerManager();
        // The null audio output lets mpv play without a sound device, and sub-auto off stops it
        // from picking up subtitle files that lie beside the fixture. Both are set before the load
        // so that they apply to this file.
        manager->mpvManager->setString("ao", "null");
        manager->mpvManager->setString("sub-auto", "no");
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::multiAudioMkvWithSubsAndChapters()));
        // The poster has to be on the item before the load hands it to the manager. Without an
        // argument it stays nullopt.
        item.posterImage = poster;
        manager->load(item);
        // A position above zero shows that the engine is really playing. Pausing before that could
        // leave a test with no frame and a position still at the start.
        EXPECT_TRUE(Player::waitFor([&] { return manager->mpvManager->getDouble("time-pos") > 0; }));
        manager->mpvManager->setFlag("pause", true);
        EXPECT_TRUE(Player::waitFor([&] { return manager->mpvManager->getFlag("pause"); }));
        // Set directly, so the flag is true on return whether or not the screen has been told
        // about the load by then.
        manager->isVideoLoaded = true;
        return *screenVC_;
    }
    MPVManager& screenMpv() { return *screenVC_->playerManager()->mpvManager; }
    bool paused() { return screenMpv().getFlag("pause"); }
    // Resumes through the engine rather than a button, then sets the flag that the background and
    // foreground test relies on. A failed ASSERT here leaves this helper, not the calling test,
    // and the flag then stays as it was.
    void play() {
        screenMpv().setFlag("pause", false);
        ASSERT_TRUE(Player::waitFor([&] { return !paused(); }));
        // The controller's engine-event handling sets this on a resume; it is not in this tree yet.
        screenVC_->playerManager()->isPlayingBeforeActive = true;
    }
    // The screen must exist before a scene can be connected to it. Draining the host lets work
    // queued by the connection finish, so callers can check the result at once.
    void connectDisplay() {
        screen_ = UIScreen::attach({1920, 1080});
        scene_ = UISceneSessions::connectExternalDisplay(screen_);
        host_.drain();
    }
    // Undoes connectDisplay() in reverse order. Clearing both pointers keeps TearDown from
    // disconnecting the same display a second time, and lets a test connect a new one.
    void disconnectDisplay() {
        UISceneSessions::disconnect(scene_);
        scene_.reset();
        UIScreen::detach(screen_);
        screen_.reset();
        host_.drain();
    }
    // Posts with no sender and drains before returning, so effects that the handlers queue are
    // visible to the next check. Values travel in std::any, which matches exact types: a caller
    // must pass 0.4f for a float, 1ul for an unsigned long and std::string rather than a literal.
    void post(const std::string& name, std::map<std::string, std::any> userInfo = {}) {
        NotificationCenter::defaultCenter()->post(name, nullptr, std::move(userInfo));
        host_.drain();
    }

    std::shared_ptr<VideoPlayerVC> screenVC_;
    std::shared_ptr<UIScreen> screen_;
    std::shared_ptr<UIWindowScene> scene_;
};

TEST_F(ScreenTest, AConnectedDisplayTakesTheVideoAndADisconnectBringsItBack) {
    HttpFake fake;
    fake.route("/poster.png", HttpFake::Response::bytes(posterBytes(), "image/png"));
    auto& screen = openScreen(URL::string(fake.url("/poster.png")));
    int connected = 0, disconnected = 0;
    auto center = NotificationCenter::defaultCenter();
    // The callbacks hold references to the local counters, so the registrations must not outlive
    // this scope. They are made before the display connects, otherwise the first notice would be
    // missed.
    ObserverGuard a(center, center->addObserver(kNotificationExternalScreenDidConnect, nullptr, nullptr,
                                                [&](const Notification&) { ++connected; }));
    ObserverGuard b(center, center->addObserver(kNotificationExternalScreenDidDisconnect, nullptr, nullptr,
                                                [&](const Notification&) { ++disconnected; }));

    connectDisplay();
    auto& coordinator = AppRenderCoordinator::shared();
    ASSERT_TRUE(coordinator.externalWindow);
    auto external = std::dynamic_pointer_cast<ExternalDisplayController>(coordinator.externalWindow->rootViewController());
    ASSERT_TRUE(external);
    // The container is held weakly by the controller, so it is locked here and kept alive for the
    // comparisons that follow.
    auto container = external->videoContainerView.lock();
    ASSERT_TRUE(container);
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(coordinator.isPlayingOnExternalScreen);
    // Comparing the superview shows that the screen's own render view was moved; a second view
    // made for the display would not pass.
    EXPECT_EQ(screen.videoRenderView->superview(), container.get());
    EXPECT_EQ(screen.videoRenderView->frame(), container->bounds()) << "the video fills the external screen";
    EXPECT_EQ(screen.loadingIndicator->superview(), container.get());
    EXPECT_FALSE(screen.mirrorControlView->isHidden());
    EXPECT_TRUE(screen.controlView->isHidden());
    EXPECT_TRUE(coordinator.externalWindow->isKeyWindow() || !coordinator.externalWindow->isHidden());
    ASSERT_TRUE(fake.waitForRequests("/poster.png", 2, std::chrono::seconds(30))) << "both poster views load the item's poster";
    // A request reaching the server does not mean that the image is decoded and set. The width of
    // 40 is that of the served poster, which tells it from some other image in the view.
    ASSERT_TRUE(Player::waitFor([&] {
        auto image = screen.castPosterImage->image();
        return image && image->size().width == 40;
    }));
    EXPECT_EQ(screen.supportedInterfaceOrientations(), UIInterfaceOrientationMask::portrait);
    // The poster's shadow follows its outline, also after the panel was laid out again.
    screen.view()->setNeedsLayout();
    // Runs the marked layout pass at once, so the shadow path below is the one computed by this
    // pass and not by an earlier one.
    screen.view()->layoutIfNeeded();
    auto& shadow = screen.castPosterImageContainerView->layer();
    EXPECT_DOUBLE_EQ(shadow.shadowOpacity, 0.2);
    ASSERT_TRUE(shadow.shadowPath);
    // The shadow path is in the container's coordinates, as is the frame of the poster inside it,
    // so the two rectangles can be compared directly.
    EXPECT_EQ(shadow.shadowPath->bounds(), screen.castPosterImage->frame());
    // Keeps the comparison above from passing on two empty rectangles.
    EXPECT_GT(screen.castPosterImage->frame().size.height, 0);

    // An AirPlay output names the device on the cast panel.
    AVAudioSession::sharedInstance()->setCurrentRoute({{{AVAudioSessionPortAirPlay, "Living Room"}}});
    // The notice carries no user info, so the device name on the label has to come from the
    // session's current route, which is why the route is set first.
    post(AVAudioSessionRouteChangeNotification);
    EXPECT_EQ(screen.mirrorCastSubtitleLabel->text(), "Playing on Living Room");
    host_.advance(0.5);
    // The snapshot call reports an error through its optional result; nullopt means that the
    // picture was written.
    ASSERT_EQ(host_.saveSnapshot(screenshotPath("classic-cast-panel")), std::nullopt);

    disconnectDisplay();
    EXPECT_EQ(disconnected, 1);
    EXPECT_FALSE(coordinator.isPlayingOnExternalScreen);
    EXPECT_FALSE(coordinator.externalWindow);
    EXPECT_EQ(screen.videoRenderView->superview(), screen.view().get());
    // The front of the subview list is drawn first and so lies lowest. Anywhere later in the list,
    // the video would cover some of the controls.
    EXPECT_EQ(screen.view()->subviews().front(), screen.videoRenderView) << "the video goes back behind the controls";
    EXPECT_EQ(screen.videoRenderView->frame(), screen.view()->bounds());
    EXPECT_EQ(screen.loadingIndicator->superview(), screen.view().get());
    EXPECT_TRUE(screen.mirrorControlView->isHidden());
    EXPECT_FALSE(screen.controlView->isHidden());
}

TEST_F(ScreenTest, ADisconnectWithNoPlayerScreenLeavesTheWindow) {
    // The coordinator is shared, so a link to a player screen from elsewhere is dropped before the
    // display connects. This test opens no screen of its own.
    AppRenderCoordinator::shared().relatedPlayerVC.reset();
    connectDisplay();
    ASSERT_TRUE(AppRenderCoordinator::shared().externalWindow);
    disconnectDisplay();
    // The window is still there after the display has gone, unlike in the test with a player
    // screen. TearDown releases it.
    EXPECT_TRUE(AppRenderCoordinator::shared().externalWindow);
}

TEST_F(ScreenTest, TheCastHeaderFollowsTheMainScreensSize) {
    auto& screen = openScreen();
    CGSize before = UIScreen::main()->bounds().size;
    struct Case {
        UIUserInterfaceIdiom idiom;
        CGSize main;
        double constant;
        bool hidden;
    };
    // The header shows where the main screen is tall enough for its idiom: a phone 667 points high
    // hides it and uses -110, while one 844 high shows it at 35. A pad hides it in landscape with
    // -280 and shows it in portrait, again at 35.
    for (const auto& c : std::vector<Case>{{UIUserInterfaceIdiom::phone, {375, 667}, -110, true},
                                           {UIUserInterfaceIdiom::phone, {390, 844}, 35, false},
                                           {UIUserInterfaceIdiom::pad, {1194, 834}, -280, true},
                                           {UIUserInterfaceIdiom::pad, {834, 1194}, 35, false}}) {
        // Size and idiom are changed before the display connects, and each case connects anew, so
        // the values checked belong to this case and not to the one before.
        UIScreen::main()->setBounds(c.main);
        host_.scene()->setIdiom(c.idiom);
        connectDisplay();
        EXPECT_EQ(screen.castDistanceForHeaderTVIcon->constant(), c.constant) << c.main.width;
        EXPECT_EQ(screen.castTVHeaderView->isHidden(), c.hidden) << c.main.width;
        disconnectDisplay();
    }
    // The main screen outlives this test, so its saved bounds are put back for the tests that
    // follow.
    UIScreen::main()->setBounds(before);
    host_.scene()->setIdiom(UIUserInterfaceIdiom::pad);
}

TEST_F(ScreenTest, TheMirrorGuidePausesAndResumesOnlyWhatWasPlaying) {
    auto& screen = openScreen();
    play();
    tap(*screen.mirrorCastBtn);
    auto guide = std::dynamic_pointer_cast<MirrorCastGuideViewController>(screen.presentedViewController());
    ASSERT_TRUE(guide);
    EXPECT_TRUE(paused());
    // The guide records the playing state from before its own pause. Reading the engine when the
    // guide closes would find it paused in both halves of this test.
    EXPECT_TRUE(guide->isPlayingBeforeShowMirrorGuide);
    tap(*guide->dismissBtn);
    EXPECT_FALSE(screen.presentedViewController());
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); })) << "playback resumes when the guide goes";

    screenMpv().setFlag("pause", true);
    // The engine applies the pause on its own time, so the test waits for it; a tap sent too early
    // could make the guide record a playing video.
    ASSERT_TRUE(Player::waitFor([&] { return paused(); }));
    tap(*screen.mirrorCastBtn);
    guide = std::dynamic_pointer_cast<MirrorCastGuideViewController>(screen.presentedViewController());
    ASSERT_TRUE(guide);
    EXPECT_FALSE(guide->isPlayingBeforeShowMirrorGuide);
    tap(*guide->dismissBtn);
    // Gives a wrongly queued resume the chance to run before the check that playback is still
    // paused.
    host_.drain();
    EXPECT_TRUE(paused()) << "already paused: it stays paused";
}

TEST_F(ScreenTest, VolumeNoticesShowThePanelOnlyForTheVolumeKeys) {
    auto& screen = openScreen();
    // The volume is present here, so the reason alone must keep the panel hidden: a route change
    // can alter the volume without a key press.
    post("SystemVolumeDidChange", {{"Reason", std::string("RouteChange")}, {"Volume", 0.4f}});
    EXPECT_TRUE(screen.systemControlView->isHidden());
    post("SystemVolumeDidChange", {{"Reason", std::string("ExplicitVolumeChange")}});
    EXPECT_TRUE(screen.systemControlView->isHidden()) << "no volume: ignored";
    post("SystemVolumeDidChange", {{"Reason", std::string("ExplicitVolumeChange")}, {"Volume", 0.4f}});
    EXPECT_FALSE(screen.systemControlView->isHidden());
    EXPECT_EQ(screen.systemControlTypeImgView->image(), UIImage::named("ios_player_volume"));
    EXPECT_FLOAT_EQ(screen.systemControlProgress->progress(), 0.4f);
    // Moves the host's time past the panel's hide delay, which must therefore be shorter than 1.2
    // s.
    host_.advance(1.2);
    EXPECT_TRUE(screen.systemControlView->isHidden());
}

TEST_F(ScreenTest, InterruptionsAndHeadphoneRoutesPauseAndTheEndResumesWhatPlayed) {
    openScreen();
    play();
    // Type 1 is the start of an interruption and 0 its end, as in AVAudioSession. The value is
    // cast to unsigned long because that is how the notices carry it.
    post(AVAudioSessionInterruptionNotification, {{AVAudioSessionInterruptionTypeKey, 1ul}});
    EXPECT_TRUE(paused());
    post(AVAudioSessionInterruptionNotification, {{AVAudioSessionInterruptionTypeKey, 0ul}});
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); }));

    // Begun while paused: the end leaves it paused.
    screenMpv().setFlag("pause", true);
    ASSERT_TRUE(Player::waitFor([&] { return paused(); }));
    post(AVAudioSessionInterruptionNotification, {{AVAudioSessionInterruptionTypeKey, 1ul}});
    post(AVAudioSessionInterruptionNotification, {{AVAudioSessionInterruptionTypeKey, 0ul}});
    host_.drain();
    EXPECT_TRUE(paused());

    // Headphones unplugged while playing pause; the next interruption's end resumes.
    play();
    AVAudioSessionRouteDescription headphones{{{AVAudioSessionPortHeadphones, "Headphones"}}};
    post(AVAudioSessionRouteChangeNotification,
         {{AVAudioSessionRouteChangePreviousRouteKey, headphones},
          {AVAudioSessionRouteChangeReasonKey, static_cast<unsigned long>(AVAudioSessionRouteChangeReason::oldDeviceUnavailable)}});
    EXPECT_TRUE(paused());
    // No interruption was begun since the unplugging, so this end can resume only if the route
    // change itself remembered that the video was playing.
    post(AVAudioSessionInterruptionNotification, {{AVAudioSessionInterruptionTypeKey, 0ul}});
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); }));

    // A change away from the speaker does not pause.
    AVAudioSessionRouteDescription speaker{{{AVAudioSessionPortBuiltInSpeaker, "Speaker"}}};
    // The previous output is the speaker and no reason is given, so nothing in this notice says
    // that a private output has gone away.
    post(AVAudioSessionRouteChangeNotification, {{AVAudioSessionRouteChangePreviousRouteKey, speaker}});
    host_.drain();
    EXPECT_FALSE(paused());
}

TEST_F(ScreenTest, BackgroundPausesUnlessAllowedAndTheForegroundResumesWithoutAPasscode) {
    auto& screen = openScreen();
    play();
    post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_TRUE(paused());
    EXPECT_FALSE(screen.isActive);
    // The foreground handler needs this flag to tell a pause made by the app from one made by the
    // user; were it cleared here, the video would not resume.
    EXPECT_TRUE(screen.playerManager()->isPlayingBeforeActive) << "the app's pause keeps it";
    post(UIApplicationWillEnterForegroundNotification);
    EXPECT_TRUE(screen.isActive);
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); }));

    // With a passcode the lock screen comes first: playback stays paused.
    ASSERT_EQ(CXPasscodeStore::setPasscode("1234"), std::nullopt);
    play();
    post(UIApplicationDidEnterBackgroundNotification);
    post(UIApplicationWillEnterForegroundNotification);
    host_.drain();
    EXPECT_TRUE(paused());
    // Removed so that the last part depends on the background setting and not on the lock.
    CXPasscodeStore::removePasscode();

    // Allowed to play in the background: no pause.
    play();
    // Set while the screen is already open, so the setting has to be looked up when the notice
    // arrives, not when the screen is made.
    CXDefaults::set(true, "playInBackground");
    post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(paused());
    // The setting affects the pause alone: the screen still counts as inactive.
    EXPECT_FALSE(screen.isActive);
    post(UIApplicationWillEnterForegroundNotification);
}

TEST_F(ScreenTest, OnTheExternalScreenTheBackgroundChangesNothing) {
    auto& screen = openScreen();
    connectDisplay();
    ASSERT_TRUE(AppRenderCoordinator::shared().isPlayingOnExternalScreen);
    play();
    post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(paused());
    // This differs from the allowed background case above, where the screen turns inactive. While
    // the display has the video, the notice leaves even this flag untouched.
    EXPECT_TRUE(screen.isActive);
}

TEST_F(ScreenTest, NextAndPreviousStopAtTheEndsOfTheListAlsoOnTheCastPanel) {
    auto& screen = openScreen();
    // The precondition for the whole test: openScreen() loads a single item, so there is no
    // neighbour to move to.
    ASSERT_FALSE(screen.playerManager()->hasAdjacentItem(true));
    play();
    for (auto* button : {screen.nextBtn.get(), screen.previousBtn.get()}) {
        // Fires the button's action directly. With no neighbour the press must neither pause the
        // video nor start the spinner for a load that never comes.
        button->sendActions(UIControlEvents::touchUpInside);
        EXPECT_FALSE(paused()) << button->accessibilityIdentifier;
        EXPECT_FALSE(screen.loadingIndicator->isAnimating());
    }
    connectDisplay();
    for (auto* button : {screen.castNextBtn.get(), screen.castPreviousBtn.get()}) {
        tap(*button);
        EXPECT_FALSE(paused()) << button->accessibilityIdentifier << ": no spinner over a paused cast panel";
        EXPECT_FALSE(screen.loadingIndicator->isAnimating());
        // A cast panel waiting for a new file would leave this button disabled, and the user could
        // not pause from it.
        EXPECT_TRUE(screen.castPlayPauseBtn->isEnabled());
    }
}

TEST_F(ScreenTest, TransportScaleLockAndZoomButtons) {
    // A jump of 1 s is short enough to land inside the fixture. It is stored before the screen
    // opens so that the screen starts out with it.
    CXDefaults::set(int64_t(1), "DefaultJumpInterval");
    auto& screen = openScreen();
    auto manager = screen.playerManager();
    screenMpv().setDouble("time-pos", 0.5);
    ASSERT_TRUE(Player::waitFor([&] { return std::abs(screenMpv().getDouble("time-pos") - 0.5) < 0.05; }));
    // The transport buttons take taps once the screen has heard that the file loaded, which can
    // come after mpv already plays. A jump within 0.2 s of the controller's making goes to a key
    // frame; this one is exact.
    ASSERT_TRUE(Player::waitFor([&] { return screen.fastForwardBtn->isEnabled(); }));
    ASSERT_TRUE(Player::waitFor([&] { return Date::now().timeIntervalSince1970() - manager->lastSeekTime >= 0.2; }));
    tap(*screen.fastForwardBtn);
    // The video is still paused from openScreen(), so only the jump can move the position: 0.5 + 1
    // gives 1.5, and the limit of 1.3 leaves room for frame rounding.
    EXPECT_TRUE(Player::waitFor([&] { return screenMpv().getDouble("time-pos") > 1.3; }));
    EXPECT_FALSE(screen.osdView->isHidden());
    EXPECT_EQ(screen.osdTimeLabel->text(), "Forward 1 s");
    EXPECT_TRUE(screen.controlPanelHiddenTimer);

    tap(*screen.playPauseBtn);
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); }));
    tap(*screen.playPauseBtn);
    EXPECT_TRUE(paused());

    // Scale: anything but filling goes to filling, filling goes back to the default.
    manager->aspectRatio = VideoAspectRatio::ratio_4_3;
    tap(*screen.scaleBtn);
    EXPECT_EQ(manager->aspectRatio, VideoAspectRatio::ratio_filling);
    tap(*screen.scaleBtn);
    EXPECT_EQ(manager->aspectRatio, VideoAspectRatio::ratio_default);

    tap(*screen.lockScreenBtn);
    EXPECT_TRUE(screen.isLocked);
    EXPECT_TRUE(screen.topStackView->isHidden());
    EXPECT_TRUE(screen.videoControlView->isHidden());
    screen.lockScreenBtn->sendActions(UIControlEvents::touchUpInside);
    EXPECT_FALSE(screen.isLocked);
    EXPECT_FALSE(screen.topStackView->isHidden());

    // Sets up the state a pinch would leave, in the engine and in the screen, and shows the
    // button. The one tap has to undo all three, or the next pinch would start from a scale that
    // no longer matches the picture.
    screenMpv().setDouble("video-scale-x", 1.5);
    screen.pinchScale = 1.5;
    screen.restoreScreenBtn->setHidden(false);
    tap(*screen.restoreScreenBtn);
    EXPECT_EQ(screenMpv().getDouble("video-scale-x"), 1.0);
    EXPECT_EQ(screen.pinchScale, 1.0);
    EXPECT_TRUE(screen.restoreScreenBtn->isHidden());

    // The controls hide once the auto-hide interval has passed without a press.
    host_.advance(5.5);
    EXPECT_TRUE(screen.controlView->isHidden());
}

TEST_F(ScreenTest, TheSettingsButtonPresentsThePanelAndThePlaylistStaysAPopover) {
    auto& screen = openScreen();
    tap(*screen.settingBtn);
    auto panel = std::dynamic_pointer_cast<VideoSettingsVC>(screen.presentedViewController());
    ASSERT_TRUE(panel);
    // The panel refers back to the screen through a weak pointer, so showing it does not keep the
    // player alive.
    EXPECT_EQ(panel->playerVC.lock(), screenVC_);
    EXPECT_EQ(panel->modalPresentationStyle, UIModalPresentationStyle::custom);
    panel->dismiss(false);
    // The dismissal gets time to finish, since a controller can present one other controller at a
    // time and the playlist comes next.
    host_.advance(0.5);

    host_.resize({390, 844}); // a narrow window: the popover stays a popover
    // The list button shows only for a list of more than one entry (the load hid it).
    screen.playerManager()->playableFileObjectList = {std::make_shared<FileObject>(std::nullopt, "a", "/a"),
                                                      std::make_shared<FileObject>(std::nullopt, "b", "/b")};
    // Replacing the list does not by itself show the button; this call works out its visibility
    // again from the new count of two.
    screen.updateNavigationControls(false);
    ASSERT_FALSE(screen.playlistBtn->isHidden());
    tap(*screen.playlistBtn);
    auto popover = screen.presentedViewController();
    ASSERT_TRUE(popover);
    // UIKit turns a popover into a full-screen sheet in a narrow window unless its delegate
    // refuses, so the type of the presentation controller is what tells the two apart.
    EXPECT_TRUE(std::dynamic_pointer_cast<UIPopoverPresentationController>(popover->presentationController()));
}
