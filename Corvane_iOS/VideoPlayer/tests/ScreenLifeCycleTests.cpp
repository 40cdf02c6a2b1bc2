// The classic player screen from its interface-file builder to its deallocation: binding its
// controller, pausing and resuming downloads, the app-wide flags, the orientation and
// status-bar rules, the playlist choice that loads nothing, and the screen going away whole.

#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadDataTaskOperation.h"
#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/Downloads/NetworkSpeedCalculator.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/Playback/PlayerScreenFlags.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "Platform/UIKit/UILabel.h"

#include <filesystem>
#include <fstream>

namespace {

// Registers the interface file before asking for the storyboard, which is looked up by name. Gives
// null if the storyboard is not found or its controller is of another class.
std::shared_ptr<VideoPlayerVC> fromBuilder() {
    VideoPlayerVC::registerInterfaceFile();
    auto storyboard = UIStoryboard::named("Player");
    return storyboard ? std::dynamic_pointer_cast<VideoPlayerVC>(storyboard->instantiateViewController("VideoPlayerVC"))
                      : nullptr;
}

} // namespace

// The downloads screen's place: the identifiers of the downloads it was told about, in order.
class DownloadNotices : public CXDataTaskManagerDelegate {
public:
    // Takes the lock because a notice may arrive on another thread than the one the test reads
    // from; seen() returns a copy made under the same lock.
    void downloadTaskDidUpdate(const std::shared_ptr<CXDownloadTask>& task) override {
        std::lock_guard lock(mutex);
        identifiers.push_back(task->taskIdentifier());
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return identifiers;
    }
    std::mutex mutex;
    std::vector<std::string> identifiers;
};

// A manager made from a stored list of downloads of these statuses, none of them started.
std::shared_ptr<CXDataTaskManager> downloadsWith(const std::vector<DownloadTaskStatus>& statuses) {
    std::vector<CXDownloadTaskInfo> infos;
    for (auto status : statuses) {
        CXDownloadTaskInfo info;
        info.fileName = "video.mkv";
        info.driverType = CXBackgroundTaskDriverType::MediaServer;
        info.startTime = Date::now();
        info.status = status;
        // Each download gets an identifier of its own, which is how the tests tell tasks apart in
        // the notices.
        info.taskIdentifier = makeDownloadTaskIdentifier();
        infos.push_back(info);
    }
    // The list is stored before the shared manager is dropped, since the next call of shared()
    // builds a new one from what is stored. An empty list of statuses therefore leaves a manager
    // without downloads, which is how SetUp and TearDown clean up.
    saveDownloadTaskInfos(infos);
    CXDataTaskManager::replaceShared(nullptr);
    return CXDataTaskManager::shared();
}

// Tests either present() the screen or build it with fromBuilder() and set its state by hand,
// without a window. In both cases it goes into screen_, so that TearDown can find it.
class ScreenLifeCycleTest : public PanelTest {
protected:
    // Cleared before and after each test; a setting used by a new test belongs in this list too.
    static constexpr const char* keys[] = {"pauseDownloadingWhilePlaying", "enableDefaultLandscapeDisplay",
                                           "playedMediaCount", "defaultAutoHideInterval", "showCaptureButtons"};
    void SetUp() override {
        PanelTest::SetUp();
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        downloadsWith({});
    }
    void TearDown() override {
        if (screen_ && screen_->presentingViewController()) screen_->dismiss(false);
        host_.advance(0.5);
        if (screen_) screen_->playerManager()->stop(false);
        host_.drain();
        screen_.reset();
        // An alert belongs to the app and not to the screen, so it would outlive the screen and
        // still be up in the next test.
        if (auto alert = CXAlert::shared()) alert->dismiss();
        host_.advance(0.5);
        downloadsWith({});
        // Tests change the window's size and the device idiom. Both belong to the shared host, so
        // they are put back to a landscape pad.
        host_.resize({1280, 800});
        host_.scene()->setIdiom(UIUserInterfaceIdiom::pad);
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        PanelTest::TearDown();
    }
    // Goes through the storyboard, so the outlets are connected by the builder, and advances far
    // enough for the appearance callbacks to have run.
    VideoPlayerVC& present() {
        screen_ = fromBuilder();
        EXPECT_TRUE(screen_);
        screen_->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        presenter_->present(screen_, false);
        host_.advance(0.3);
        return *screen_;
    }
    std::shared_ptr<VideoPlayerVC> screen_;
};

// Follows one screen through its whole life. The state that its closing must change is set or
// recorded beforehand: running downloads, the global flags, the played count and a weak pointer to
// the screen itself.
TEST_F(ScreenLifeCycleTest, OpensFromItsBuilderBindsItsControllerAndGoesAwayWhole) {
    CXDefaults::set(true, "pauseDownloadingWhilePlaying");
    const std::string partial = MediaFixtures::textFile("partial", "part");
    // Two downloads that run and two that are over, so the test sees both what the screen suspends
    // and what it must leave alone.
    auto downloads = downloadsWith({DownloadTaskStatus::downloading, DownloadTaskStatus::resuming,
                                    DownloadTaskStatus::finished, DownloadTaskStatus::failed});
    auto tasks = downloads->downloadTasks();
    // The second is an SMB copy under way, writing its partial file.
    tasks[1]->updateTaskInfo([](CXDownloadTaskInfo& info) {
        info.driverType = CXBackgroundTaskDriverType::SMB;
        info.status = DownloadTaskStatus::resuming;
    });
    tasks[1]->setSmbLocalDestinationUrl(URL::fileURLWithPath(partial));
    auto notices = std::make_shared<DownloadNotices>();
    downloads->setDownloadDelegate(notices);
    // Set by hand, as no opening code runs here. It is expected to be false again once the screen
    // is gone.
    isPlayerPresented = true;

    auto& screen = present();
    auto manager = screen.playerManager();
    EXPECT_EQ(manager->videoRenderView.lock(), screen.videoRenderView) << "bound to the screen's render view";
    // The cast gives the address of the delegate part of the screen, which may differ from the
    // screen's own address when a class has several bases.
    EXPECT_EQ(manager->videoDelegate.lock().get(), static_cast<MPVPlayerVideoDelegate*>(&screen));
    EXPECT_EQ(app_->associatedPlayerManager.lock(), manager);
    EXPECT_EQ(AppRenderCoordinator::shared().relatedPlayerVC.lock(), screen_);
    EXPECT_TRUE(app_->inPlayerVC);
    EXPECT_TRUE(screen.isFirstResponder());
    EXPECT_EQ(screen.renderViewTopConstraint, screen.outletRenderViewTopConstraint);
    EXPECT_FALSE(screen.playlistBtn->isEnabled());
    EXPECT_TRUE(screen.speedBtn->showsMenuAsPrimaryAction);
    EXPECT_EQ(screen.backBtn->accessibilityLabel, localized("Player.UI.Back.Btn"));
    EXPECT_EQ(screen.routePicker()->superview(), screen.view().get());
    EXPECT_EQ(screen.playbackSlider->window(), screen.view()->window()) << "the outlets are laid out in the window";
    EXPECT_GT(screen.playbackSlider->frame().width(), 0);

    // Downloads that run are suspended, the rest left; the SMB task's partial file is gone.
    EXPECT_EQ(tasks[0]->status(), DownloadTaskStatus::suspended);
    EXPECT_EQ(tasks[1]->status(), DownloadTaskStatus::suspended);
    // For the SMB task, suspending also marks it as cancelled by hand and deletes the partial
    // file, so a later resume cannot continue from it.
    EXPECT_TRUE(tasks[1]->manuallyCancleTask());
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_EQ(tasks[2]->status(), DownloadTaskStatus::finished);
    EXPECT_EQ(tasks[3]->status(), DownloadTaskStatus::failed);
    host_.drain();
    // The whole list is compared, so a notice too many, one missing or a wrong order fails. The
    // drain before it delivers notices still waiting in the queue.
    EXPECT_EQ(notices->seen(), (std::vector<std::string>{tasks[0]->taskIdentifier(), tasks[1]->taskIdentifier()}));

    // Copies of the timers, kept so that they can still be asked after the screen has been
    // destroyed. Their validity is checked now, or the checks at the end could pass for timers
    // that never ran.
    auto statusTimer = screen.systemStatusTimer, hideTimer = screen.controlPanelHiddenTimer;
    ASSERT_TRUE(statusTimer && statusTimer->isValid());
    const auto played = CXDefaults::integer("playedMediaCount", 0);
    // Raised by hand so that the dismissal has something to clear.
    isVideoPlaying = true;
    std::weak_ptr<VideoPlayerVC> weak = screen_;
    screen_->dismiss(false);
    host_.advance(0.5);
    EXPECT_FALSE(isVideoPlaying);
    EXPECT_FALSE(app_->inPlayerVC);
    EXPECT_EQ(CXDefaults::integer("playedMediaCount", 0), played + 1) << "the rating count ran";
    // The paused downloads are queued again, each holding a live place in the queue.
    for (int i : {0, 1}) {
        EXPECT_EQ(tasks[i]->status(), DownloadTaskStatus::preparing) << i;
        // Asserted and not just expected, because the next line dereferences the operation.
        ASSERT_TRUE(tasks[i]->relatedOperation()) << i;
        EXPECT_FALSE(tasks[i]->relatedOperation()->isCancelled()) << i;
    }
    EXPECT_EQ(tasks[2]->status(), DownloadTaskStatus::finished);
    EXPECT_EQ(tasks[3]->status(), DownloadTaskStatus::failed);

    manager->stop(false);
    host_.drain();
    // The test's own references are given up one by one, after the player has stopped and its
    // queued callbacks have run. From the reset of screen_ on, the reference called screen must
    // not be used.
    manager.reset();
    screen_.reset();
    host_.drain();
    EXPECT_TRUE(weak.expired()) << "nothing keeps a closed screen alive";
    EXPECT_FALSE(isPlayerPresented);
    EXPECT_FALSE(statusTimer->isValid());
    EXPECT_FALSE(hideTimer->isValid());
    // Posted after the screen is gone: an observer it had left behind would run now, on a
    // destroyed object.
    NotificationCenter::defaultCenter()->post(kNotificationNetworkChanged);
    host_.drain();
}

// The same running status that is suspended in the test above stays as it was, since SetUp cleared
// the setting.
TEST_F(ScreenLifeCycleTest, DownloadsAreUntouchedWithoutTheSetting) {
    auto downloads = downloadsWith({DownloadTaskStatus::downloading});
    present();
    EXPECT_EQ(downloads->downloadTasks()[0]->status(), DownloadTaskStatus::downloading);
}

TEST_F(ScreenLifeCycleTest, SupportedOrientationsFollowTheRules) {
    using M = UIInterfaceOrientationMask;
    using D = UIDeviceOrientation;
    // One row is a full state of the screen and the mask expected from it. The field kept is the
    // orientation the screen has stored, not that of the window.
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        bool locked;
        D kept;
        bool manualPortrait, manualLandscape, landscapeSetting, loaded;
        unsigned expected;
    };
    const auto phone = UIUserInterfaceIdiom::phone, pad = UIUserInterfaceIdiom::pad;
    // A lock beats all the rest: "locked portrait" stays portrait although landscape was chosen by
    // hand, and a stored face up counts as portrait. Unlocked, a choice by hand comes before the
    // setting. With the setting on, a phone is held to landscape right until the video has loaded,
    // while a pad may use both landscape sides from the start.
    const Case cases[] = {
        {"locked left", phone, true, D::landscapeLeft, false, false, true, true, M::landscapeLeft},
        {"locked right", pad, true, D::landscapeRight, false, false, true, true, M::landscapeRight},
        {"locked portrait", phone, true, D::portrait, false, true, true, true, M::portrait},
        {"locked face up", pad, true, D::faceUp, false, false, true, false, M::portrait},
        {"manual portrait", phone, false, D::portrait, true, false, true, true, M::all},
        {"manual landscape", phone, false, D::portrait, false, true, true, false, M::landscape},
        {"setting off", phone, false, D::portrait, false, false, false, true, M::all},
        {"phone before load", phone, false, D::portrait, false, false, true, false, M::landscapeRight},
        {"phone loaded", phone, false, D::portrait, false, false, true, true, M::landscape},
        {"pad before load", pad, false, D::portrait, false, false, true, false, M::landscape},
    };
    screen_ = fromBuilder();
    // Loads the view without presenting it, so no appearance callback or window takes part in the
    // answers.
    screen_->loadViewIfNeeded();
    auto& screen = *screen_;
    // Each field is written for each row, so no row depends on what the one before left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.scene()->setIdiom(c.idiom);
        screen.isLocked = c.locked;
        screen.currentOrientation = static_cast<int>(c.kept);
        screen.manuallyChangeToPortrait = c.manualPortrait;
        screen.manuallyChangeToLandscape = c.manualLandscape;
        CXDefaults::set(c.landscapeSetting, "enableDefaultLandscapeDisplay");
        screen.playerManager()->isVideoLoaded = c.loaded;
        EXPECT_EQ(screen.supportedInterfaceOrientations(), c.expected);
    }
    // The last row need not leave the manager unloaded if the table changes, so the made-up state
    // is cleared before TearDown stops the player.
    screen.playerManager()->isVideoLoaded = false;
}

TEST_F(ScreenLifeCycleTest, PresentationOrientationAndStatusBar) {
    using D = UIDeviceOrientation;
    using I = UIInterfaceOrientation;
    struct Case {
        D kept;
        bool manualPortrait, manualLandscape;
        // Empty means that the setting was never stored, which is not the same as false: with
        // nothing else chosen, the empty row expects landscape right.
        std::optional<bool> landscapeSetting;
        I expected;
    };
    // A stored landscape side wins even when portrait was chosen by hand, and a choice by hand
    // wins over the setting in both directions. The last row has neither and the setting off,
    // which leaves portrait.
    const Case cases[] = {
        {D::landscapeLeft, true, false, false, I::landscapeLeft},
        {D::landscapeRight, true, false, false, I::landscapeRight},
        {D::portrait, true, false, true, I::portrait},
        {D::portrait, false, true, false, I::landscapeRight},
        {D::portrait, false, false, std::nullopt, I::landscapeRight},
        {D::faceUp, false, false, false, I::portrait},
    };
    screen_ = fromBuilder();
    screen_->loadViewIfNeeded();
    for (const auto& c : cases) {
        screen_->currentOrientation = static_cast<int>(c.kept);
        screen_->manuallyChangeToPortrait = c.manualPortrait;
        screen_->manuallyChangeToLandscape = c.manualLandscape;
        if (c.landscapeSetting)
            CXDefaults::set(*c.landscapeSetting, "enableDefaultLandscapeDisplay");
        else
            CXDefaults::set(std::nullopt, "enableDefaultLandscapeDisplay");
        EXPECT_EQ(screen_->preferredInterfaceOrientationForPresentation(), c.expected) << static_cast<int>(c.kept);
    }
    // This screen has its view loaded but was never presented, so it has not appeared yet.
    EXPECT_TRUE(screen_->prefersStatusBarHidden()) << "hidden until the screen has appeared";
    EXPECT_EQ(screen_->preferredStatusBarStyle(), UIStatusBarStyle::lightContent);
    EXPECT_TRUE(screen_->prefersHomeIndicatorAutoHidden());
    // The first screen is released before present() builds another, so the two never exist side by
    // side.
    screen_.reset();

    host_.resize({800, 1280}); // a portrait window: the device counts as portrait
    auto& screen = present();
    EXPECT_FALSE(screen.prefersStatusBarHidden());
    screen.isControlPanelHidden = true;
    EXPECT_TRUE(screen.prefersStatusBarHidden()) << "in portrait it follows the controls";
    host_.resize({1280, 800});
    screen.isControlPanelHidden = false;
    EXPECT_TRUE(screen.prefersStatusBarHidden()) << "in landscape it stays hidden";
}

TEST_F(ScreenLifeCycleTest, APlaylistChoiceThatLoadsNothingLeavesThePlayerAsItWas) {
    auto& screen = present();
    auto manager = screen.playerManager();
    // Built by hand and never loaded, so the path need not exist. The test is about how the screen
    // compares items, not about playback.
    PlayableMediaItem current = PlayableMediaItem::fromURL(URL::fileURLWithPath("/videos/a.mkv"));
    current.mediaItemId = UUID();
    current.fileName = "a.mkv";
    manager->currentPlayableMediaItem = current;
    screen.enableControlsAfterLoading();
    // Enabled beforehand, so that a loading state started by mistake would show as a disabled
    // button.
    screen.playPauseBtn->setEnabled(true);

    PlaylistPlayableMediaItem same;
    same.mediaItemId = *current.mediaItemId;
    // Calls the popover's action directly, as choosing a row would. This item matches the current
    // one by its identifier alone.
    screen.playlistPopoverVC()->selectAction(same, nullptr, std::nullopt);
    host_.drain();
    EXPECT_FALSE(screen.loadingIndicator->isAnimating()) << "the item already playing goes on";
    EXPECT_TRUE(screen.playPauseBtn->isEnabled());
    EXPECT_FALSE(manager->isLoadingNextMediaItem);

    // Now a file without an identifier, so the match has to come from its name or path.
    auto sameFile = std::make_shared<FileObject>(std::nullopt, "a.mkv", "/videos/a.mkv");
    screen.playlistPopoverVC()->selectAction(std::nullopt, sameFile, std::nullopt);
    host_.drain();
    EXPECT_FALSE(screen.loadingIndicator->isAnimating());

    PlaylistPlayableMediaItem gone;
    gone.mediaItemId = UUID(); // not in the store
    screen.playlistPopoverVC()->selectAction(gone, nullptr, std::nullopt);
    // Gives the lookup time to fail and the alert time to appear.
    host_.advance(0.5);
    EXPECT_FALSE(screen.loadingIndicator->isAnimating()) << "no spinner over an item that cannot load";
    EXPECT_TRUE(screen.playPauseBtn->isEnabled());
    auto alert = CXAlert::shared();
    // Asserted because the message below is read through this pointer.
    ASSERT_TRUE(alert && alert->superview()) << "the missing item is reported";
    EXPECT_EQ(alert->messageLabel->text(), localized("Player.Playlist.ItemMissing"));

    // Another file: the loading state, then the switch.
    auto other = std::make_shared<FileObject>(std::nullopt, "b.mkv", "/videos/b.mkv");
    screen.playlistPopoverVC()->selectAction(std::nullopt, other, std::nullopt);
    // Checked with no drain or advance after the choice, so the loading state has to be set within
    // the call itself.
    EXPECT_TRUE(screen.loadingIndicator->isAnimating());
    EXPECT_FALSE(screen.playPauseBtn->isEnabled());
    EXPECT_TRUE(manager->isLoadingNextMediaItem);
    // Drops the made-up item before TearDown drains the work that the choice has queued.
    manager->currentPlayableMediaItem.reset();
}
