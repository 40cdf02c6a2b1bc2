// The classic player screen's extensions: the external display hand-over, the reactions to
// system notices and the button actions.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/VideoPlayer/VideoPreviewView.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Settings/AppLockState.h"
#include "Corvane_iOS/SharedUI/ActionViewTransitionManager.h"
#include "Corvane_iOS/VideoPlayer/ExternalDisplayController.h"
#include "Corvane_iOS/VideoPlayer/MirrorCastGuideViewController.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Corvane_iOS/VideoPlayer/PosterLoader.h"
#include "Corvane_iOS/VideoPlayer/VideoSettingsVC.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <any>
#include <cmath>

namespace {

// The system's volume notice, posted by the host for the volume keys.
constexpr const char* systemVolumeDidChange = "SystemVolumeDidChange";
// Posted at the end of appBecomeActive, once the picture is no longer marked as minimised.
constexpr const char* renderViewSizedNotification = "renderViewSized";

// The pointer form of any_cast gives null on a type mismatch instead of throwing, so a missing key
// and a value of another type both come back as nullopt. The stored type must match exactly: an
// int asked for as a double is not converted.
template <class T>
std::optional<T> userInfoValue(const Notification& n, const std::string& key) {
    auto it = n.userInfo.find(key);
    if (it == n.userInfo.end()) return std::nullopt;
    if (auto value = std::any_cast<T>(&it->second)) return *value;
    return std::nullopt;
}

// Because userInfoValue wants the exact type, the numeric types are tried in turn and the first
// match is widened to double. A value stored as int 1 misses float and double, matches int and
// returns 1.0; a string falls through to nullopt.
std::optional<double> userInfoNumber(const Notification& n, const std::string& key) {
    if (auto v = userInfoValue<float>(n, key)) return *v;
    if (auto v = userInfoValue<double>(n, key)) return *v;
    if (auto v = userInfoValue<int>(n, key)) return *v;
    if (auto v = userInfoValue<unsigned long>(n, key)) return double(*v);
    if (auto v = userInfoValue<unsigned>(n, key)) return double(*v);
    if (auto v = userInfoValue<int64_t>(n, key)) return double(*v);
    return std::nullopt;
}

bool isPad() { return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad; }

// Pins `view` to all four edges of `container` (frames follow the container's size here).
void pin(UIView& view, UIView& container) {
    // A child's frame is written in its container's own coordinates, so the container's bounds are
    // the right source. Its frame would add the container's own origin to the offset.
    view.setFrame(container.bounds());
    view.autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
}

// Keeps the size of `view` and places its middle on the container's middle: 40 points wide in a
// container of 400 gives x = 200 - 20 = 180. With the four margins flexible and the size fixed, a
// later resize is shared between the sides and the view stays centred.
void centre(UIView& view, UIView& container) {
    CGRect b = container.bounds();
    CGSize s = view.bounds().size;
    view.setFrame({{b.midX() - s.width / 2, b.midY() - s.height / 2}, s});
    view.autoresizingMask = UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleRightMargin |
                            UIViewAutoresizing::flexibleTopMargin | UIViewAutoresizing::flexibleBottomMargin;
}

} // namespace

// ---- External display ----

void VideoPlayerVC::handleExternalScreenDidConnect() {
    isLoadedExtrenalPlay = true;
    moveRenderViewToExternalScreen();
    // The slide, double tap and long press handlers stand back while this is set,
    // appWillResignActive leaves playback alone, and mirrorCastAction opens the route list instead
    // of the guide.
    AppRenderCoordinator::shared().isPlayingOnExternalScreen = true;
    UIViewController::attemptRotationToDeviceOrientation();
    updateNavigationControls(false);
    mirrorCastBtn->setTintColor(UIColor::named("AccentColor"));
}

// The restore clears isPlayingOnExternalScreen and the button's tint itself, so this handler has
// just the rotation left to ask for.
void VideoPlayerVC::handleExternalScreenDidDisconnect() {
    restoreRenderViewFromExternalScreen();
    UIViewController::attemptRotationToDeviceOrientation();
}

// Carries the one render view over to the external window and swaps the phone's controls for the
// cast panel. Without an external window whose root is an ExternalDisplayController it returns
// before it has changed a thing.
void VideoPlayerVC::moveRenderViewToExternalScreen() {
    auto window = AppRenderCoordinator::shared().externalWindow;
    auto external = window ? std::dynamic_pointer_cast<ExternalDisplayController>(window->rootViewController()) : nullptr;
    if (!external) return;
    window->makeKeyAndVisible();
    // The cast progress bar refuses drags while isLocked is set, so a lock left over from the
    // normal controls would make it dead. applyLockState has to follow to bring the views in line
    // with the flag.
    isLocked = false;
    applyLockState();
    mirrorControlView->setHidden(false);
    controlView->setHidden(true);
    updateCastPosters();
    // The container is held weakly and belongs to the controller's view, so the view has to be
    // loaded before the pointer is read.
    external->loadViewIfNeeded();
    auto container = external->videoContainerView.lock();
    if (!container) return;
    videoRenderView->translatesAutoresizingMaskIntoConstraints = false;
    // addSubview takes the view out of its old parent first, so no separate removal is needed.
    container->addSubview(videoRenderView);
    CGRect main = UIScreen::main()->bounds();
    // A pad decides by shape: 1024 x 768 is wide, so the constant is -280 and the header is
    // hidden, while 768 x 1024 gives 35 and shows it.
    if (isPad()) {
        bool wide = main.width() > main.height();
        castDistanceForHeaderTVIcon->setConstant(wide ? -280 : 35);
        castTVHeaderView->setHidden(wide);
    } else {
        // Other devices decide by height alone: 667 still counts as small and gives -110 without
        // the header, 736 gives 35 with it.
        bool small = main.height() <= 667;
        castDistanceForHeaderTVIcon->setConstant(small ? -110 : 35);
        castTVHeaderView->setHidden(small);
    }
    pin(*videoRenderView, *container);
    container->addSubview(loadingIndicator);
    centre(*loadingIndicator, *container);
    // The playing-time bookkeeping and the resize attempts start afresh on the new surface. The
    // restore resets the same three fields for the way back.
    playingTimeChanged = false;
    recordedPlayTimeSeconds = 0;
    tryResizeTimes = 0;
}

// Replaces the four edge constraints with fresh ones at 0. The placement itself comes from pin,
// through the frame and the autoresizing mask. Constants set on the previous constraint objects
// are gone afterwards.
void VideoPlayerVC::pinRenderViewToScreen() {
    auto root = view();
    renderViewLeadingConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    renderViewTrailingConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    renderViewTopConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    renderViewBottomConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    pin(*videoRenderView, *root);
}

// The way back from moveRenderViewToExternalScreen: the render view and the spinner return to this
// screen, the normal controls reappear and the external window is hidden.
void VideoPlayerVC::restoreRenderViewFromExternalScreen() {
    mirrorCastBtn->setTintColor(UIColor::white());
    auto root = view();
    videoRenderView->translatesAutoresizingMaskIntoConstraints = false;
    // Index 0 puts the picture beneath the other subviews. Added on top, it would cover the
    // controls and take their touches.
    root->insertSubview(videoRenderView, 0);
    pinRenderViewToScreen();
    // These calls rely on pinRenderViewToScreen having just created the constraints, so they must
    // stay after it.
    renderViewTrailingConstraint->setConstant(0);
    renderViewBottomConstraint->setConstant(0);
    mirrorControlView->setHidden(true);
    mirrorCastBtn->setHidden(false);
    controlView->setHidden(false);
    auto& coordinator = AppRenderCoordinator::shared();
    coordinator.isPlayingOnExternalScreen = false;
    // The window is hidden but not released here, so the coordinator still holds it for
    // moveRenderViewToExternalScreen to show again.
    if (coordinator.externalWindow) coordinator.externalWindow->setHidden(true);
    // Added after the picture went in at the bottom, so the spinner lies above it.
    root->addSubview(loadingIndicator);
    centre(*loadingIndicator, *root);
    playingTimeChanged = false;
    recordedPlayTimeSeconds = 0;
    tryResizeTimes = 0;
}

// Shows the current item's poster both as the backdrop and as the cast panel's picture. With no
// player, no current item or no poster, both views keep what they show.
void VideoPlayerVC::updateCastPosters() {
    auto manager = AppPlayerState::associatedPlayer();
    if (!manager || !manager->currentPlayableMediaItem || !manager->currentPlayableMediaItem->posterImage) return;
    const URL& poster = *manager->currentPlayableMediaItem->posterImage;
    loadPoster(backgroundPosterImage, poster, "ic_media_detail_default");
    loadPoster(castPosterImage, poster, "ic_media_detail_default");
}

// Names the first output of the current audio route in the cast panel. With no output it falls
// back to a text that needs no name.
void VideoPlayerVC::updateMirrorCastRouteLabel() {
    auto outputs = AVAudioSession::sharedInstance()->currentRoute().outputs;
    if (outputs.empty()) {
        mirrorCastSubtitleLabel->setText(localized("MirrorCast.Playing.Des.NoName"));
        return;
    }
    std::string format = localized("MirrorCast.Playing.Des");
    // Swaps the two characters of the placeholder for the port's name: "Playing on %@" with the
    // port "Living Room" would read "Playing on Living Room". A translation without the
    // placeholder is shown unchanged.
    auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, outputs.front().portName);
    mirrorCastSubtitleLabel->setText(format);
}

// One button with two jobs: before a connection it opens the guide, and during one it opens the
// system's choice of routes.
void VideoPlayerVC::mirrorCastAction(UIButton& sender) {
    if (!AppRenderCoordinator::shared().isPlayingOnExternalScreen) return performMirrorGuideSegue(sender);
    // The route list is opened by sending a tap to the first button found directly inside the
    // route picker. The search stops there, so one press sends one tap; without such a button the
    // press has no effect.
    for (const auto& subview : routePicker()->subviews())
        if (auto button = std::dynamic_pointer_cast<UIButton>(subview)) {
            button->sendActions(UIControlEvents::touchUpInside);
            return;
        }
}

// The guide is prepared before it is presented, so its isPlayingBeforeShowMirrorGuide is settled
// by the time it appears.
void VideoPlayerVC::performMirrorGuideSegue(UIButton&) {
    auto guide = std::make_shared<MirrorCastGuideViewController>();
    prepareForSegue(*guide);
    present(guide, true);
}

// Pauses a playing video and notes that on the guide. A video that was already paused leaves the
// guide's flag alone, which keeps a pause made here apart from one the user made. Other
// destinations pass through untouched.
void VideoPlayerVC::prepareForSegue(UIViewController& destination) {
    auto guide = dynamic_cast<MirrorCastGuideViewController*>(&destination);
    if (!guide) return;
    auto manager = playerManager();
    if (!manager->mpvManager->getFlag("pause")) {
        manager->pause(true);
        guide->isPlayingBeforeShowMirrorGuide = true;
    }
}

// ---- System notices ----

void VideoPlayerVC::registerSystemObservers() {
    auto center = NotificationCenter::defaultCenter();
    // The notification center holds on to the handlers, so they capture the screen weakly. A
    // strong capture would keep the screen alive for as long as it is registered.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    auto observe = [&](const char* name, void (VideoPlayerVC::*handler)(const Notification&)) {
        // The token is stored together with the center that issued it, so the registration can be
        // matched to its center later.
        observers_.emplace_back(center, center->addObserver(name, nullptr, nullptr, [weak, handler](const Notification& n) {
                                    if (auto self = weak.lock()) (self.get()->*handler)(n);
                                }));
    };
    observe(systemVolumeDidChange, &VideoPlayerVC::systemVolumeChanged);
    // The handlers' names are looser than the notices they hear: these two mark entering the
    // foreground and reaching the background. A brief loss of focus, such as an incoming system
    // panel, sends neither.
    observe(UIApplicationWillEnterForegroundNotification, &VideoPlayerVC::appBecomeActive);
    observe(UIApplicationDidEnterBackgroundNotification, &VideoPlayerVC::appWillResignActive);
    observe(AVAudioSessionInterruptionNotification, &VideoPlayerVC::handleInterruption);
    observe(AVAudioSessionRouteChangeNotification, &VideoPlayerVC::handleRouteChange);
}

// Shows the volume panel for changes whose reason is "ExplicitVolumeChange". A notice with another
// reason, without a reason or without a readable volume is dropped.
void VideoPlayerVC::systemVolumeChanged(const Notification& notification) {
    auto reason = userInfoValue<std::string>(notification, "Reason");
    if (!reason || *reason != "ExplicitVolumeChange") return;
    auto volume = userInfoNumber(notification, "Volume");
    if (!volume) return;
    float level = static_cast<float>(*volume);
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    // Views may be touched on the main thread only, and the notice can arrive on another one. The
    // screen may be gone by the time the block runs, hence the second weak lock.
    DispatchQueue::main()->async([weak, level] {
        if (auto self = weak.lock()) self->showSystemPanel(false, level);
    });
}

void VideoPlayerVC::handleInterruption(const Notification& notification) {
    auto type = userInfoNumber(notification, AVAudioSessionInterruptionTypeKey);
    if (!type) return;
    auto manager = playerManager();
    // AVAudioSession uses 1 for an interruption that begins and 0 for one that ends.
    if (*type == 1) {
        bool wasPlaying = !manager->mpvManager->getFlag("pause");
        // Stored in both cases, so an interruption that meets a paused video writes false and its
        // end does not start playback.
        isPlayingBeforeInterruption = wasPlaying;
        if (wasPlaying) manager->pause(true);
    } else if (*type == 0) {
        if (isPlayingBeforeInterruption) manager->resume(true);
    }
}

void VideoPlayerVC::handleRouteChange(const Notification& notification) {
    // The current route serves the label, while the route before the change decides below whether
    // to pause.
    for (const auto& output : AVAudioSession::sharedInstance()->currentRoute().outputs)
        if (output.portType == AVAudioSessionPortAirPlay) {
            updateMirrorCastRouteLabel();
            break;
        }
    // The previous route tells what the sound was coming from. If the notice does not carry one,
    // there is nothing to judge by and playback goes on.
    auto previous = userInfoValue<AVAudioSessionRouteDescription>(notification, AVAudioSessionRouteChangePreviousRouteKey);
    if (!previous || previous->outputs.empty()) return;
    const std::string& port = previous->outputs.front().portType;
    // Sound that came from headphones or a Bluetooth device would otherwise carry on from the
    // speaker, so playback pauses.
    if (port == AVAudioSessionPortHeadphones || port == AVAudioSessionPortBluetoothA2DP ||
        port == AVAudioSessionPortBluetoothLE || port == AVAudioSessionPortBluetoothHFP) {
        auto manager = playerManager();
        bool wasPlaying = !manager->mpvManager->getFlag("pause");
        // The same field that handleInterruption uses: whichever of the two handlers ran last
        // decides whether the end of an interruption resumes.
        isPlayingBeforeInterruption = wasPlaying;
        if (wasPlaying) manager->pause(true);
    }
}

void VideoPlayerVC::appWillResignActive(const Notification&) {
    // Playback on an external display goes on in the background, so it is neither paused nor
    // marked as minimised, and isActive stays true.
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) return;
    auto manager = playerManager();
    // Picture in picture never runs here (the platform has none), so only the setting decides.
    if (!CXDefaults::boolForKey("playInBackground", false)) manager->pause(false);
    // Kept for appBecomeActive, which turns the screen back to landscape if it was so before.
    isLandScapeBeforeAppGoBackground = UIDeviceOrientationIsLandscape(CXUtils::currentDeviceOrientation());
    // From here the slide and the progress bar handlers ignore input until appBecomeActive sets
    // the flag again.
    isActive = false;
    manager->mpvManager->setWindowMinimized(true);
}

void VideoPlayerVC::appBecomeActive(const Notification&) {
    isActive = true;
    auto manager = playerManager();
    // With a passcode the lock screen comes first and playback stays paused.
    if (!manager->isVideoStopped && manager->isPlayingBeforeActive && !isAppPasscodeSet()) manager->resume(true);
    if (isLandScapeBeforeAppGoBackground) {
        CXUtils::requestOrientation(UIDeviceOrientation::landscapeRight, UIInterfaceOrientationMask::landscape);
        // The button must agree with the forced rotation. changeOrientationAction flips the
        // selection, so an unselected button would make the next tap ask for landscape again
        // instead of portrait.
        changeOrientationBtn->setSelected(true);
        updateNavigationControls(true);
    }
    manager->mpvManager->setWindowMinimized(false);
    NotificationCenter::defaultCenter()->post(renderViewSizedNotification);
}

// ---- Buttons ----

void VideoPlayerVC::restartControlPanelHiddenTimer() { scheduleControlPanelHiddenTimer(); }

// Puts the screen into its waiting state before another item loads, and pauses the old one so that
// it does not play on under the spinner. Nothing here undoes this, so the caller has to start the
// next item right after.
void VideoPlayerVC::loadingHandOff() {
    loadingIndicator->startAnimating();
    centerSpeedLabel->setHidden(false);
    disableControlsWhileLoading();
    playerManager()->pause(true);
}

// Stops playback first and then closes the screen. The button is not read, so callers without a
// real one can pass a stand-alone button.
void VideoPlayerVC::dismissAction(UIButton&) {
    CXLogger::info("[VideoPlayerVC] dismiss start");
    auto manager = playerManager();
    manager->stop(true);
    manager->stopManually = true;
    CXLogger::info("[VideoPlayerVC] dismiss end");
    dismiss(true);
}

// The jump goes to introTime as an absolute position, not by that amount: with 90 it lands at 90
// seconds wherever playback is. Without an introTime the press just hides the button.
void VideoPlayerVC::skipIntroAction(UIButton& sender) {
    sender.setHidden(true);
    auto manager = playerManager();
    if (manager->introTime) manager->seekTo(*manager->introTime, true);
}

void VideoPlayerVC::skipEndAction(UIButton& sender) {
    sender.setHidden(true);
    restartControlPanelHiddenTimer();
    loadingHandOff();
    auto manager = playerManager();
    // Saved before playNextItem, while the manager's current item is still the one that is ending.
    manager->savePlayProgress(false, true);
    manager->playNextItem();
}

// Undoes a pinch zoom. pinchScale has to go back to 1 along with mpv's two scale properties, or
// the remembered scale and the picture would disagree.
void VideoPlayerVC::restoreScreenAction(UIButton& sender) {
    sender.setHidden(true);
    pinchScale = 1;
    auto& mpv = *playerManager()->mpvManager;
    for (const char* property : {"video-scale-x", "video-scale-y"})
        if (mpv.getDouble(property) != 1) mpv.setDouble(property, 1);
}

void VideoPlayerVC::lockScreenAction(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    // The button's selection is the source of the lock state, so it is flipped first and isLocked
    // copied from it.
    isLocked = sender.isSelected();
    applyLockState();
    currentOrientation = static_cast<int>(CXUtils::currentDeviceOrientation());
    // UIKit keeps the earlier answer about allowed orientations until it is told to ask again, so
    // this comes before the rotation attempt.
    setNeedsUpdateOfSupportedInterfaceOrientations();
    UIViewController::attemptRotationToDeviceOrientation();
}

void VideoPlayerVC::changeOrientationAction(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    UIViewController::attemptRotationToDeviceOrientation();
    if (sender.isSelected()) {
        // The two manual flags are kept opposite: setting one clears the other, so the last press
        // wins.
        manuallyChangeToLandscape = true;
        manuallyChangeToPortrait = false;
        CXUtils::requestOrientation(UIDeviceOrientation::landscapeRight, UIInterfaceOrientationMask::landscape);
    } else {
        manuallyChangeToPortrait = true;
        manuallyChangeToLandscape = false;
        CXUtils::requestOrientation(UIDeviceOrientation::portrait, UIInterfaceOrientationMask::portrait);
    }
}

// ---- The window's full screen (desktop) ----

namespace {

// Asking for view() would load it, so isViewLoaded is checked first. The result is null while the
// screen is in no window.
std::shared_ptr<UIWindowScene> sceneOf(UIViewController& screen) {
    auto window = screen.isViewLoaded() ? screen.view()->window() : nullptr;
    return window ? window->windowScene() : nullptr;
}

} // namespace

void VideoPlayerVC::fullScreenAction(UIButton&) {
    restartControlPanelHiddenTimer();
    toggleWindowFullScreen();
}

// Asks the scene for the opposite of its present state. If there is no scene or the scene refuses,
// it returns false and leaves the button and fullScreenScene_ as they were.
bool VideoPlayerVC::toggleWindowFullScreen() {
    auto scene = sceneOf(*this);
    if (!scene || !scene->setFullScreen(!scene->isFullScreen())) return false;
    // Remembers the scene whose state was changed here, since sceneOf finds none once the screen
    // has left its window.
    fullScreenScene_ = scene;
    updateFullScreenButton();
    return true;
}

void VideoPlayerVC::escapeAction() {
    // The topmost thing closes first: a menu, then a panel over the player, then full screen,
    // then the player.
    if (auto menu = UIMenuView::current()) {
        menu->accessibilityPerformEscape();
        return;
    }
    // A panel already on its way out is passed over, so a second press during its animation goes
    // on to full screen or the player instead of being lost.
    if (auto panel = presentedViewController(); panel && !panel->isBeingDismissed()) {
        panel->dismiss(true);
        return;
    }
    if (auto scene = sceneOf(*this); scene && scene->isFullScreen()) {
        scene->setFullScreen(false);
        updateFullScreenButton();
        return;
    }
    // dismissAction needs a button by signature but does not read it, so a temporary one will do.
    auto sender = UIButton::make(UIButton::ButtonType::custom);
    dismissAction(*sender);
}

void VideoPlayerVC::updateFullScreenButton() {
    auto scene = sceneOf(*this);
    // Only a host that can show the window full screen gets the button.
    fullScreenBtn->setHidden(!scene || !scene->fullScreenHandler);
    // Without a scene this is false, which leaves the hidden button in its plain, unselected
    // state.
    const bool on = scene && scene->isFullScreen();
    // The picture shows what a press will do: the exit sign in full screen, the enter sign
    // otherwise.
    fullScreenBtn->setImage(UIImage::named(on ? "ios_player_fullscreen_exit" : "ios_player_fullscreen_enter"));
    fullScreenBtn->setSelected(on);
}

void VideoPlayerVC::showSettingsAction(UIButton&) {
    restartControlPanelHiddenTimer();
    // The storyboard is looked up by name on the next line, so its interface has to be registered
    // first.
    VideoSettingsVC::registerInterfaceFile();
    auto storyboard = UIStoryboard::named(VideoSettingsVC::storyboardName);
    auto panel = storyboard ? std::dynamic_pointer_cast<VideoSettingsVC>(
                                  storyboard->instantiateViewController(VideoSettingsVC::identifier))
                            : nullptr;
    // Reached when the storyboard is not found or its controller has another type; the press then
    // opens nothing.
    if (!panel) return;
    panel->playerVC = std::static_pointer_cast<VideoPlayerVC>(shared());
    panel->modalPresentationStyle = UIModalPresentationStyle::custom;
    // A custom presentation takes its animation and layout from this delegate, so it must be in
    // place before present.
    panel->transitioningDelegate = actionTransitionManager;
    present(panel, true);
}

void VideoPlayerVC::showPlaylistAction(UIButton& sender) {
    std::printf("show playlist\n");
    presentPlaylistPopover(sender);
}

// The playlist as a popover without an arrow, anchored at the button that asked for it.
void VideoPlayerVC::presentPlaylistPopover(UIButton& sender) {
    auto popover = playlistPopoverVC();
    popover->modalPresentationStyle = UIModalPresentationStyle::popover;
    // UIKit provides this controller for the popover style, which is why the style is set before
    // it is asked for.
    if (auto controller = popover->popoverPresentationController()) {
        controller->permittedArrowDirections = 0;
        // As the delegate, this screen is asked for adaptivePresentationStyle.
        controller->delegate = std::static_pointer_cast<VideoPlayerVC>(shared());
        controller->sourceView = std::static_pointer_cast<UIView>(sender.shared_from_this());
    }
    present(popover, true);
}

void VideoPlayerVC::showCastPlaylistAction(UIButton& sender) {
    std::printf("show cast playlist\n");
    presentPlaylistPopover(sender);
}

// Answering none keeps the playlist a popover on a narrow screen, where UIKit would otherwise turn
// it into a full sheet.
UIModalPresentationStyle VideoPlayerVC::adaptivePresentationStyle(UIPresentationController&, const UITraitCollection&) {
    return UIModalPresentationStyle::none;
}

// The normal button is the cast button plus a restart of the countdown that hides the controls.
void VideoPlayerVC::playAndPauseAction(UIButton& sender) {
    restartControlPanelHiddenTimer();
    castPlayAndPauseAction(sender);
}

// Goes by mpv's own pause flag rather than by the button's look, so a pause made elsewhere, such
// as by an interruption, is toggled correctly.
void VideoPlayerVC::castPlayAndPauseAction(UIButton&) {
    auto manager = playerManager();
    if (manager->mpvManager->getFlag("pause")) manager->resume(true);
    else manager->pause(true);
}

void VideoPlayerVC::fastForwardAction(UIButton& sender) {
    showJumpOSD(true);
    restartControlPanelHiddenTimer();
    (void)sender;
    // The jump is relative and read from the settings at each press: 10 by default, so playback at
    // 50 moves to 60.
    playerManager()->seekBy(double(CXDefaults::integer("DefaultJumpInterval", 10)));
}

void VideoPlayerVC::rewindAction(UIButton&) {
    showJumpOSD(false);
    restartControlPanelHiddenTimer();
    // Rewinding has its own setting, stored as a positive number and negated here: 15 seeks by
    // -15.
    playerManager()->seekBy(-double(CXDefaults::integer("DefaultRewindJumpInterval", 10)));
}

// The cast buttons do the same jumps without restarting the hide countdown, since controlView is
// already hidden while the cast panel shows.
void VideoPlayerVC::castFastForwardAction(UIButton&) {
    showJumpOSD(true);
    playerManager()->seekBy(double(CXDefaults::integer("DefaultJumpInterval", 10)));
}

void VideoPlayerVC::castRewindAction(UIButton&) {
    showJumpOSD(false);
    playerManager()->seekBy(-double(CXDefaults::integer("DefaultRewindJumpInterval", 10)));
}

void VideoPlayerVC::nextAction(UIButton&) {
    // Comes before the countdown restart and the hand-off, so a press at the end of the list
    // leaves the screen and the playing item as they are.
    if (!playerManager()->hasAdjacentItem(true)) return;
    restartControlPanelHiddenTimer();
    loadingHandOff();
    playerManager()->playNextItem();
}

void VideoPlayerVC::previousAction(UIButton&) {
    // The argument picks the direction: false asks for an item before the current one, true for
    // one after it.
    if (!playerManager()->hasAdjacentItem(false)) return;
    restartControlPanelHiddenTimer();
    loadingHandOff();
    playerManager()->playPreviousItem();
}

// The cast panel asks first too: at the end of the list a hand-off would leave it paused
// behind a spinner with its controls disabled.
void VideoPlayerVC::castNextAction(UIButton&) {
    if (!playerManager()->hasAdjacentItem(true)) return;
    loadingHandOff();
    playerManager()->playNextItem();
}

// As castNextAction, in the other direction.
void VideoPlayerVC::castPreviousAction(UIButton&) {
    if (!playerManager()->hasAdjacentItem(false)) return;
    loadingHandOff();
    playerManager()->playPreviousItem();
}

void VideoPlayerVC::scaleAction(UIButton&) {
    restartControlPanelHiddenTimer();
    auto manager = playerManager();
    // Filling goes back to the default and whatever else is set goes to filling, so from a third
    // ratio the first press fills. The new value is just stored here; the request after it has the
    // layout worked out again.
    manager->aspectRatio = manager->aspectRatio == VideoAspectRatio::ratio_filling ? VideoAspectRatio::ratio_default
                                                                                   : VideoAspectRatio::ratio_filling;
    manager->requestVideoLayoutUpdate();
}

void VideoPlayerVC::recordingVideo(UIButton&) {}
