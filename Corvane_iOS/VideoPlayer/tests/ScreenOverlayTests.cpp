// The classic screen's overlay, speed and menus on real libmpv and the manual clock: auto-hide,
// status bar, network icon and the cellular warning over a path double, the brightness and
// volume panel, messages, slider thickness, pinch zoom, the speed, subtitle and chapter menus,
// subtitle import into "Local_Subs", keyboard commands and the navigation controls, and
// screenshots of the overlay.

#include "Corvane_iOS/App/Foundation/tests/NetworkDetectorDouble.h"
#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/Settings/CustomizeSpeedAlert.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/Downloads/DataUsage.h"
#include "Corvane_iOS/Downloads/NetworkSpeedCalculator.h"
#include "Corvane_iOS/VideoPlayer/PlaybackSpeed.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleAlertVC.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/UIKit/UIInterfaceOrientation.h"
#include "Platform/UIKit/UITextField.h"
#include "tests/support/HttpFake.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/MediaPlayer/MPRemoteCommand.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "Platform/Network/NWPathMonitor.h"
#include "Platform/Network/NWPathSource.h"
#include "Platform/UIKit/UIAccessibility.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/Foundation/ClockText.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIScreen.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The iterator pair copies the stream byte by byte, and binary mode keeps line endings as stored,
// so a comparison with the written text is exact. A file that cannot be opened yields an empty
// string rather than an exception, so a missing copy shows up as a failed comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// Two clocks run side by side in these tests. Timers and animations of the interface move when
// host_.advance is called, while mpv works at its own pace, so its properties are polled with
// Player::waitFor after a change. Reading an mpv property straight after setting it may still give
// the old value.
class ScreenOverlayTest : public PanelTest {
protected:
    // The settings these tests write. They are cleared both before and after a test, so a value
    // stored by one test cannot decide the outcome of the next.
    static constexpr const char* keys[] = {"defaultAutoHideInterval", "playbackControlBG", "showCaptureButtons",
                                           "enableCellularSwitchoverAlert", "playbackSpeed",
                                           "enableRememberPlaybackSpeed", "DefaultJumpInterval"};
    // The base fixture is set up first, then the stored settings are cleared, so a test that sets
    // nothing runs on the defaults.
    void SetUp() override {
        PanelTest::SetUp();
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        // This has to follow the loop, because the key is in the list and would be cleared again.
        CXDefaults::set(false, "enableRememberPlaybackSpeed");
        // A still Wi-Fi link unless a test moves its counter.
        DataUsage::setCounterSource([this] {
            // The count is loaded anew at each call, so a test makes traffic simply by adding to
            // received_. The lambda holds the fixture's this pointer, which is why TearDown takes
            // the source away again.
            return std::vector<NetworkInterfaceCounters::Interface>{{"wlan0", received_.load(), 0}};
        });
    }
    // The order matters: what lies on top closes first, then the screen, then the player stops,
    // and the screen is released last. The null checks cover a test that ended before openScreen
    // had made a screen.
    void TearDown() override {
        UIAccessibility::setVoiceOverRunningForTesting(false);
        if (auto alert = CXAlert::shared()) alert->dismiss();
        if (screen_ && screen_->presentingViewController()) screen_->dismiss(false);
        // Gives the dismissals clock time to finish before the player is stopped.
        host_.advance(0.5);
        if (screen_) screen_->playerManager()->stop(false);
        // Queued work gets to run while the screen still exists; the reset comes after it.
        host_.drain();
        screen_.reset();
        // Window size and idiom belong to the host rather than to the screen, so they are put back
        // for the next test.
        host_.resize({1280, 800});
        host_.scene()->setIdiom(UIUserInterfaceIdiom::pad);
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        // The installed source captures this fixture, so it must be gone before the fixture is
        // destroyed.
        DataUsage::setCounterSource(nullptr);
        PanelTest::TearDown();
    }

    // The screen presented, playing the multi-track fixture, paused once it shows a frame.
    VideoPlayerVC& openScreen(std::optional<FileSourceProviderType> source = FileSourceProviderType::SMB) {
        // The interface file is registered before the storyboard is asked for the controller
        // defined in it.
        VideoPlayerVC::registerInterfaceFile();
        screen_ = std::dynamic_pointer_cast<VideoPlayerVC>(
            UIStoryboard::named("Player")->instantiateViewController("VideoPlayerVC"));
        // The screen stores the callback below, so the callback holds the detector weakly: it
        // neither keeps it alive nor reads it after its end. Once the detector is gone the answer
        // is offline.
        std::weak_ptr<NetworkInfoDetector> detector = network_.detector;
        screen_->networkStatus = [detector] {
            auto d = detector.lock();
            return d ? d->storedStatusType() : NetworkStatusType::offline;
        };
        screen_->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        presenter_->present(screen_, false);
        host_.advance(0.3);
        auto manager = screen_->playerManager();
        // The null output lets playback run without a sound device. With sub-auto off mpv does not
        // pick up subtitle files lying near the video, so the track counts come from the fixture's
        // own streams. Both are set before the load so that they hold when the file opens.
        manager->mpvManager->setString("ao", "null");
        manager->mpvManager->setString("sub-auto", "no");
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::multiAudioMkvWithSubsAndChapters()));
        // An empty source leaves the item without a type, the case the cancel test needs.
        item.fileSourceType = source;
        item.title = "Fixture";
        manager->load(item);
        // A position above zero proves that playback has really begun; pausing before that could
        // leave the player without a first frame.
        EXPECT_TRUE(Player::waitFor([&] { return mpvOf().getDouble("time-pos") > 0; }));
        mpvOf().setFlag("pause", true);
        EXPECT_TRUE(Player::waitFor([&] { return paused(); }));
        // The state that the screen's commands consult is set by hand here. With isVideoLoaded
        // false the space bar and the arrow for seeking do nothing, as the key command test shows.
        manager->isVideoLoaded = true;
        manager->currentPlayableMediaItem = item;
        // The first picture's layout update resets the zoom; let it pass before a test zooms.
        EXPECT_TRUE(Player::waitFor([&] { return !manager->pendingResetAspectRatio; }));
        host_.advance(0.5);
        return *screen_;
    }
    // Dereferences screen_ and its manager, so it may be called only after openScreen.
    MPVManager& mpvOf() { return *screen_->playerManager()->mpvManager; }
    bool paused() { return mpvOf().getFlag("pause"); }
    // The assertion sits in a helper, so a failure returns from play() and not from the test that
    // called it; the test goes on with its next line.
    void play() {
        mpvOf().setFlag("pause", false);
        ASSERT_TRUE(Player::waitFor([&] { return !paused(); }));
    }
    // Collects the titles of the checked entries in menu order. Comparing the whole list, not one
    // title, also catches a second entry that is checked by mistake.
    static std::vector<std::string> on(const UIMenu& menu) {
        std::vector<std::string> titles;
        for (const auto& action : menu.allActions())
            if (action->state == UIAction::State::on) titles.push_back(action->title);
        return titles;
    }

    // Declared before screen_, so it is destroyed after it, members being destroyed in reverse
    // order.
    NetworkDetectorDouble network_;
    std::shared_ptr<VideoPlayerVC> screen_;
    // Atomic, so a read on another thread while a test adds to it is no data race. The starting
    // value has no influence on a speed, which comes from the difference between two readings.
    std::atomic<uint64_t> received_{1000};
};

TEST_F(ScreenOverlayTest, ThePanelHidesOnItsTimerButNotForTheScreenReader) {
    auto& screen = openScreen();
    // Showing the panel starts its interval afresh. openScreen has already used 0.8 s of the
    // clock, so with the 4.5 s below an interval counted from the presentation would be over at
    // 5.3 s, and the first check would fail.
    screen.setControlPanelHidden(false);
    host_.advance(4.5);
    EXPECT_FALSE(screen.controlView->isHidden());
    // Now 5.5 s have passed since the panel was shown, just beyond the default interval of 5 s.
    host_.advance(1.0);
    EXPECT_TRUE(screen.controlView->isHidden()) << "5 s after it was last shown";
    EXPECT_TRUE(screen.isControlPanelHidden);
    EXPECT_TRUE(screen.topBGView->isHidden());

    screen.setControlPanelHidden(false);
    host_.drain();
    EXPECT_FALSE(screen.controlView->isHidden()) << "a tap brings it back";
    EXPECT_FALSE(screen.topBGView->isHidden());
    // The screen reader starts after the panel was shown, so the hide already due from that call
    // must be held back too. Six seconds go well past the interval.
    UIAccessibility::setVoiceOverRunningForTesting(true);
    host_.advance(6);
    EXPECT_FALSE(screen.controlView->isHidden()) << "the screen reader keeps the panel";

    // Without the background setting the gradients never show; locked, the capture column stays hidden.
    UIAccessibility::setVoiceOverRunningForTesting(false);
    CXDefaults::set(false, "playbackControlBG");
    // The panel is hidden first so that the next call really is a change from hidden to shown.
    screen.setControlPanelHidden(true);
    host_.drain();
    // Put into the hidden state by hand, so the check below tells whether showing the panel leaves
    // the gradient alone when its setting is off.
    screen.topBGView->setHidden(true);
    screen.isLocked = true;
    screen.setControlPanelHidden(false);
    host_.drain();
    EXPECT_TRUE(screen.topBGView->isHidden());
    EXPECT_TRUE(screen.rightStackView->isHidden());
    screen.isLocked = false;
}

TEST_F(ScreenOverlayTest, StatusBarNetworkIconAndStreamSpeed) {
    auto& screen = openScreen();
    // The double starts on Wi-Fi, so the icon is there before anything is pushed.
    EXPECT_EQ(screen.networkTypeImageView->image(), UIImage::named("ios_network_wifi"));
    // Guards the comparison above: if the picture were missing from the resources, two empty
    // images would compare equal.
    ASSERT_TRUE(UIImage::named("ios_network_wifi"));
    network_.push(NWInterface::InterfaceType::wiredEthernet);
    host_.drain();
    EXPECT_FALSE(screen.networkTypeImageView->image()) << "no icon for a wired network";
    // An empty interface type stands for having no connection, unlike the wired one, which is a
    // connection without an icon.
    network_.push(std::nullopt);
    host_.drain();
    EXPECT_EQ(screen.networkTypeImageView->image(), UIImage::named("ios_network_offline"));

    // The speed is the Wi-Fi link's bytes of the last second, read from the counters each tick.
    received_ += 1536 * 1024;
    // 1536 * 1024 bytes are 1,572,864, which is 1.5 * 1024 * 1024, hence "1.5 MB/s" when they
    // arrive within one second. The double reports offline by now, yet the speed is still shown,
    // since it is taken from the counters and not from the path.
    host_.advance(1.0);
    host_.drain();
    EXPECT_EQ(screen.topSpeedLabel->text(), "1.5 MB/s");
    EXPECT_EQ(screen.centerSpeedLabel->text(), "1.5 MB/s");

    // The clock is "HH:mm" and the battery shows a percentage; a machine without one shows no
    // battery (DesktopWindowTests has both cases over a fake power supply).
    host_.advance(1.1);
    const std::string clock = screen.systemTimeLabel->text();
    ASSERT_EQ(clock.size(), 5u);
    EXPECT_EQ(clock[2], ':');
    // A negative level means that no battery can be read; the two branches keep the test valid on
    // laptops and on machines without one.
    if (UIDevice::current().batteryLevel() >= 0) {
        EXPECT_NE(screen.batteryPercentageLabel->text().find('%'), std::string::npos);
        EXPECT_TRUE(screen.batteryImage->image()) << "an icon for every level";
    } else {
        EXPECT_EQ(screen.batteryPercentageLabel->text(), "");
        EXPECT_FALSE(screen.batteryImage->image());
    }
}

TEST_F(ScreenOverlayTest, SwitchingToCellularPausesAndWarnsAndWifiResumes) {
    auto& screen = openScreen(FileSourceProviderType::SMB);
    // Playback has to be running here, since openScreen leaves it paused and the pause below would
    // otherwise prove nothing.
    play();
    network_.push(NWInterface::InterfaceType::cellular);
    host_.advance(0.5);
    EXPECT_TRUE(paused());
    ASSERT_TRUE(screen.cellularAlert);
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("Alert.UseCellularData.Message"));
    EXPECT_EQ(screen.networkTypeImageView->image(), UIImage::named("ios_network_cellular"));
    network_.push(NWInterface::InterfaceType::wifi);
    // The same change of network closes the alert and resumes playback; no button is tapped.
    host_.advance(0.5);
    EXPECT_FALSE(screen.cellularAlert) << "the warning closes";
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); })) << "and playback resumes";

    // A Local file neither pauses nor warns; nor does anything with the setting off.
    screen.playerManager()->currentPlayableMediaItem->fileSourceType = FileSourceProviderType::Local;
    // The item's type was changed in place while it was playing, so the decision has to be made
    // from the current item at the moment the network changes.
    network_.push(NWInterface::InterfaceType::cellular);
    host_.advance(0.5);
    EXPECT_FALSE(paused());
    EXPECT_FALSE(screen.cellularAlert);
    // Back to Wi-Fi first, so that the next push is a switch to cellular again and not a repeat of
    // the same state.
    network_.push(NWInterface::InterfaceType::wifi);
    // WebDAV is a remote source, so the setting turned off on the next line is what keeps the
    // warning away here, not the type.
    screen.playerManager()->currentPlayableMediaItem->fileSourceType = FileSourceProviderType::WebDAV;
    CXDefaults::set(false, "enableCellularSwitchoverAlert");
    network_.push(NWInterface::InterfaceType::cellular);
    host_.advance(0.5);
    EXPECT_FALSE(paused());
    EXPECT_FALSE(screen.cellularAlert);
}

TEST_F(ScreenOverlayTest, TheCellularWarningsCancelStopsWithTheScreenOpen) {
    auto& screen = openScreen(std::nullopt);
    play();
    network_.push(NWInterface::InterfaceType::cellular);
    host_.advance(0.5);
    ASSERT_TRUE(screen.cellularAlert) << "an item without a source type is warned about";
    // The tap goes through the host to the alert's own button, so hit testing and the button's
    // action are covered along with the handler.
    ASSERT_TRUE(host_.tap(*CXAlert::shared()->cancelBtn));
    host_.advance(0.5);
    EXPECT_FALSE(screen.cellularAlert);
    // Stopping completes on the player's side, so the flag is polled instead of read once.
    EXPECT_TRUE(Player::waitFor([&] { return screen.playerManager()->isVideoStopped.load(); }));
    EXPECT_TRUE(screen.presentingViewController()) << "the screen stays open";
}

TEST_F(ScreenOverlayTest, BrightnessAndVolumePanelMessagesAndSliderThickness) {
    auto& screen = openScreen();
    // The first argument chooses brightness when true and volume when false; the second is the
    // level.
    screen.showSystemPanel(true, 1.4f);
    EXPECT_FALSE(screen.systemControlView->isHidden());
    EXPECT_FLOAT_EQ(screen.systemControlProgress->progress(), 1.0f) << "kept within 0...1";
    EXPECT_EQ(screen.systemControlTypeImgView->image(), UIImage::named("ios_player_brightness"));
    auto timer = screen.systemPanelHiddenTimer;
    host_.advance(0.6);
    // The 1.4 above was cut to 1.0, so this 1.0 equals the level already shown, although the kind
    // changes from brightness to volume. An equal level leaves the running timer in place.
    screen.showSystemPanel(false, 1.0f);
    EXPECT_EQ(screen.systemPanelHiddenTimer, timer) << "the same value twice restarts nothing";
    // A different level replaces the timer, and zero volume has an icon of its own.
    screen.showSystemPanel(false, 0);
    EXPECT_EQ(screen.systemControlTypeImgView->image(), UIImage::named("ios_player_volume_mute"));
    EXPECT_NE(screen.systemPanelHiddenTimer, timer);
    // Counted from the replaced timer: 1.5 s after the last change the panel is gone.
    host_.advance(1.5);
    EXPECT_TRUE(screen.systemControlView->isHidden());

    // The cast stores the interval as an integer. The message is built from this stored value, so
    // 30 gives "Forward 30 s".
    CXDefaults::set(int64_t(30), "DefaultJumpInterval");
    screen.showJumpOSD(true);
    EXPECT_FALSE(screen.osdView->isHidden());
    EXPECT_EQ(screen.osdTimeLabel->text(), "Forward 30 s");
    EXPECT_EQ(screen.osdImageView->image(), UIImage::named("ios_player_playback_speed"));
    host_.advance(1.0);
    EXPECT_TRUE(screen.osdView->isHidden());
    // A faded view has to get its opacity back once it is hidden, or the next message would be
    // shown but invisible.
    EXPECT_EQ(screen.osdView->alpha(), 1);
    // True means paused. This message is text alone, so the picture left from the jump message has
    // to be hidden.
    screen.showPlayPauseOSD(true);
    EXPECT_TRUE(screen.osdImageView->isHidden());
    EXPECT_EQ(screen.osdTimeLabel->text(), localized("OSD.Msg.Paused"));

    // The corner radius is half the height, which keeps the track's ends round: 8 gives 4 while
    // enlarged, and 6 gives 3 at rest.
    screen.updatePlaybackSliderHeight(true);
    EXPECT_EQ(screen.playbackSliderHeightConstraint->constant(), 8);
    EXPECT_EQ(screen.playbackSlider->trackRadius(), 4);
    screen.updateCastPlaybackSliderHeight(false);
    EXPECT_EQ(screen.castPlaybackSliderHeightConstraint->constant(), 6);
    EXPECT_EQ(screen.castPlaybackSlider->trackRadius(), 3);
}

TEST_F(ScreenOverlayTest, APinchZoomsSpringsBackAndOffersTheRestoreButton) {
    auto& screen = openScreen();
    auto pinch = screen.pinchGestureRecognizer();
    // The centre of the 1280 by 800 window that the tests run in.
    const CGPoint middle{640, 400};
    // A factor of 0.3 on the full size would give 0.3, which lies below the lower limit of 0.5.
    // The half second lets the spring back to the limit finish.
    pinch->pinch(middle, 0.3);
    host_.advance(0.5);
    EXPECT_DOUBLE_EQ(screen.pinchScale, 0.5) << "below the smallest zoom it springs back";
    EXPECT_DOUBLE_EQ(mpvOf().getDouble("video-scale-x"), 0.5);
    EXPECT_FALSE(screen.restoreScreenBtn->isHidden());
    // The factor multiplies the zoom kept from the last pinch: 0.5 * 2.0 = 1.0. At exactly 1.0
    // there is nothing to restore, so the button goes away.
    pinch->pinch(middle, 2.0);
    host_.advance(0.5);
    EXPECT_DOUBLE_EQ(screen.pinchScale, 1.0) << "a new pinch continues from the current zoom";
    EXPECT_DOUBLE_EQ(mpvOf().getDouble("video-scale-y"), 1.0);
    EXPECT_TRUE(screen.restoreScreenBtn->isHidden());
    // 1.0 * 3.0 would be 3.0, which comes back to the upper limit of 1.5.
    pinch->pinch(middle, 3.0);
    host_.advance(0.5);
    EXPECT_DOUBLE_EQ(screen.pinchScale, 1.5);

    screen.isLocked = true;
    // Unlocked, this pinch would give 1.5 * 0.5 = 0.75, a zoom within the limits, so an unchanged
    // 1.5 can only come from the lock.
    pinch->pinch(middle, 0.5);
    host_.advance(0.5);
    EXPECT_DOUBLE_EQ(screen.pinchScale, 1.5) << "ignored while locked";
    screen.isLocked = false;
}

TEST_F(ScreenOverlayTest, TheSpeedMenuMarksTheRateAndAppliesPresetsAndAnOwnSpeed) {
    auto& screen = openScreen();
    // Each row pairs a rate with the entries that must be checked. 1.3 lies between presets and
    // 3.0 above the largest, so both fall to the customize entry, while 1.004 is close enough to
    // count as 1.0x.
    struct Case {
        double speed;
        std::vector<std::string> on;
    } cases[] = {{1.0, {"1.0x"}},
                 {1.3, {localized("PlaybackSpeed.MenuItem.Customize")}},
                 {3.0, {localized("PlaybackSpeed.MenuItem.Customize")}},
                 {1.004, {"1.0x"}},
                 {0.25, {"0.25x"}}};
    for (const auto& c : cases) {
        mpvOf().setDouble("speed", c.speed);
        // The menu takes its check mark from the player's rate when it is built, so the new rate
        // must have arrived first.
        ASSERT_TRUE(Player::waitFor([&] { return std::abs(mpvOf().getDouble("speed") - c.speed) < 1e-9; }));
        auto menu = screen.speedMenu();
        EXPECT_EQ(on(*menu), c.on) << c.speed;
        // Nine entries: 2.0x comes first, and 0.25x at index 7 leaves one entry after it.
        ASSERT_EQ(menu->allActions().size(), 9u);
        EXPECT_EQ(menu->allActions().front()->title, "2.0x");
        EXPECT_EQ(menu->allActions()[7]->title, "0.25x");
    }
    EXPECT_EQ(playbackSpeed(1.75), PlaybackSpeed::speed_1_75X);
    // A rate without a preset gives an empty result, which the menu answers with the customize
    // entry.
    EXPECT_FALSE(playbackSpeed(1.3));

    // A menu is a snapshot of the state at the time it was built, so it is made again before it is
    // opened.
    screen.speedBtn->menu = screen.speedMenu();
    choose(*screen.speedBtn, "1.5x");
    EXPECT_TRUE(Player::waitFor([&] { return mpvOf().getDouble("speed") == 1.5; }));
    EXPECT_EQ(CXDefaults::doubleForKey("playbackSpeed", 0), 1.5) << "stored even with remembering off";

    // The customize item opens the alert over the window; what is typed there is confirmed.
    auto openAlert = [&]() -> std::shared_ptr<CustomizeSpeedAlert> {
        screen.speedBtn->menu = screen.speedMenu();
        choose(*screen.speedBtn, localized("PlaybackSpeed.MenuItem.Customize"));
        auto window = KitFoundation::mainWindow();
        if (!window) return nullptr;
        // The alert is a plain view added to the main window, not a presented controller, so it is
        // found by type among the window's subviews. Not finding it returns null, which the
        // callers assert on.
        for (auto& view : window->subviews())
            if (auto alert = std::dynamic_pointer_cast<CustomizeSpeedAlert>(view)) return alert;
        return nullptr;
    };
    // Typed values are brought into the range 0.1 to 8: 20 becomes 8.0 and 0.01 becomes 0.1.
    for (const auto& [typed, applied] : std::vector<std::pair<std::string, double>>{{"20", 8.0}, {"0.01", 0.1}}) {
        auto alert = openAlert();
        ASSERT_TRUE(alert) << typed;
        alert->speedTextField.lock()->setText(typed);
        alert->confirmAction();
        // The init capture copies applied into the lambda, because C++17 does not let a lambda
        // capture a structured binding by name.
        EXPECT_TRUE(Player::waitFor([&, applied = applied] { return std::abs(mpvOf().getDouble("speed") - applied) < 1e-9; }))
            << typed;
        host_.advance(0.5);
        EXPECT_FALSE(alert->superview()) << "confirm closes the alert";
    }
    auto alert = openAlert();
    ASSERT_TRUE(alert);
    alert->speedTextField.lock()->setText(std::string("fast"));
    alert->confirmAction();
    host_.drain();
    // 0.1 is the rate left by the last round of the loop above, so it shows that the bad text was
    // dropped rather than replaced by a default.
    EXPECT_NEAR(mpvOf().getDouble("speed"), 0.1, 1e-9) << "text that is no number changes nothing";
}

TEST_F(ScreenOverlayTest, SubtitleAndChapterMenusActOnThePlayer) {
    auto& screen = openScreen();
    // Builds the menu and sets it on the player's button and the cast button alike, so it is
    // called again whenever a fresh check mark is needed.
    screen.subtitleMenu();
    auto menu = screen.subtitleBtn->menu;
    ASSERT_TRUE(menu);
    EXPECT_EQ(screen.castSubtitleBtn->menu, menu);
    auto actions = menu->allActions();
    ASSERT_GE(actions.size(), 4u);
    EXPECT_EQ(actions[0]->title, localized("Subtitle.Menu.LoadSubtitle"));
    EXPECT_EQ(actions[1]->title, localized("Subtitle.Menu.SearchSubtitle"));
    EXPECT_EQ(actions[2]->title, localized("Subtitle.Menu.Disable"));
    const auto tracks = screen.playerManager()->subtitleTracks();
    ASSERT_FALSE(tracks.empty());
    // Three fixed entries come first, followed by one for each subtitle track.
    EXPECT_EQ(actions.size(), 3 + tracks.size());
    choose(*screen.subtitleBtn, localized("Subtitle.Menu.Disable"));
    // A track id of 0 stands for no subtitle; the tracks have their own ids, one of which is
    // checked below.
    EXPECT_TRUE(Player::waitFor([&] { return mpvOf().getInt("sid") == 0; }));
    // Rebuilt after the player has taken the change, because the check mark is set when the menu
    // is made.
    screen.subtitleMenu();
    EXPECT_EQ(on(*screen.subtitleBtn->menu), std::vector<std::string>{localized("Subtitle.Menu.Disable")});
    choose(*screen.subtitleBtn, tracks.front().displayTitle());
    EXPECT_TRUE(Player::waitFor([&] { return mpvOf().getInt("sid") == tracks.front().id; }));

    auto chapters = screen.chapterMenu();
    const auto list = screen.playerManager()->chapters();
    ASSERT_EQ(chapters->allActions().size(), list.size());
    ASSERT_GE(list.size(), 2u);
    // The start time is written without decimals, as the argument 0 asks.
    EXPECT_EQ(chapters->allActions()[1]->subtitle, list[1].time.stringRepresentation(0)) << "the start as a subtitle";
    chapters->allActions()[1]->perform();
    // The player is paused, so the position stays where the seek ended; half a second leaves room
    // for the nearest frame.
    EXPECT_TRUE(Player::waitFor([&] { return std::abs(mpvOf().getDouble("time-pos") - list[1].time.second) < 0.5; }));
}

TEST_F(ScreenOverlayTest, APickedSubtitleIsImportedOnceAndLoaded) {
    auto& screen = openScreen();
    auto folder = CXUtils::localSubtitlesFolder();
    ASSERT_TRUE(folder.ok());
    // Removed whole and then asked for again, so that the file count and the numbered names below
    // start from nothing.
    std::filesystem::remove_all(folder->path());
    folder = CXUtils::localSubtitlesFolder();
    const std::string body = "1\n00:00:00,000 --> 00:00:05,000\nImported line\n";
    const std::string first = MediaFixtures::textFile(body, "srt");
    const std::string name = URL::fileURLWithPath(first).lastPathComponent();
    UIDocumentPickerViewController picker({}, true);

    // Taken before the import, so that the one added track can be told from those inside the
    // video.
    const auto before = screen.playerManager()->subtitleTracks().size();
    screen.documentPickerDidPickDocumentsAtURLs(picker, {URL::fileURLWithPath(first)});
    const std::string stored = folder->appendingPathComponent(name).path();
    EXPECT_EQ(readFile(stored), body);
    EXPECT_TRUE(Player::waitFor([&] { return screen.playerManager()->subtitleTracks().size() == before + 1; }));
    // openScreen left the video paused, so running playback here is the work of the import.
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); })) << "playback resumes";

    // The same file again: the copy is reused, nothing new is written.
    screen.documentPickerDidPickDocumentsAtURLs(picker, {URL::fileURLWithPath(first)});
    // Counting the files in the folder shows both that no second copy was made and that no stray
    // file was left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder->path())) ++files;
    EXPECT_EQ(files, 1u);

    // Other contents under the same name: stored with (1), then (2).
    const std::string temp = std::filesystem::temp_directory_path() / ("lumora-subs-" + std::to_string(::getpid()));
    // The process id in the folder's name keeps test runs going on at the same time apart.
    std::filesystem::create_directories(temp);
    // The text differs in each round. The first finds the plain name taken by other contents and
    // moves on to (1); the second finds both the plain name and (1) taken by other contents and
    // ends at (2).
    for (const char* suffix : {"(1)", "(2)"}) {
        const std::string other = temp + "/" + name;
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the import reads it. Opening it again in the second round replaces the earlier contents.
        std::ofstream(other) << body << suffix;
        screen.documentPickerDidPickDocumentsAtURLs(picker, {URL::fileURLWithPath(other)});
        const std::string stem = name.substr(0, name.rfind('.'));
        EXPECT_TRUE(std::filesystem::exists(folder->appendingPathComponent(stem + suffix + ".srt").path())) << suffix;
    }
    // Capitals in the extension are a subtitle too; a video and an empty pick are ignored.
    const std::string upper = temp + "/LOUD.SRT";
    std::ofstream(upper) << body;
    // Its contents equal the first import, yet it is stored as a file of its own: a copy is reused
    // when the name matches too. The capitals are kept in the stored name.
    screen.documentPickerDidPickDocumentsAtURLs(picker, {URL::fileURLWithPath(upper)});
    EXPECT_TRUE(std::filesystem::exists(folder->appendingPathComponent("LOUD.SRT").path()));
    const std::string video = temp + "/clip.mkv";
    std::ofstream(video) << "x";
    screen.documentPickerDidPickDocumentsAtURLs(picker, {URL::fileURLWithPath(video)});
    // An empty list has no first element, so it must be turned away before one is read.
    screen.documentPickerDidPickDocumentsAtURLs(picker, {});
    EXPECT_FALSE(std::filesystem::exists(folder->appendingPathComponent("clip.mkv").path()));
    std::filesystem::remove_all(temp);
}

TEST_F(ScreenOverlayTest, TheSubtitleMenusLoadEntryOpensThePickerPaused) {
    auto& screen = openScreen();
    // Started first, because the entry's pause could not be seen on a video that is already
    // paused.
    play();
    screen.subtitleMenu();
    choose(*screen.subtitleBtn, localized("Subtitle.Menu.LoadSubtitle"));
    EXPECT_TRUE(paused());
    auto picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(screen.presentedViewController());
    ASSERT_TRUE(picker);
    // Picking as a copy leaves the chosen file in its place; the import then works on the copy.
    EXPECT_TRUE(picker->asCopy());
    EXPECT_TRUE(picker->shouldShowFileExtensions);
    EXPECT_FALSE(picker->allowsMultipleSelection);
    EXPECT_EQ(picker->directoryURL->path(), CXUtils::documentsDirectory().path());
    EXPECT_EQ(picker->contentTypes().size(), 12u) << "the classic engine's subtitle kinds";
    // Closes the picker, so that the screen has nothing presented over it when TearDown dismisses
    // it.
    picker->cancel();
    host_.advance(0.5);
}

TEST_F(ScreenOverlayTest, KeyCommandsFollowTheirConditions) {
    auto& screen = openScreen();
    // Key commands are looked up from the first responder, so the presses below would go nowhere
    // without this.
    ASSERT_TRUE(screen.isFirstResponder());
    EXPECT_EQ(screen.keyCommands().size(), 13u) << "with F, Shift+F, F11 and Escape for the window";
    // A known middle value, so a step of 0.05 up to 0.55 is not cut off at either end.
    screen.setSystemVolume(0.5f);
    host_.press(UIKey{UIKey::Code::up});
    EXPECT_NEAR(screen.systemVolume(), 0.55f, 1e-5);
    // The key also shows the level in the system panel, which must agree with the volume itself.
    EXPECT_FLOAT_EQ(screen.systemControlProgress->progress(), screen.systemVolume());
    const double brightness = UIScreen::main()->brightness();
    UIKey ctrlDown{UIKey::Code::down};
    ctrlDown.control = true;
    host_.press(ctrlDown);
    // One step is 0.05 here too. The lower bound of 0 matters when the brightness started below
    // one step.
    EXPECT_NEAR(UIScreen::main()->brightness(), std::max(0.0, brightness - 0.05), 1e-5);
    EXPECT_EQ(screen.systemControlTypeImgView->image(), UIImage::named("ios_player_brightness"));

    host_.press(UIKey{UIKey::Code::space});
    EXPECT_TRUE(Player::waitFor([&] { return !paused(); })) << "the space bar plays";
    host_.press(UIKey{UIKey::Code::space});
    EXPECT_TRUE(Player::waitFor([&] { return paused(); }));

    // With one item the previous and next buttons are hidden: Ctrl with an arrow does nothing.
    screen.updateNavigationControls(true);
    ASSERT_TRUE(screen.nextBtn->isHidden());
    UIKey ctrlRight{UIKey::Code::right};
    ctrlRight.control = true;
    host_.press(ctrlRight);
    host_.drain();
    // Moving to another item would start the indicator, so a still one shows that nothing was
    // loaded.
    EXPECT_FALSE(screen.loadingIndicator->isAnimating());

    // Before a video has loaded only the volume and brightness keys act.
    screen.playerManager()->isVideoLoaded = false;
    const double at = mpvOf().getDouble("time-pos");
    host_.press(UIKey{UIKey::Code::right});
    host_.press(UIKey{UIKey::Code::space});
    host_.drain();
    EXPECT_TRUE(paused());
    EXPECT_NEAR(mpvOf().getDouble("time-pos"), at, 0.5);
    host_.press(UIKey{UIKey::Code::down});
    // One step down from the 0.55 reached at the start gives 0.5 again.
    EXPECT_NEAR(screen.systemVolume(), 0.5f, 1e-5);
    screen.playerManager()->isVideoLoaded = true;
}

TEST_F(ScreenOverlayTest, NavigationControlsFollowTheListsAndTheOrientation) {
    auto& screen = openScreen();
    auto manager = screen.playerManager();
    // The argument says whether the layout is landscape; the portrait checks further down pass
    // false.
    screen.updateNavigationControls(true);
    auto& remote = MPRemoteCommandCenter::shared();
    EXPECT_FALSE(remote.nextTrackCommand->isEnabled()) << "one item: no remote next";
    EXPECT_TRUE(screen.previousBtn->isHidden());
    EXPECT_TRUE(screen.playlistBtn->isHidden());
    // On the cast panel the button keeps its place and is disabled, while on the player it is
    // hidden.
    EXPECT_FALSE(screen.castPlaylistBtn->isEnabled());
    EXPECT_FALSE(screen.chapterBtn->isHidden()) << "the fixture has chapters";
    EXPECT_TRUE(screen.versionBtn->isHidden());
    EXPECT_TRUE(screen.playPauseBtn->isEnabled());

    // The list is set directly on the manager and nothing is loaded from it; two entries are
    // enough to make next and previous available.
    manager->playableFileObjectList = {std::make_shared<FileObject>(std::nullopt, "a", "/a"),
                                       std::make_shared<FileObject>(std::nullopt, "b", "/b")};
    screen.updateNavigationControls(true);
    EXPECT_TRUE(remote.nextTrackCommand->isEnabled());
    EXPECT_TRUE(remote.previousTrackCommand->isEnabled());
    EXPECT_FALSE(screen.nextBtn->isHidden());
    EXPECT_FALSE(screen.playlistBtn->isHidden());
    EXPECT_TRUE(screen.castPlaylistBtn->isEnabled());

    // Portrait on a phone hides the track buttons; on a pad they stay.
    host_.scene()->setIdiom(UIUserInterfaceIdiom::phone);
    screen.updateNavigationControls(false);
    for (auto* button : {screen.chapterBtn.get(), screen.versionBtn.get(), screen.subtitleBtn.get(), screen.scaleBtn.get()})
        EXPECT_TRUE(button->isHidden()) << button->accessibilityIdentifier;
    EXPECT_TRUE(screen.systemStatusView->isHidden());
    // The same portrait layout on the other idiom, so the difference in the checks comes from the
    // device kind alone.
    host_.scene()->setIdiom(UIUserInterfaceIdiom::pad);
    screen.updateNavigationControls(false);
    EXPECT_FALSE(screen.subtitleBtn->isHidden());
    EXPECT_FALSE(screen.chapterBtn->isHidden());
    EXPECT_TRUE(screen.systemTimeLabel->isHidden()) << "a pad in portrait hides the clock";
    // The remote command centre is shared by the whole process. Emptying the list and refreshing
    // turns the track commands off again instead of leaving them on for later tests.
    manager->playableFileObjectList.clear();
    screen.updateNavigationControls(true);
}

TEST_F(ScreenOverlayTest, VersionMenusTitleAndChooseTheirSources) {
    auto& screen = openScreen();
    auto manager = screen.playerManager();
    CloudDriveMediaSource uhd("a", URL::string("https://drive.example/4k"), "4K", 3840, 2160, CloudDriveStatus::finished,
                              CloudDriveMediaSourceDrive::aliyun, std::nullopt, false);
    CloudDriveMediaSource hd("b", URL::string("https://drive.example/hd"), "1080P", 1920, 1080,
                             CloudDriveStatus::finished, CloudDriveMediaSourceDrive::aliyun, std::nullopt, false);
    CloudDriveMediaSource bare("c", URL::string("https://drive.example/x"), "Raw", std::nullopt, std::nullopt,
                               CloudDriveStatus::finished, CloudDriveMediaSourceDrive::aliyun, std::nullopt, false);
    // Three cases for the title: a name with a height to add, a name that already is its height,
    // and a name without a known size.
    manager->cloudMediaSourceList = {uhd, hd, bare};
    manager->selectedCloudMediaSource = hd;
    screen.updateVersionMenu();
    ASSERT_TRUE(screen.versionBtn->menu);
    std::vector<std::string> titles;
    for (const auto& action : screen.versionBtn->menu->allActions()) titles.push_back(action->title);
    // "4K" with height 2160 becomes "4K 2160P", "1080P" is not doubled by its own height of 1080,
    // and "Raw" without a height keeps the separating space at its end.
    EXPECT_EQ(titles, (std::vector<std::string>{"4K 2160P", "1080P", "Raw "}));
    EXPECT_EQ(on(*screen.versionBtn->menu), std::vector<std::string>{"1080P"});
    EXPECT_EQ(screen.castVersionBtn->menu, screen.versionBtn->menu);
    // Entry 1 is the version already selected. A reload would clear isVideoLoaded, so the flag
    // staying true shows that the choice did nothing.
    screen.versionBtn->menu->allActions()[1]->perform();
    host_.drain();
    EXPECT_TRUE(manager->isVideoLoaded) << "the chosen version again: no reload";

    // Emptied before the second half, so that the menu is built from the media server's list.
    manager->cloudMediaSourceList.clear();
    MediaServerMediaSource first, unnamed;
    first.id = "1";
    first.name = "Director's Cut";
    unnamed.id = "2";
    manager->mediaServerMediaSourceList = {first, unnamed};
    manager->selectedMediaServerMediaSource = unnamed;
    screen.updateVersionMenu();
    titles.clear();
    for (const auto& action : screen.versionBtn->menu->allActions()) titles.push_back(action->title);
    // A source without a name still needs an entry that can be chosen, and is listed as "udn".
    EXPECT_EQ(titles, (std::vector<std::string>{"Director's Cut", "udn"}));
    EXPECT_EQ(on(*screen.versionBtn->menu), std::vector<std::string>{"udn"});
    manager->mediaServerMediaSourceList.clear();
    manager->selectedMediaServerMediaSource.reset();
    manager->selectedCloudMediaSource.reset();
}

TEST_F(ScreenOverlayTest, ScreenshotsOfTheOverlay) {
    auto& screen = openScreen();
    screen.videoTitleLabel->setText("Fixture");
    screen.updateNavigationControls(true);
    screen.setControlPanelHidden(false);
    host_.advance(0.5);
    // An empty result means the picture was saved; otherwise it carries the error, which the
    // assertion prints.
    ASSERT_EQ(host_.saveSnapshot(screenshotPath("classic-overlay-landscape")), std::nullopt);

    screen.speedBtn->menu = screen.speedMenu();
    tap(*screen.speedBtn);
    ASSERT_TRUE(UIMenuView::current());
    ASSERT_EQ(host_.saveSnapshot(screenshotPath("classic-overlay-speed-menu")), std::nullopt);
    // The open menu has to go before the next button is tapped, since it lies over the screen.
    UIMenuView::current()->dismiss();
    host_.drain();

    screen.subtitleMenu();
    tap(*screen.subtitleBtn);
    ASSERT_TRUE(UIMenuView::current());
    ASSERT_EQ(host_.saveSnapshot(screenshotPath("classic-overlay-subtitle-menu")), std::nullopt);
    UIMenuView::current()->dismiss();
    host_.drain();

    // Tapped rather than set through isLocked, so that the button's own handling hides the bars.
    tap(*screen.lockScreenBtn);
    EXPECT_TRUE(screen.isLocked);
    EXPECT_TRUE(screen.topStackView->isHidden());
    EXPECT_FALSE(screen.leftStackView->isHidden()) << "the lock stays to unlock";
    ASSERT_EQ(host_.saveSnapshot(screenshotPath("classic-overlay-locked")), std::nullopt);
    // Unlocks again with the same button, which is why it must stay visible while locked.
    tap(*screen.lockScreenBtn);
}

TEST_F(ScreenOverlayTest, TheScreensSearchEntryPausesAndOpensTheOnlineSearchOverTheScreen) {
    HttpFake service;  // no route: opening must send nothing
    SettingsScope settings;
    // The search service's address points at the local double, so a request sent by mistake would
    // be recorded there. The landscape setting is removed so that the test starts without a stored
    // value.
    settings.set("subtitles.openSubtitlesBaseURL", service.baseURL()).remove("enableDefaultLandscapeDisplay");
    auto& screen = openScreen();
    mpvOf().setFlag("pause", false);
    ASSERT_TRUE(Player::waitFor([&] { return !mpvOf().getFlag("pause"); }));
    screen.subtitleMenu();
    choose(*screen.subtitleBtn, localized("Subtitle.Menu.SearchSubtitle"));
    auto search = OnlineSubtitleAlertVC::shown();
    ASSERT_TRUE(search);
    EXPECT_TRUE(Player::waitFor([&] { return mpvOf().getFlag("pause"); }));
    // The alert refers back to the screen weakly, so it does not keep the player alive.
    EXPECT_EQ(search->playerVC.lock().get(), &screen);
    // The field starts with the item's own search name; a missing text counts as empty.
    EXPECT_EQ(search->searchTextField->text().value_or(""),
              screen.playerManager()->currentPlayableMediaItem->subtitleSearchName);
    // Opening the alert fills in the query but does not send it.
    EXPECT_TRUE(service.requests().empty());

    // Orientations follow the screen's forced one, else the landscape setting.
    screen.manuallyChangeToLandscape = true;
    EXPECT_EQ(search->supportedInterfaceOrientations(), UIInterfaceOrientationMask::landscape);
    screen.manuallyChangeToLandscape = false;
    screen.manuallyChangeToPortrait = true;
    EXPECT_EQ(search->supportedInterfaceOrientations(), UIInterfaceOrientationMask::all);
    screen.manuallyChangeToPortrait = false;
    CXDefaults::set(false, "enableDefaultLandscapeDisplay");
    EXPECT_EQ(search->supportedInterfaceOrientations(), UIInterfaceOrientationMask::all);

    ASSERT_TRUE(host_.tap(*search->closeBtn));
    host_.advance(0.5);
    EXPECT_FALSE(OnlineSubtitleAlertVC::shown());
    // Counterpart of the pause on opening: closing the search without a choice continues the
    // video.
    EXPECT_TRUE(Player::waitFor([&] { return !mpvOf().getFlag("pause"); })) << "closing resumes";
}

namespace {

// The top bar's title takes the room up to the first control on the right, on one line: a long
// one is cut with an ellipsis where that room ends, not after a fixed width.
TEST_F(ScreenOverlayTest, TheTitleRunsOnOneLineUpToTheRightHandControls) {
    auto& screen = openScreen();
    std::string title;
    // Twelve times 25 characters make a title of 300, far more than the bar can hold.
    for (int i = 0; i < 12; ++i)
        title += "A Rather Long Film Title ";
    screen.videoTitleLabel->setText(title);
    screen.setControlPanelHidden(false);
    host_.advance(0.5);
    // Frames are read directly below, so the layout has to be brought up to date first.
    screen.view()->layoutIfNeeded();
    auto* bar = screen.videoTitleLabel->superview();
    ASSERT_TRUE(bar);
    const CGRect label = screen.videoTitleLabel->frame();
    // Starts at the screen's right edge, which stays the limit if no control is visible.
    double firstRight = screen.view()->bounds().width();
    // Finds the leftmost visible control. Controls with another superview are left out, because
    // their frames are in other coordinates and cannot be compared with the title's.
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{
             screen.pipBtn, screen.mirrorCastBtn, screen.settingBtn, screen.topSpeedLabel,
             screen.networkTypeImageView, screen.systemStatusView})
        if (v && !v->isHidden() && v->superview() == bar)
            firstRight = std::min(firstRight, v->frame().minX());
    EXPECT_LE(label.maxX(), firstRight) << "the title runs under a control";
    // Together with the check above this leaves a band of 8 points: with the first control at 900
    // the title must end between 892 and 900.
    EXPECT_GE(label.maxX(), firstRight - 8) << "the title stops short of the room it has";
    EXPECT_GT(label.width(), 400) << "at " << screen.view()->bounds().width() << " points wide";
    EXPECT_EQ(screen.videoTitleLabel->numberOfLines(), 1);
    EXPECT_EQ(screen.videoTitleLabel->lineBreakMode, NSLineBreakMode::byTruncatingTail);
}

} // namespace

namespace {

// The status clock in the system's format for times, the core player's too: a 12-hour clock
// where the locale set for times has one.
TEST_F(ScreenOverlayTest, TheStatusClockIsInTheSystemsFormatForTimes) {
    auto& screen = openScreen();
    const char* before = std::getenv("LC_TIME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned. Afterwards
    // that pointer is only tested for null, to tell an unset variable from an empty one.
    const std::string kept = before ? before : "";
    setenv("LC_TIME", "en_US.UTF-8", 1);
    // The expected text is taken before and after the update, because the minute may turn in
    // between. If the label reads 10:00 and the first text 9:59, the second one still matches.
    const std::string earlier = clockText(Date::now());
    screen.updateSystemStatus();
    const std::string shown = screen.systemTimeLabel->text();
    const std::string later = clockText(Date::now());
    // Restores the variable, or removes it if it was not set, since the environment is shared by
    // the whole process.
    before ? setenv("LC_TIME", kept.c_str(), 1) : unsetenv("LC_TIME");
    EXPECT_TRUE(shown == earlier || shown == later) << shown << " against " << earlier;
    // AM and PM both contain an M, so the check holds at either half of the day.
    EXPECT_NE(shown.find('M'), std::string::npos) << "no AM or PM in " << shown;
}

} // namespace
