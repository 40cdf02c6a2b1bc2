// The classic player screen's state and life cycle: its lazily made parts, loading, appearing
// and leaving, the orientation and status-bar answers, the lock state, the playlist choice and
// the chapter menu.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/VideoPlayer/VideoPreviewView.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/NetworkSpeedCalculator.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Playback/PlayerScreenFlags.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Corvane_iOS/SharedUI/ActionViewTransitionManager.h"
#include "Corvane_iOS/SharedUI/AppSceneState.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/RatingAlert.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/MediaPlayer/MPVolumeView.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

namespace {

bool isPad() { return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad; }

// Prefers the key window of the connected scene and falls back to its first window. The result is
// null when the shared state or the scene is gone or the scene has no windows, so callers have to
// check it.
std::shared_ptr<UIWindow> keyWindow() {
    auto app = AppSceneState::shared();
    auto scene = app ? app->connectedWindowScene.lock() : nullptr;
    if (!scene) return nullptr;
    for (const auto& window : scene->windows())
        if (window->isKeyWindow()) return window;
    return scene->windows().empty() ? nullptr : scene->windows().front();
}

} // namespace

VideoPlayerVC::VideoPlayerVC() : speedCalculator(std::make_shared<NetworkSpeedCalculator>()) {
    // The orientation is stored as a plain integer and cast back where it is used.
    // supportedInterfaceOrientations relies on it while the screen is locked, so a value is needed
    // from the start.
    currentOrientation = static_cast<int>(CXUtils::currentDeviceOrientation());
}

VideoPlayerVC::~VideoPlayerVC() {
    CXLogger::info("[LifeCycle] VideoPlayerVC deinit");
    // The member is read directly here, because playerManager() would create a new manager during
    // destruction if there were none. The manager can be held elsewhere through its shared
    // pointer, so its thumbnails are dropped and its two timers stopped here rather than left to
    // its own end.
    if (playerManager_) {
        playerManager_->previewThumbnails.clear();
        if (playerManager_->syncPlayTimeTimer) playerManager_->syncPlayTimeTimer->invalidate();
        if (playerManager_->syncMediaServerPlayTimeTimer) playerManager_->syncMediaServerPlayTimeTimer->invalidate();
    }
    stopTimersAndObservers();
    // Downloads this screen paused go on once it is gone.
    resumeDownloadsPausedForPlayback();
    isPlayerPresented = false;
}

// Called both when the screen disappears and from the destructor. The list is emptied at the end,
// so the second call finds nothing and cannot enqueue a task twice.
void VideoPlayerVC::resumeDownloadsPausedForPlayback() {
    // Only those still paused: the user may have cancelled or continued one meanwhile.
    for (auto& task : downloadsPausedForPlayback)
        if (task->status() == DownloadTaskStatus::suspended) task->enqueue();
    downloadsPausedForPlayback.clear();
}

// ---- Lazily made parts ----

std::shared_ptr<MPVPlayerManager> VideoPlayerVC::playerManager() {
    // A manager made here has no view to draw into. viewDidLoad replaces it with one bound to
    // videoRenderView, so a pointer fetched before that refers to a different manager afterwards.
    if (!playerManager_) playerManager_ = MPVPlayerManager::make(nullptr);
    return playerManager_;
}

std::shared_ptr<UIView> VideoPlayerVC::routePicker() {
    if (!routePicker_) {
        // The desktop has no system route picker: its button says so and changes nothing.
        routePicker_ = UIView::make({{0, 0}, {1, 1}});
        // The view is one point in size and almost transparent, so it stays in the view tree,
        // where viewDidLoad puts it, without being noticed. Its button's closure captures nothing
        // and so cannot keep the screen alive.
        routePicker_->setAlpha(0.01);
        auto button = UIButton::make(UIButton::ButtonType::custom);
        button->accessibilityIdentifier = "routePickerButton";
        button->addTarget([](UIControl&) { CXLogger::info("[VideoPlayerVC] route picker not available"); },
                          UIControlEvents::touchUpInside);
        routePicker_->addSubview(button);
    }
    return routePicker_;
}

std::shared_ptr<PlaylistPopoverVC> VideoPlayerVC::playlistPopoverVC() {
    if (!playlistPopoverVC_) {
        playlistPopoverVC_ = std::make_shared<PlaylistPopoverVC>();
        // The screen owns the popover and the popover keeps this closure, so the pointer back to
        // the screen has to be weak, or neither would be released. A choice made after the screen
        // is gone is dropped.
        std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
        playlistPopoverVC_->selectAction = [weak](const std::optional<PlaylistPlayableMediaItem>& entry,
                                                  const std::shared_ptr<FileObject>& file,
                                                  const std::optional<MediaServerItem>& item) {
            if (auto self = weak.lock()) self->handlePlaylistSelection(entry, file, item);
        };
    }
    return playlistPopoverVC_;
}

std::shared_ptr<UIPinchGestureRecognizer> VideoPlayerVC::pinchGestureRecognizer() {
    if (!pinchGestureRecognizer_) {
        // The same ownership applies as for the popover: the recognizer is a member of the screen,
        // so its handler holds the screen weakly.
        std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
        pinchGestureRecognizer_ = std::make_shared<UIPinchGestureRecognizer>([weak](UIGestureRecognizer& recognizer) {
            if (auto self = weak.lock()) self->handlePinch(recognizer);
        });
    }
    return pinchGestureRecognizer_;
}

float VideoPlayerVC::systemVolume() const {
    // The volume view is held weakly and may be gone. The answer is then 0, which a caller cannot
    // tell from a volume that is really 0, and setSystemVolume does nothing in that case.
    auto volume = mpVolumeView.lock();
    return volume ? volume->volume() : 0.0f;
}

void VideoPlayerVC::setSystemVolume(float value) {
    if (auto volume = mpVolumeView.lock()) volume->setVolume(value);
}

void VideoPlayerVC::resetPlaylistPopover() {
    // Clears the lists and the selected id or name for the three kinds of entry that
    // handlePlaylistSelection knows: library items, files and media server items. Clearing just
    // one kind would leave entries of the previous source beside the new ones. The popover is
    // created here if it does not exist yet.
    auto popover = playlistPopoverVC();
    popover->playableMediaItemList.clear();
    popover->playableFileObjectList.clear();
    popover->mediaServerItemList.clear();
    popover->selectedMediaItemId.reset();
    popover->selectedFileName.reset();
    popover->selectedMediaServerItemId.reset();
}

// ---- Loading and appearing ----

void VideoPlayerVC::viewDidLoad() {
    auto self = std::static_pointer_cast<VideoPlayerVC>(shared());
    AppRenderCoordinator::shared().relatedPlayerVC = self;
    CXLogger::info("[LifeCycle] VideoPlayerVC init");
    UIViewController::viewDidLoad();
    // loadView has already built videoRenderView, so the manager can be bound to it. This must
    // come before the delegates are set and before the setup calls, so that they meet the final
    // manager and not a stand-alone one from playerManager().
    playerManager_ = MPVPlayerManager::make(videoRenderView);
    if (auto app = AppPlayerState::shared()) app->associatedPlayerManager = playerManager_;
    playerManager_->videoDelegate = self;
    playerManager_->capture->delegate = self;
    actionTransitionManager = std::make_shared<ActionViewTransitionManager>();
    setupControls();
    setupGestures();
    applyVideoColorSettings();
    registerSystemObservers();
    scheduleControlPanelHiddenTimer();
    updateNetworkIcon();
    view()->addSubview(routePicker());
    // From here on the working constraints are the very objects buildScene created, not copies, so
    // changing a constant through either name changes both.
    renderViewLeadingConstraint = outletRenderViewLeadingConstraint;
    renderViewTrailingConstraint = outletRenderViewTrailingConstraint;
    renderViewTopConstraint = outletRenderViewTopConstraint;
    renderViewBottomConstraint = outletRenderViewBottomConstraint;
    playlistBtn->setEnabled(false);
    castPlaylistBtn->setEnabled(false);
    std::weak_ptr<VideoPlayerVC> weak = self;
    auto center = NotificationCenter::defaultCenter();
    // The registration is kept together with its centre in observers_, which
    // stopTimersAndObservers empties. The closure holds the screen weakly, so waiting for network
    // changes does not prolong its life.
    observers_.emplace_back(center, center->addObserver(kNotificationNetworkChanged, nullptr, nullptr,
                                                        [weak](const Notification&) {
                                                            if (auto screen = weak.lock()) screen->handleNetworkChanged();
                                                        }));
}

void VideoPlayerVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto app = AppPlayerState::shared()) app->setInPlayerVC(true);
    if (CXDefaults::boolForKey("pauseDownloadingWhilePlaying", false)) {
        auto paused = CXDataTaskManager::shared()->pauseAllTasks();
        // The tasks are appended, not assigned. If the screen appears again before the earlier
        // tasks were resumed, an assignment would forget them and they would stay paused.
        downloadsPausedForPlayback.insert(downloadsPausedForPlayback.end(), paused.begin(), paused.end());
    }
}

void VideoPlayerVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    // Frames come first, because the subtitle position below depends on where the controls ended
    // up. The code after the flag check runs in the first pass only.
    layoutControls();
    // The bottom controls may have grown or the window changed its size.
    if (!controlView->isHidden()) liftSubtitlesOverControls(true);
    if (isLoadedExtrenalPlay) return;
    // The flag is set before the hand-over starts. Moving the render view may cause another layout
    // pass, and that pass must find the flag set or it would begin the hand-over again.
    isLoadedExtrenalPlay = true;
    // Opened while a display is attached: the hand-over runs once, at the first layout. Without
    // the display's window there is nowhere to move the video, and the flag stays clear.
    if (UIScreen::screens().size() > 1 && AppRenderCoordinator::shared().externalWindow) {
        moveRenderViewToExternalScreen();
        // This has to be true before the orientation update is requested:
        // supportedInterfaceOrientations reads it and then answers portrait, whatever the lock or
        // the settings say.
        AppRenderCoordinator::shared().isPlayingOnExternalScreen = true;
        setNeedsUpdateOfSupportedInterfaceOrientations();
        updateNavigationControls(false);
        mirrorCastBtn->setTintColor(UIColor::named("AccentColor"));
    }
}

void VideoPlayerVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // The value decides whether viewDidDisappear asks for portrait on the way out. A phone gets
    // true in every case; a pad gets it only if it was upright when the player appeared, so one
    // opened in landscape is not turned on leaving.
    if (isPad()) {
        auto o = CXUtils::currentDeviceOrientation();
        isPortraitBeforePlaying = o == UIDeviceOrientation::portrait || o == UIDeviceOrientation::portraitUpsideDown;
    } else {
        isPortraitBeforePlaying = true;
    }
    // prefersStatusBarHidden answers true until this is set, so it must come before the update
    // request, which would otherwise get the old answer.
    viewHasLoaded = true;
    setNeedsStatusBarAppearanceUpdate();
    // The keyboard commands reach the screen while it is first responder.
    becomeFirstResponder();
}

void VideoPlayerVC::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // The window scene lives longer than the player, so a full screen state entered here is ended
    // here. The weak pointer covers a scene that has closed in the meantime.
    if (auto scene = fullScreenScene_.lock(); scene && scene->isFullScreen()) scene->setFullScreen(false);
    fullScreenScene_.reset();
    // The render view must be back before the screen goes, as it may still be sitting in the
    // window of the other display.
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) restoreRenderViewFromExternalScreen();
    if (isPortraitBeforePlaying)
        CXUtils::requestOrientation(UIDeviceOrientation::portrait, UIInterfaceOrientationMask::portrait);
    isVideoPlaying = false;
    if (auto app = AppPlayerState::shared()) app->setInPlayerVC(false);
    if (isFirstResponder()) resignFirstResponder();
    resumeDownloadsPausedForPlayback();
    // A play that failed is no play finished: the prompt would come up right after its error.
    if (!playerManager()->isVideoLoadFailed) loadFromNib<RatingAlert>()->recordPlayAndShowIfNeeded();
}

// This runs ahead of viewDidLayoutSubviews, and that order matters: layoutControls skips hidden
// buttons when it fills the rows, so a button hidden after it would leave a gap until the next
// pass.
void VideoPlayerVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    updateFullScreenButton();
    if (!isPad()) return;
    changeOrientationBtn->setHidden(true);
    auto window = view()->window();
    // Without a window the width counts as 0, which is below the screen's width, so the two
    // buttons are hidden.
    const double windowWidth = window ? window->bounds().width() : 0;
    // On a 1024-point screen, a window 507 wide hides both buttons and one 1024 wide shows them.
    // While locked at full width they are left as they are, so a layout pass does not undo
    // anything the lock has set.
    if (windowWidth < UIScreen::main()->bounds().width()) {
        subtitleBtn->setHidden(true);
        scaleBtn->setHidden(true);
    } else if (!isLocked) {
        subtitleBtn->setHidden(false);
        scaleBtn->setHidden(false);
    }
}

void VideoPlayerVC::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    UIViewController::viewWillTransitionToSize(size, coordinator);
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    // The animation part is empty; the work sits in the completion, when the new size is in force.
    // The size is captured by value because this method has returned by then, and the notification
    // goes out even if the screen is gone.
    coordinator.animateAlongsideTransition({}, [weak, size](const UIViewControllerTransitionCoordinator::Context&) {
        NotificationCenter::defaultCenter()->post("renderViewSized");
        auto self = weak.lock();
        if (!self) return;
        // Wider than high counts as landscape: 844 by 390 gives true, 390 by 844 and a square give
        // false.
        self->updateNavigationControls(size.width > size.height);
        self->updateVideoLayout();
        if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) self->moveRenderViewToExternalScreen();
    });
}

// ---- Orientation and status bar ----

bool VideoPlayerVC::shouldAutorotate() const {
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) return false;
    return !isLocked;
}

unsigned VideoPlayerVC::supportedInterfaceOrientations() const {
    // The checks run from strongest to weakest and the first match decides: external display,
    // password screen on a phone, lock, manual choice, then the settings. Moving one changes what
    // wins; a lock, for example, must come before the manual flags to hold the present direction.
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) return UIInterfaceOrientationMask::portrait;
    if (auto window = keyWindow(); window && window->rootViewController()) {
        for (const auto& child : window->rootViewController()->children())
            if (std::dynamic_pointer_cast<PasswordProtectionVC>(child) && !isPad())
                return UIInterfaceOrientationMask::portrait;
    }
    if (isLocked) {
        // The lock holds the stored orientation. Everything other than the two landscape values,
        // such as a device lying flat or an unknown one, falls to portrait.
        switch (static_cast<UIDeviceOrientation>(currentOrientation)) {
        case UIDeviceOrientation::landscapeLeft: return UIInterfaceOrientationMask::landscapeLeft;
        case UIDeviceOrientation::landscapeRight: return UIInterfaceOrientationMask::landscapeRight;
        default: return UIInterfaceOrientationMask::portrait;
        }
    }
    // The manual portrait flag permits all directions and not just portrait, while the landscape
    // flag stays within landscape. If both were set, portrait would win, as it does in
    // preferredInterfaceOrientationForPresentation.
    if (manuallyChangeToPortrait) return UIInterfaceOrientationMask::all;
    if (manuallyChangeToLandscape) return UIInterfaceOrientationMask::landscape;
    if (!CXDefaults::boolForKey("enableDefaultLandscapeDisplay", true)) return UIInterfaceOrientationMask::all;
    if (UIScreen::screens().size() > 1) return UIInterfaceOrientationMask::all;
    // On a phone the screen is held to landscapeRight until the video has loaded and then allows
    // both landscape sides. The member is tested directly because this const method must not
    // create a manager.
    if (playerManager_ && playerManager_->isVideoLoaded) return UIInterfaceOrientationMask::landscape;
    return isPad() ? UIInterfaceOrientationMask::landscape : UIInterfaceOrientationMask::landscapeRight;
}

UIInterfaceOrientation VideoPlayerVC::preferredInterfaceOrientationForPresentation() const {
    if (UIScreen::screens().size() >= 2) return UIInterfaceOrientation::portrait;
    // The order differs from the method above: here the stored landscape orientation comes before
    // the manual flags, which count only when the device was not in landscape.
    const auto o = static_cast<UIDeviceOrientation>(currentOrientation);
    if (o == UIDeviceOrientation::landscapeLeft) return UIInterfaceOrientation::landscapeLeft;
    if (o == UIDeviceOrientation::landscapeRight) return UIInterfaceOrientation::landscapeRight;
    if (manuallyChangeToPortrait) return UIInterfaceOrientation::portrait;
    if (manuallyChangeToLandscape) return UIInterfaceOrientation::landscapeRight;
    return CXDefaults::boolForKey("enableDefaultLandscapeDisplay", true) ? UIInterfaceOrientation::landscapeRight
                                                                         : UIInterfaceOrientation::portrait;
}

bool VideoPlayerVC::prefersStatusBarHidden() const {
    if (!viewHasLoaded) return true;
    // Landscape hides the bar whatever the controls do. In portrait it comes and goes with the
    // control panel, so a change of isControlPanelHidden needs a status bar update to be seen.
    if (UIDeviceOrientationIsLandscape(CXUtils::currentDeviceOrientation())) return true;
    return isControlPanelHidden;
}

// ---- Stopping ----

void VideoPlayerVC::stopTimersAndObservers() {
    observers_.clear();
    if (speedCalculator) speedCalculator->stop();
    // Some of these timers may not have been started yet, so null entries are skipped. The
    // pointers are kept after invalidating; a new countdown needs a new timer, as
    // scheduleControlPanelHiddenTimer makes one.
    for (const auto& timer : {systemStatusTimer, controlPanelHiddenTimer, systemPanelHiddenTimer, recordTimer,
                              recordAnimationTimer})
        if (timer) timer->invalidate();
    isVideoPlaying = false;
}

void VideoPlayerVC::scheduleControlPanelHiddenTimer() {
    // The old timer has to go first, or both would run and the earlier one would fire too soon.
    // With 5 seconds and a restart after 4, the action comes at second 9, not at second 5.
    if (controlPanelHiddenTimer) controlPanelHiddenTimer->invalidate();
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    controlPanelHiddenTimer = Timer::scheduledTimer(double(CXDefaults::integer("defaultAutoHideInterval", 5)), false,
                                                    [weak](const std::shared_ptr<Timer>&) {
                                                        if (auto self = weak.lock()) self->controlPanelHiddenTimerAction();
                                                    });
}

// ---- Lock ----

void VideoPlayerVC::applyLockState() {
    // On a pad the rotate button is left alone here, because viewWillLayoutSubviews keeps it
    // hidden there and unlocking would bring it back for a moment.
    if (!isPad()) {
        changeOrientationBtn->setHidden(isLocked);
        lockScreenBtn->accessibilityLabel = localized(isLocked ? "Player.UI.Unlock.Btn" : "Player.UI.Lock.Btn");
    }
    topStackView->setHidden(isLocked);
    rightStackView->setHidden(isLocked || !CXDefaults::boolForKey("showCaptureButtons", true));
    videoControlView->setHidden(isLocked);
    // Unlocking brings the whole panel back and ends here; the rest is for locking alone.
    // leftStackView is not among the hidden groups, so the lock button remains within reach.
    if (!isLocked) {
        setControlPanelHidden(false);
        return;
    }
    // A locked screen shows no seek preview and waits for no frame of it.
    if (videoPreviewView) {
        videoPreviewView->cancelPendingPreview();
        videoPreviewView->removeFromSuperview();
    }
    videoPreviewView.reset();
    // The countdown starts afresh with the lock, so the panel gets its full interval from this
    // moment and not what was left of the previous one.
    scheduleControlPanelHiddenTimer();
}

// ---- Playlist choice ----

void VideoPlayerVC::handlePlaylistSelection(const std::optional<PlaylistPlayableMediaItem>& playlistItem,
                                            const std::shared_ptr<FileObject>& fileObject,
                                            const std::optional<MediaServerItem>& mediaServerItem) {
    auto manager = playerManager();
    // This is a reference to the manager's own entry, not a copy, so it is used for the
    // comparisons below and not after play() has begun to change the current item.
    const auto& current = manager->currentPlayableMediaItem;
    // What would load is decided first: the item already playing, or a library item the store
    // no longer has, loads nothing and must not leave the screen paused behind a spinner.
    std::function<void()> play;
    // At most one of the three kinds is used: a library item comes before a file, and a file
    // before a server item. Library and server items are compared by id, files by name.
    if (playlistItem) {
        if (current && current->mediaItemId && *current->mediaItemId == playlistItem->mediaItemId) return;
        auto fetched = LocalDBManager::shared().fetchMediaItem(playlistItem->mediaItemId, false);
        // Two things can go wrong: the query itself may fail, or it may succeed without finding an
        // item. That is also why the value is dereferenced twice below, once for the result and
        // once for the optional inside it.
        if (!fetched.ok() || !*fetched) {
            CXLogger::warning("[VideoPlayerVC] the chosen library item is no longer stored");
            restartControlPanelHiddenTimer();
            CXAlert::show(std::nullopt, localized("Player.Playlist.ItemMissing"), CXAlertType::warning,
                          std::nullopt, std::nullopt, std::nullopt, false);
            return;
        }
        MediaItem item = **fetched;
        // The closure may hold a plain this, unlike the handlers kept by buttons and timers,
        // because it is called before this method returns. The item is copied, since the local
        // variable ends with its block.
        play = [this, item, manager] { playMediaItemOnMain(item, manager->selectedCloudMediaSource); };
    } else if (fileObject) {
        if (current && fileObject->name() == current->fileName) return;
        play = [this, fileObject, manager] { playFileObjectOnMain(fileObject, manager->playableFileObjectList); };
    } else if (mediaServerItem) {
        if (current && current->mediaServerItemId && *current->mediaServerItemId == mediaServerItem->id) return;
        play = [this, item = *mediaServerItem, manager] {
            playMediaServerItemOnMain(item, std::nullopt, manager->mediaServerFileProvider,
                                      manager->plexServerFileProvider, manager->mediaServerItemList);
        };
    } else {
        // With nothing chosen, the method leaves before the spinner, the pause and the loading
        // flag, so playback goes on untouched.
        return;
    }
    restartControlPanelHiddenTimer();
    loadingIndicator->startAnimating();
    centerSpeedLabel->setHidden(false);
    disableControlsWhileLoading();
    // The old item is paused and the loading flag raised before play() runs, so that whatever the
    // load triggers already sees the change under way. Starting the load first would let the old
    // item run on beside it.
    manager->pause(true);
    manager->isLoadingNextMediaItem = true;
    play();
}

// ---- Chapters ----

std::shared_ptr<UIMenu> VideoPlayerVC::chapterMenu() {
    std::vector<std::shared_ptr<UIAction>> actions;
    // The menu may stay open longer than the screen lives, so its actions hold the screen weakly
    // and a late choice does nothing.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    for (const auto& chapter : playerManager()->chapters()) {
        // The start time is copied out as a number because the action outlives the loop's chapter.
        // A video without chapters gives a menu without entries, not a null pointer.
        const double time = chapter.time.second;
        auto action = UIAction::make(chapter.title, {}, 0, [weak, time](UIAction&) {
            if (auto self = weak.lock()) self->playerManager()->seekTo(time, true);
        });
        action->subtitle = chapter.time.stringRepresentation(0);
        actions.push_back(action);
    }
    return UIMenu::make({}, std::move(actions));
}
