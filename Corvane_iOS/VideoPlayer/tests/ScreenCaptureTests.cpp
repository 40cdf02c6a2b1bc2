// The classic screen's capture buttons over a real controller and engine, on the manual clock:
// the screenshot's flash and thumbnail, the GIF box with its seconds counter, the saved GIF
// playing in the box, the preview a tap opens, failures that follow a saved GIF, and the
// picture-in-picture answers (called directly: this platform never starts it).

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Playback/PlayerPip.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/AVFoundation/AVPictureInPictureController.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Photos/PHPhotoLibrary.h"
#include "Platform/QuickLook/QLPreviewController.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

#include <filesystem>
#include <limits>

namespace {

namespace fs = std::filesystem;

// Drives the classic player screen end to end: the fixture presents a real controller on a real
// engine, and the tests tap its buttons and read its state back. Two sources of progress are kept
// apart. Timers and animations move only when a test advances the host's manual clock, while
// engine replies and queued work are reached by polling in waitFor. Every test therefore calls
// openScreen first, since the other helpers dereference the screen it stores. Defaults, the photo
// library folder and the shared picture-in-picture object outlive a single test, so setup and the
// tests reset what they depend on.
class ScreenCaptureTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        std::error_code ec;
        // An empty library lets a test count albums exactly: one album afterwards means the
        // capture itself created it. The error code overload keeps a missing folder from throwing.
        fs::remove_all(PHPhotoLibrary::rootPath(), ec);
        // Clearing comes first because the loop also covers GifRES, which gets its fixed value on
        // the next line. With the auto-hide default gone, the tests that read it get their own
        // fallback of 5 seconds.
        for (const char* key : {"GifFPS", "GifRES", "defaultAutoHideInterval"}) CXDefaults::set(std::nullopt, key);
        CXDefaults::set(int64_t(144), "GifRES");
    }
    void TearDown() override {
        // The screen is null when a test ends before openScreen has stored one. Otherwise a
        // preview still on top goes first, then playback stops, then the screen is dismissed, and
        // the clock moves on so those steps can finish before the last reference held here is
        // dropped.
        if (screen_) {
            if (screen_->presentedViewController()) screen_->presentedViewController()->dismiss(false);
            screen_->playerManager()->stop(false);
            screen_->dismiss(false);
            host_.advance(0.5);
        }
        screen_.reset();
        for (const char* key : {"GifFPS", "GifRES"}) CXDefaults::set(std::nullopt, key);
        PanelTest::TearDown();
    }

    // A long file: a GIF stops by itself after the time left in it.
    VideoPlayerVC& openScreen() {
        // Builds the screen from its storyboard, presents it, loads the long fixture and returns
        // with the video paused. Tests rely on that paused start: a later unpaused state must come
        // from the action under test.
        VideoPlayerVC::registerInterfaceFile();
        screen_ = std::dynamic_pointer_cast<VideoPlayerVC>(
            UIStoryboard::named("Player")->instantiateViewController("VideoPlayerVC"));
        screen_->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        presenter_->present(screen_, false);
        host_.advance(0.3);
        auto manager = screen_->playerManager();
        // The null audio output means no sound device is needed, and automatic subtitle loading is
        // off so that files lying beside the fixture cannot change what is shown.
        manager->mpvManager->setString("ao", "null");
        manager->mpvManager->setString("sub-auto", "no");
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::longH264Mkv()));
        item.title = "Fixture";
        manager->load(item);
        // A position above zero shows that playback has really begun before the pause is
        // requested. These are EXPECT checks because gtest's ASSERT macros cannot be used in a
        // function that returns a value, so a timeout here is recorded but the test continues.
        EXPECT_TRUE(Player::waitFor([&] { return mpvOf().getDouble("time-pos") > 0; }));
        mpvOf().setFlag("pause", true);
        EXPECT_TRUE(Player::waitFor([&] { return mpvOf().getFlag("pause"); }));
        // The loaded flag and the current item are set by hand, so the screen's state does not
        // depend on when the load is reported.
        manager->isVideoLoaded = true;
        manager->currentPlayableMediaItem = item;
        host_.advance(0.5);
        return *screen_;
    }
    MPVManager& mpvOf() { return *screen_->playerManager()->mpvManager; }
    // A missing label and a blank one both give an empty string, so an empty caption does not
    // prove that the label exists.
    std::string caption() { return screen_->captureDescLabel ? screen_->captureDescLabel->text() : ""; }
    // Pumps the engine's replies and the album queue; the manual clock stays.
    bool waitFor(const std::function<bool()>& condition) {
        return Player::waitFor([&] {
            // Draining before each check lets the condition see work queued by engine replies
            // since the last poll. A condition that depends on a timer also needs host_.advance.
            host_.drain();
            return condition();
        });
    }

    std::shared_ptr<VideoPlayerVC> screen_;
};

TEST_F(ScreenCaptureTest, AScreenshotFlashesShrinksIntoAThumbnailAndATapOpensItPaused) {
    auto& screen = openScreen();
    ASSERT_TRUE(host_.tap(*screen.captureImgBtn));
    // Waiting leaves the manual clock alone, so the box is caught in its first state, still white
    // and without a caption. The 0.35 second step below then carries it past the flash and the
    // shrink.
    ASSERT_TRUE(waitFor([&] { return screen.captureView != nullptr; }));
    EXPECT_EQ(screen.captureView->backgroundColor(), std::optional<UIColor>(UIColor::white())) << "a white flash first";
    EXPECT_EQ(caption(), "");
    host_.advance(0.35);
    EXPECT_EQ(screen.captureView->backgroundColor(), std::optional<UIColor>(UIColor::black()));
    const CGRect box = screen.captureView->frame();
    EXPECT_EQ(box.size, (CGSize{160, 90}));
    EXPECT_DOUBLE_EQ(box.maxX(), screen.view()->safeAreaFrame().maxX() - 60);
    EXPECT_DOUBLE_EQ(box.midY(), screen.view()->bounds().midY());
    EXPECT_EQ(caption(), localized("Player.UI.Screenshots.SavedTo"));
    ASSERT_TRUE(screen.captureImageView && screen.captureImageView->image());
    ASSERT_TRUE(screen.captureURL);
    EXPECT_EQ(fs::path(*screen.captureURL).parent_path(), fs::path(CXUtils::documentsDirectory().path() + "/Capture"));
    EXPECT_EQ(fs::path(*screen.captureURL).extension(), ".jpg");
    EXPECT_EQ(PHAssetCollection::fetchAlbums("Lumora").size(), 1u) << "the album was made for it";
    host_.saveSnapshot(screenshotPath("capture-screenshot"));

    // Playback has to run again first. The video was paused by openScreen, so without this the
    // later pause check would pass even if the tap did nothing.
    mpvOf().setFlag("pause", false);
    ASSERT_TRUE(waitFor([&] { return !mpvOf().getFlag("pause"); }));
    ASSERT_TRUE(host_.tap(*screen.captureImageView));
    host_.advance(0.5);
    EXPECT_TRUE(mpvOf().getFlag("pause"));
    auto preview = std::dynamic_pointer_cast<QLPreviewController>(screen.presentedViewController());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->currentItem());
    EXPECT_EQ(preview->currentItem()->path(), *screen.captureURL);
    EXPECT_TRUE(preview->imageView()->image());
}

TEST_F(ScreenCaptureTest, AGifCountsSecondsThenPlaysInTheBoxAndALaterFailureChangesNothing) {
    auto& screen = openScreen();
    ASSERT_TRUE(host_.tap(*screen.generateGifBtn));
    EXPECT_TRUE(screen.isMakingGif);
    EXPECT_DOUBLE_EQ(screen.generateGifBtn->alpha(), 0.6);
    // The video was paused when the screen opened, so an unpaused engine here shows that the tap
    // itself resumed it.
    EXPECT_FALSE(mpvOf().getFlag("pause")) << "frames need moving video";
    ASSERT_TRUE(waitFor([&] { return screen.captureView != nullptr; }));
    EXPECT_EQ(screen.captureView->frame().size, (CGSize{160, 90}));
    // The stack view's frame is in its superview's coordinates. Converting it to the screen's view
    // makes it comparable with the capture box, whose right edge sits 10 points left of the
    // buttons.
    const CGRect buttons = screen.rightStackView->superview()->convert(screen.rightStackView->frame(), screen.view().get());
    EXPECT_DOUBLE_EQ(screen.captureView->frame().maxX(), buttons.minX() - 10);
    const std::string unit = localized("Player.UI.Subtitle.DelaySecond");
    EXPECT_EQ(caption(), localized("Player.UI.Gifs.Recording") + "1" + unit) << "the count shows at once";
    // Polling for the first frame does not move the clock, so the counter is still at 1 here.
    // Advancing exactly one second afterwards takes it to 2.
    ASSERT_TRUE(waitFor([&] { return screen.captureImageView->image() != nullptr; })) << "the first frame";
    host_.advance(1.0);
    EXPECT_EQ(caption(), localized("Player.UI.Gifs.Recording") + "2" + unit);
    host_.saveSnapshot(screenshotPath("capture-gif-recording"));

    // A tap while recording opens nothing; a screenshot press is ignored and the controls stay.
    ASSERT_TRUE(host_.tap(*screen.captureImageView));
    // Draining first gives a wrongly queued preview the chance to appear before its absence is
    // checked.
    host_.drain();
    EXPECT_FALSE(screen.presentedViewController());
    ASSERT_TRUE(host_.tap(*screen.captureImgBtn));
    // With the default cleared this is 5 + 1 = 6 seconds, longer than the auto-hide interval, so
    // visible controls mean that recording holds them open.
    host_.advance(CXDefaults::integer("defaultAutoHideInterval", 5) + 1.0);
    EXPECT_FALSE(screen.controlView->isHidden());

    // The same button ends the recording. The saved caption arrives through the engine and the
    // album queue, hence the wait.
    ASSERT_TRUE(host_.tap(*screen.generateGifBtn));
    ASSERT_TRUE(waitFor([&] { return caption() == localized("Player.UI.Gifs.SavedTo"); }));
    EXPECT_FALSE(screen.isMakingGif);
    EXPECT_DOUBLE_EQ(screen.generateGifBtn->alpha(), 1.0);
    ASSERT_TRUE(screen.captureURL);
    EXPECT_EQ(fs::path(*screen.captureURL).extension(), ".gif");
    EXPECT_GE(screen.captureImageView->animationFrameCount(), 1u);
    host_.saveSnapshot(screenshotPath("capture-gif-saved"));

    // A failure reported after the saved GIF leaves the saved GIF as it is.
    screen.captureDidFail(CaptureType::gif);
    host_.drain();
    EXPECT_EQ(caption(), localized("Player.UI.Gifs.SavedTo"));
    ASSERT_TRUE(host_.tap(*screen.captureImageView));
    host_.advance(0.5);
    auto preview = std::dynamic_pointer_cast<QLPreviewController>(screen.presentedViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->currentItem()->path(), *screen.captureURL);
}

TEST_F(ScreenCaptureTest, AFailedGifFreesTheButtonAndLetsTheControlsHide) {
    auto& screen = openScreen();
    // Puts the screen by hand into the state a GIF tap leaves, flag set and button dimmed, so the
    // failure can be reported without a real recording. No GIF has been saved at this point, which
    // is why the failed caption appears here.
    screen.isMakingGif = true;
    screen.generateGifBtn->setAlpha(0.6);
    screen.gifRecordingDidStart();
    host_.drain();
    screen.captureDidFail(CaptureType::gif);
    host_.drain();
    EXPECT_FALSE(screen.isMakingGif);
    EXPECT_DOUBLE_EQ(screen.generateGifBtn->alpha(), 1.0);
    EXPECT_EQ(caption(), localized("Player.UI.Gifs.Failed"));
    EXPECT_FALSE(screen.captureURL) << "nothing to open";
    // The controls are shown again before a second failure is reported. Then 5 + 0.5 = 5.5 seconds
    // pass, just over the interval, and the controls must be gone.
    screen.setControlPanelHidden(false);
    screen.captureDidFail(CaptureType::gif);
    host_.drain();
    host_.advance(CXDefaults::integer("defaultAutoHideInterval", 5) + 0.5);
    EXPECT_TRUE(screen.controlView->isHidden()) << "the auto-hide runs again";
}

TEST_F(ScreenCaptureTest, WithoutAnAlbumNothingIsCapturedAndTheGifButtonIsFreedAgain) {
    auto& screen = openScreen();
    // The photo library's folder is a file: the album cannot be made.
    FileManager::defaultManager().writeAtomically(PHPhotoLibrary::rootPath(), Data(std::string_view("in the way")));
    ASSERT_TRUE(host_.tap(*screen.captureImgBtn));
    ASSERT_TRUE(host_.tap(*screen.generateGifBtn));
    ASSERT_TRUE(waitFor([&] { return !screen.isMakingGif; }));
    EXPECT_DOUBLE_EQ(screen.generateGifBtn->alpha(), 1.0);
    // A late flash or box would have a full second to appear before the checks that nothing was
    // captured.
    host_.advance(1);
    EXPECT_FALSE(screen.captureView);
    EXPECT_EQ(screen.playerManager()->capture->captureType, CaptureType::none);
    EXPECT_FALSE(fs::exists(CXUtils::documentsDirectory().path() + "/Capture/.shot-1"));
    // Removes the blocking file. If an ASSERT ends the test earlier, the next setup clears the
    // same path.
    fs::remove(PHPhotoLibrary::rootPath());
}

TEST_F(ScreenCaptureTest, PictureInPictureAnswersWithoutAController) {
    auto& screen = openScreen();
    // The controller only serves as the argument the delegate methods require; the test calls
    // those methods itself.
    auto controller = AVPictureInPictureController::make({PlayerPip::shared().bufferDisplayLayer, {}});
    EXPECT_TRUE(screen.pipBtn->isHidden()) << "no button for what this machine cannot do";
    EXPECT_FALSE(PlayerPip::shared().isPictureInPictureActive());

    // The fraction is dropped before scaling: 5400.7 becomes 5400, and 5400 * 24 = 129600. Scaling
    // first would give 129616.
    screen.playerManager()->currentDuration = 5400.7;
    PlayerPip::shared().currentTimescale = 24;
    auto range = screen.timeRangeForPlayback(*controller);
    EXPECT_EQ(range.duration, CMTime::make(129600, 24));
    EXPECT_EQ(range.start, CMTime::make(0, 24));
    screen.playerManager()->currentDuration = std::numeric_limits<double>::infinity();
    EXPECT_EQ(screen.timeRangeForPlayback(*controller).duration.value, 0) << "a live stream has no range";

    // The request goes through the engine, so the paused answer changes only after a reply, and
    // both directions have to be polled.
    screen.setPlaying(*controller, true);
    ASSERT_TRUE(waitFor([&] { return !screen.isPlaybackPaused(*controller); }));
    screen.setPlaying(*controller, false);
    ASSERT_TRUE(waitFor([&] { return screen.isPlaybackPaused(*controller); }));

    bool skipped = false;
    const double before = mpvOf().getDouble("time-pos");
    screen.skipByInterval(*controller, CMTime::make(-1, 1), [&] { skipped = true; });
    // Checked with no drain or wait in between, so the completion must run before skipByInterval
    // returns.
    EXPECT_TRUE(skipped);
    // A step of one second back must lower the position by more than half a second. If playback
    // stood below one second there is no room for the full step, and the wait passes at once.
    ASSERT_TRUE(waitFor([&] { return mpvOf().getDouble("time-pos") < before - 0.5 || before < 1; }));

    // Stopping in the background tells the app and pauses; the render view is shown again.
    int notices = 0;
    // The handler captures a local counter by reference, so the observer is removed before the
    // test returns.
    auto observer = NotificationCenter::defaultCenter()->addObserver(
        PlayerPip::pipStopInBackgroundNotification, nullptr, nullptr, [&](const Notification&) { ++notices; });
    screen.videoRenderView->setHidden(true);
    PlayerPip::shared().pendingRestoreAspectRatio = VideoAspectRatio::ratio_4_3;
    // The background state and the pending ratio live in shared objects, so both are put back
    // right after the call. The view was hidden beforehand so that finding it visible proves the
    // callback showed it.
    UIApplication::shared().applicationState = UIApplicationState::background;
    screen.pictureInPictureControllerWillStopPictureInPicture(*controller);
    UIApplication::shared().applicationState = UIApplicationState::active;
    PlayerPip::shared().pendingRestoreAspectRatio.reset();
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(screen.videoRenderView->isHidden());
    EXPECT_EQ(screen.playerManager()->aspectRatio, VideoAspectRatio::ratio_4_3);
    NotificationCenter::defaultCenter()->removeObserver(observer);
}

} // namespace
