// The classic player screen's skeleton and its extensions: the external display hand-over,
// the reactions to system notices and the button actions.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/AppRenderCoordinator.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppLockState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/ActionViewTransitionManager.h"
#include "Corvane_iOS/VideoPlayer/ExternalDisplayController.h"
#include "Corvane_iOS/VideoPlayer/MirrorCastGuideViewController.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Corvane_iOS/VideoPlayer/PosterLoader.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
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
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <any>
#include <cmath>
#include <cstdio>

namespace {

// The system's volume notice, posted by the host for the volume keys.
constexpr const char* systemVolumeDidChange = "SystemVolumeDidChange";
constexpr const char* renderViewSizedNotification = "renderViewSized";

template <class T>
std::optional<T> userInfoValue(const Notification& n, const std::string& key) {
    auto it = n.userInfo.find(key);
    if (it == n.userInfo.end()) return std::nullopt;
    if (auto value = std::any_cast<T>(&it->second)) return *value;
    return std::nullopt;
}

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

std::shared_ptr<UIButton> controlButton(const std::string& title, const std::string& id) {
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->setTitle(title);
    button->accessibilityIdentifier = id;
    button->setTintColor(UIColor::white());
    button->setTitleColor(UIColor::white());
    return button;
}

// Pins `view` to all four edges of `container` (frames follow the container's size here).
void pin(UIView& view, UIView& container) {
    view.setFrame(container.bounds());
    view.autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
}

void centre(UIView& view, UIView& container) {
    CGRect b = container.bounds();
    CGSize s = view.bounds().size;
    view.setFrame({{b.midX() - s.width / 2, b.midY() - s.height / 2}, s});
    view.autoresizingMask = UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleRightMargin |
                            UIViewAutoresizing::flexibleTopMargin | UIViewAutoresizing::flexibleBottomMargin;
}

} // namespace

VideoPlayerVC::VideoPlayerVC() = default;

// ---- Skeleton ----

std::shared_ptr<MPVPlayerManager> VideoPlayerVC::playerManager() {
    if (!playerManager_) {
        loadViewIfNeeded();
        playerManager_ = MPVPlayerManager::make(videoRenderView);
    }
    return playerManager_;
}

std::shared_ptr<UIView> VideoPlayerVC::routePicker() {
    if (!routePicker_) {
        // The desktop has no system route picker: its button says so and changes nothing.
        routePicker_ = UIView::make({{0, 0}, {44, 44}});
        routePicker_->setHidden(true);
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
        std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
        playlistPopoverVC_->selectAction = [weak](const std::optional<PlaylistPlayableMediaItem>& entry,
                                                  const std::shared_ptr<FileObject>& file,
                                                  const std::optional<MediaServerItem>& item) {
            if (auto self = weak.lock()) self->playlistPopoverDidSelect(entry, file, item);
        };
    }
    return playlistPopoverVC_;
}

void VideoPlayerVC::resetPlaylistPopover() {
    auto popover = playlistPopoverVC();
    popover->playableMediaItemList.clear();
    popover->playableFileObjectList.clear();
    popover->mediaServerItemList.clear();
    popover->selectedMediaItemId.reset();
    popover->selectedFileName.reset();
    popover->selectedMediaServerItemId.reset();
}

// A pick from the list plays through the same switch as the next and previous buttons.
void VideoPlayerVC::playlistPopoverDidSelect(const std::optional<PlaylistPlayableMediaItem>& entry,
                                             const std::shared_ptr<FileObject>& file,
                                             const std::optional<MediaServerItem>& item) {
    auto manager = playerManager();
    if (file) {
        playFileObjectOnMain(file, manager->playableFileObjectList);
    } else if (item) {
        playMediaServerItemOnMain(*item, std::nullopt, manager->mediaServerFileProvider, manager->plexServerFileProvider,
                                  manager->mediaServerItemList);
    } else if (entry) {
        auto fetched = LocalDBManager::shared().fetchMediaItem(entry->mediaItemId, false);
        if (fetched.ok() && *fetched) playMediaItemOnMain(**fetched, manager->selectedCloudMediaSource);
    }
}

void VideoPlayerVC::loadView() {
    auto root = UIView::make({{0, 0}, {844, 390}});
    root->setBackgroundColor(UIColor::black());
    videoRenderView = MetalRenderView::make(root->bounds());
    videoRenderView->accessibilityIdentifier = "videoRenderView";
    root->addSubview(videoRenderView);
    buildControls(*root);
    buildCallbackViews(*root);
    setView(root);
    pinRenderViewToScreen();
}

void VideoPlayerVC::buildControls(UIView& root) {
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    auto wire = [weak](const std::shared_ptr<UIButton>& button, void (VideoPlayerVC::*action)(UIButton&)) {
        button->addTarget(
            [weak, action](UIControl& sender) {
                if (auto self = weak.lock()) (self.get()->*action)(static_cast<UIButton&>(sender));
            },
            UIControlEvents::touchUpInside);
    };
    CGRect b = root.bounds();
    controlView = UIView::make(b);
    controlView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    controlView->accessibilityIdentifier = "controlView";
    root.addSubview(controlView);
    topBar = UIView::make({{0, 0}, {b.width(), 50}});
    rightColumn = UIView::make({{b.width() - 60, 80}, {60, 200}});
    bottomControls = UIView::make({{0, b.height() - 70}, {b.width(), 70}});
    for (const auto& v : {topBar, rightColumn, bottomControls}) controlView->addSubview(v);

    lockBtn = controlButton("Lock", "lockBtn");
    settingsBtn = controlButton("Settings", "settingsBtn");
    mirrorCastBtn = controlButton("Cast", "mirrorCastBtn");
    changeOrientationBtn = controlButton("Rotate", "changeOrientationBtn");
    generateGifBtn = controlButton("GIF", "generateGifBtn");
    scaleBtn = controlButton("Scale", "scaleBtn");
    restoreScreenBtn = controlButton("1:1", "restoreScreenBtn");
    playlistBtn = controlButton("List", "playlistBtn");
    double x = 8;
    for (const auto& button : {settingsBtn, mirrorCastBtn, scaleBtn, playlistBtn, changeOrientationBtn}) {
        button->setFrame({{x, 6}, {80, 38}});
        topBar->addSubview(button);
        x += 84;
    }
    lockBtn->setFrame({{0, 0}, {60, 40}});
    generateGifBtn->setFrame({{0, 50}, {60, 40}});
    rightColumn->addSubview(lockBtn);
    rightColumn->addSubview(generateGifBtn);
    restoreScreenBtn->setFrame({{b.midX() - 40, 60}, {80, 36}});
    restoreScreenBtn->setHidden(true);
    controlView->addSubview(restoreScreenBtn);

    previousBtn = controlButton("Prev", "previousBtn");
    rewindBtn = controlButton("-10", "rewindBtn");
    playPauseBtn = controlButton("Play", "playPauseBtn");
    fastForwardBtn = controlButton("+10", "fastForwardBtn");
    nextBtn = controlButton("Next", "nextBtn");
    x = b.midX() - 5 * 80 / 2;
    for (const auto& button : {previousBtn, rewindBtn, playPauseBtn, fastForwardBtn, nextBtn}) {
        button->setFrame({{x, 16}, {76, 40}});
        bottomControls->addSubview(button);
        x += 80;
    }
    skipIntroBtn = controlButton("Skip Intro", "skipIntroBtn");
    skipEndBtn = controlButton("Next Episode", "skipEndBtn");
    skipIntroBtn->setFrame({{b.width() - 150, b.height() - 120}, {140, 36}});
    skipEndBtn->setFrame({{b.width() - 150, b.height() - 120}, {140, 36}});
    skipIntroBtn->setHidden(true);
    skipEndBtn->setHidden(true);
    controlView->addSubview(skipIntroBtn);
    controlView->addSubview(skipEndBtn);

    centerSpeedLabel = UILabel::make({{0, 0}, {120, 24}});
    centerSpeedLabel->textColor = UIColor::white();
    centerSpeedLabel->setHidden(true);
    loadingIndicator = UIActivityIndicatorView::make();
    loadingIndicator->setFrame({{0, 0}, {40, 40}});
    root.addSubview(loadingIndicator);
    centre(*loadingIndicator, root);
    root.addSubview(centerSpeedLabel);
    systemPanel = UIView::make({{b.midX() - 90, 40}, {180, 36}});
    systemPanel->setHidden(true);
    systemPanelLabel = UILabel::make({{0, 0}, {180, 36}});
    systemPanelLabel->textColor = UIColor::white();
    systemPanel->addSubview(systemPanelLabel);
    root.addSubview(systemPanel);
    jumpLabel = UILabel::make({{b.midX() - 60, b.midY() - 20}, {120, 40}});
    jumpLabel->textColor = UIColor::white();
    jumpLabel->setHidden(true);
    root.addSubview(jumpLabel);

    // The cast panel, shown while the video plays on the external display.
    mirrorControlView = UIView::make(b);
    mirrorControlView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    mirrorControlView->accessibilityIdentifier = "mirrorControlView";
    mirrorControlView->setBackgroundColor(UIColor(0.08, 1));
    mirrorControlView->setHidden(true);
    backgroundPosterImage = std::make_shared<UIImageView>(b);
    backgroundPosterImage->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    backgroundPosterImage->setAlpha(0.3);
    backgroundPosterImage->setContentMode(UIViewContentMode::scaleAspectFill);
    backgroundPosterImage->setClipsToBounds(true);
    mirrorControlView->addSubview(backgroundPosterImage);
    castTVHeaderView = UIView::make({{b.midX() - 60, 35}, {120, 30}});
    auto tv = UILabel::make({{0, 0}, {120, 30}});
    tv->setText("TV");
    tv->textAlignment = NSTextAlignment::center;
    tv->textColor = UIColor::white();
    castTVHeaderView->addSubview(tv);
    mirrorControlView->addSubview(castTVHeaderView);
    castDistanceForHeaderTVIcon = std::make_shared<NSLayoutConstraint>(35, &root);
    castPosterImage = std::make_shared<UIImageView>(CGRect{{b.midX() - 60, 80}, {120, 180}});
    castPosterImage->setContentMode(UIViewContentMode::scaleAspectFill);
    castPosterImage->setClipsToBounds(true);
    castPosterImage->layer().cornerRadius = 8;
    mirrorControlView->addSubview(castPosterImage);
    mirrorCastSubtitleLabel = UILabel::make({{16, 266}, {b.width() - 32, 24}});
    mirrorCastSubtitleLabel->textAlignment = NSTextAlignment::center;
    mirrorCastSubtitleLabel->textColor = UIColor(0.85, 1);
    mirrorCastSubtitleLabel->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    mirrorControlView->addSubview(mirrorCastSubtitleLabel);
    castPreviousBtn = controlButton("Prev", "castPreviousBtn");
    castRewindBtn = controlButton("-10", "castRewindBtn");
    castPlayPauseBtn = controlButton("Play", "castPlayPauseBtn");
    castFastForwardBtn = controlButton("+10", "castFastForwardBtn");
    castNextBtn = controlButton("Next", "castNextBtn");
    x = b.midX() - 5 * 80 / 2;
    for (const auto& button : {castPreviousBtn, castRewindBtn, castPlayPauseBtn, castFastForwardBtn, castNextBtn}) {
        button->setFrame({{x, 300}, {76, 40}});
        mirrorControlView->addSubview(button);
        x += 80;
    }
    root.addSubview(mirrorControlView);

    wire(lockBtn, &VideoPlayerVC::lockScreenAction);
    wire(settingsBtn, &VideoPlayerVC::showSettingsAction);
    wire(mirrorCastBtn, &VideoPlayerVC::mirrorCastAction);
    wire(changeOrientationBtn, &VideoPlayerVC::changeOrientationAction);
    wire(scaleBtn, &VideoPlayerVC::scaleAction);
    wire(restoreScreenBtn, &VideoPlayerVC::restoreScreenAction);
    wire(playlistBtn, &VideoPlayerVC::showPlaylistAction);
    wire(previousBtn, &VideoPlayerVC::previousAction);
    wire(rewindBtn, &VideoPlayerVC::rewindAction);
    wire(playPauseBtn, &VideoPlayerVC::playAndPauseAction);
    wire(fastForwardBtn, &VideoPlayerVC::fastForwardAction);
    wire(nextBtn, &VideoPlayerVC::nextAction);
    wire(skipIntroBtn, &VideoPlayerVC::skipIntroAction);
    wire(skipEndBtn, &VideoPlayerVC::skipEndAction);
    wire(castPreviousBtn, &VideoPlayerVC::castPreviousAction);
    wire(castRewindBtn, &VideoPlayerVC::castRewindAction);
    wire(castPlayPauseBtn, &VideoPlayerVC::castPlayAndPauseAction);
    wire(castFastForwardBtn, &VideoPlayerVC::castFastForwardAction);
    wire(castNextBtn, &VideoPlayerVC::castNextAction);
}

void VideoPlayerVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto manager = playerManager();
    manager->videoDelegate = std::static_pointer_cast<VideoPlayerVC>(shared());
    registerSystemObservers();
    AppRenderCoordinator::shared().relatedPlayerVC = std::static_pointer_cast<VideoPlayerVC>(shared());
    actionTransitionManager = std::make_shared<ActionViewTransitionManager>();
}

void VideoPlayerVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    layoutControls();
    // Opened while a display is attached: the hand-over runs once, at the first layout.
    if (!externalHandOverDone_ && UIScreen::screens().size() > 1 && AppRenderCoordinator::shared().externalWindow) {
        externalHandOverDone_ = true;
        handleExternalScreenDidConnect();
    }
}

// The panels centre on the screen's width; the cast header's distance is its constraint's.
void VideoPlayerVC::layoutControls() {
    CGRect b = view()->bounds();
    double x = b.midX() - 5 * 80 / 2;
    for (const auto& button : {previousBtn, rewindBtn, playPauseBtn, fastForwardBtn, nextBtn}) {
        button->setFrame({{x, 16}, {76, 40}});
        x += 80;
    }
    bottomControls->setFrame({{0, b.height() - 70}, {b.width(), 70}});
    topBar->setFrame({{0, 0}, {b.width(), 50}});
    rightColumn->setFrame({{b.width() - 60, 80}, {60, 200}});
    double y = 16;
    if (!castTVHeaderView->isHidden()) {
        castTVHeaderView->setFrame({{b.midX() - 60, std::max(0.0, castDistanceForHeaderTVIcon->constant())}, {120, 30}});
        y = castTVHeaderView->frame().maxY() + 16;
    }
    double posterHeight = std::clamp(b.height() * 0.45, 120.0, 360.0);
    castPosterImage->setFrame({{b.midX() - posterHeight / 3, y}, {posterHeight * 2 / 3, posterHeight}});
    y += posterHeight + 16;
    mirrorCastSubtitleLabel->setFrame({{16, y}, {std::max(0.0, b.width() - 32), 24}});
    y += 40;
    x = b.midX() - 5 * 80 / 2;
    for (const auto& button : {castPreviousBtn, castRewindBtn, castPlayPauseBtn, castFastForwardBtn, castNextBtn}) {
        button->setFrame({{x, y}, {76, 40}});
        x += 80;
    }
}

unsigned VideoPlayerVC::supportedInterfaceOrientations() const {
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) return UIInterfaceOrientationMask::portrait;
    if (isLocked && currentOrientation) {
        auto o = static_cast<UIDeviceOrientation>(currentOrientation);
        if (UIDeviceOrientationIsLandscape(o)) return UIInterfaceOrientationMask::landscape;
        return UIInterfaceOrientationMask::portrait;
    }
    return UIInterfaceOrientationMask::allButUpsideDown;
}

// ---- Body helpers (stand-ins) ----

void VideoPlayerVC::applyLockState() {
    topBar->setHidden(isLocked);
    rightColumn->setHidden(isLocked || !CXDefaults::boolForKey("showCaptureButtons", true));
    bottomControls->setHidden(isLocked);
    if (!isPad()) changeOrientationBtn->setHidden(isLocked);
    lockBtn->accessibilityLabel = isLocked ? "Unlock" : "Lock";
}

void VideoPlayerVC::updateNavigationControls(bool landscape) {
    auto manager = playerManager();
    bool hasNext = manager->hasAdjacentItem(true), hasPrevious = manager->hasAdjacentItem(false);
    nextBtn->setHidden(!hasNext);
    previousBtn->setHidden(!hasPrevious);
    playlistBtn->setHidden(manager->playableMediaItemList.size() + manager->playableFileObjectList.size() +
                               manager->mediaServerItemList.size() <= 1);
    scaleBtn->setHidden(!landscape);
}

void VideoPlayerVC::showSystemPanel(bool brightness, float level) {
    level = std::clamp(level, 0.0f, 1.0f);
    if (systemPanelLevel == level && systemPanelIsBrightness == brightness && !systemPanel->isHidden()) return;
    systemPanelIsBrightness = brightness;
    systemPanelLevel = level;
    char text[48];
    std::snprintf(text, sizeof text, "%s %d%%", brightness ? "Brightness" : (level == 0 ? "Muted" : "Volume"),
                  static_cast<int>(std::lround(level * 100)));
    systemPanelLabel->setText(text);
    systemPanel->setHidden(false);
    std::weak_ptr<UIView> panel = systemPanel;
    DispatchQueue::main()->asyncAfter(1.0, [panel] {
        if (auto p = panel.lock()) p->setHidden(true);
    });
}

void VideoPlayerVC::disableControlsWhileLoading() {
    rightColumn->setHidden(true);
    settingsBtn->setHidden(true);
    mirrorCastBtn->setHidden(true);
    for (const auto& button : {playPauseBtn, fastForwardBtn, rewindBtn, castPlayPauseBtn, castFastForwardBtn, castRewindBtn})
        button->setEnabled(false);
}

void VideoPlayerVC::showJumpOSD(bool forward) {
    jumpIndicatorForward = forward;
    int seconds = static_cast<int>(CXDefaults::integer(forward ? "DefaultJumpInterval" : "DefaultRewindJumpInterval", 10));
    jumpLabel->setText((forward ? "+" : "-") + std::to_string(seconds) + "s");
    jumpLabel->setHidden(false);
    jumpLabel->setAlpha(1);
    std::weak_ptr<UILabel> label = jumpLabel;
    UIView::animate(0.5, [label] {
        if (auto l = label.lock()) l->setAlpha(0);
    });
}

void VideoPlayerVC::controlPanelHiddenTimerAction() { controlView->setHidden(true); }

// ---- External display ----

void VideoPlayerVC::handleExternalScreenDidConnect() {
    externalHandOverDone_ = true;
    moveRenderViewToExternalScreen();
    AppRenderCoordinator::shared().isPlayingOnExternalScreen = true;
    UIViewController::attemptRotationToDeviceOrientation();
    updateNavigationControls(false);
    mirrorCastBtn->setTintColor(UIColor::named("AccentColor"));
}

void VideoPlayerVC::handleExternalScreenDidDisconnect() {
    restoreRenderViewFromExternalScreen();
    UIViewController::attemptRotationToDeviceOrientation();
}

void VideoPlayerVC::moveRenderViewToExternalScreen() {
    auto window = AppRenderCoordinator::shared().externalWindow;
    auto external = window ? std::dynamic_pointer_cast<ExternalDisplayController>(window->rootViewController()) : nullptr;
    if (!external) return;
    window->makeKeyAndVisible();
    isLocked = false;
    applyLockState();
    mirrorControlView->setHidden(false);
    controlView->setHidden(true);
    updateCastPosters();
    external->loadViewIfNeeded();
    auto container = external->videoContainerView.lock();
    if (!container) return;
    videoRenderView->translatesAutoresizingMaskIntoConstraints = false;
    container->addSubview(videoRenderView);
    CGRect main = UIScreen::main()->bounds();
    if (isPad()) {
        bool wide = main.width() > main.height();
        castDistanceForHeaderTVIcon->setConstant(wide ? -280 : 35);
        castTVHeaderView->setHidden(wide);
    } else {
        bool small = main.height() <= 667;
        castDistanceForHeaderTVIcon->setConstant(small ? -110 : 35);
        castTVHeaderView->setHidden(small);
    }
    pin(*videoRenderView, *container);
    container->addSubview(loadingIndicator);
    centre(*loadingIndicator, *container);
    playingTimeChanged = false;
    recordedPlayTimeSeconds = 0;
    tryResizeTimes = 0;
}

void VideoPlayerVC::pinRenderViewToScreen() {
    auto root = view();
    renderViewLeadingConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    renderViewTrailingConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    renderViewTopConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    renderViewBottomConstraint = std::make_shared<NSLayoutConstraint>(0, root.get());
    pin(*videoRenderView, *root);
}

void VideoPlayerVC::restoreRenderViewFromExternalScreen() {
    mirrorCastBtn->setTintColor(UIColor::white());
    auto root = view();
    videoRenderView->translatesAutoresizingMaskIntoConstraints = false;
    root->insertSubview(videoRenderView, 0);
    pinRenderViewToScreen();
    renderViewTrailingConstraint->setConstant(0);
    renderViewBottomConstraint->setConstant(0);
    mirrorControlView->setHidden(true);
    mirrorCastBtn->setHidden(false);
    controlView->setHidden(false);
    auto& coordinator = AppRenderCoordinator::shared();
    coordinator.isPlayingOnExternalScreen = false;
    if (coordinator.externalWindow) coordinator.externalWindow->setHidden(true);
    root->addSubview(loadingIndicator);
    centre(*loadingIndicator, *root);
    playingTimeChanged = false;
    recordedPlayTimeSeconds = 0;
    tryResizeTimes = 0;
}

void VideoPlayerVC::updateCastPosters() {
    auto app = AppDelegate::shared();
    auto manager = app ? app->associatedPlayerManager.lock() : nullptr;
    if (!manager || !manager->currentPlayableMediaItem || !manager->currentPlayableMediaItem->posterImage) return;
    const URL& poster = *manager->currentPlayableMediaItem->posterImage;
    loadPoster(backgroundPosterImage, poster, "ic_media_detail_default");
    loadPoster(castPosterImage, poster, "ic_media_detail_default");
}

void VideoPlayerVC::updateMirrorCastRouteLabel() {
    auto outputs = AVAudioSession::sharedInstance()->currentRoute().outputs;
    if (outputs.empty()) {
        mirrorCastSubtitleLabel->setText(localized("MirrorCast.Playing.Des.NoName"));
        return;
    }
    std::string format = localized("MirrorCast.Playing.Des");
    auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, outputs.front().portName);
    mirrorCastSubtitleLabel->setText(format);
}

void VideoPlayerVC::mirrorCastAction(UIButton& sender) {
    if (!AppRenderCoordinator::shared().isPlayingOnExternalScreen) return performMirrorGuideSegue(sender);
    for (const auto& subview : routePicker()->subviews())
        if (auto button = std::dynamic_pointer_cast<UIButton>(subview)) {
            button->sendActions(UIControlEvents::touchUpInside);
            return;
        }
}

void VideoPlayerVC::performMirrorGuideSegue(UIButton&) {
    auto guide = std::make_shared<MirrorCastGuideViewController>();
    prepareForSegue(*guide);
    present(guide, true);
}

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
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    auto observe = [&](const char* name, void (VideoPlayerVC::*handler)(const Notification&)) {
        observers_.emplace_back(center, center->addObserver(name, nullptr, nullptr, [weak, handler](const Notification& n) {
                                    if (auto self = weak.lock()) (self.get()->*handler)(n);
                                }));
    };
    observe(systemVolumeDidChange, &VideoPlayerVC::systemVolumeChanged);
    observe(UIApplicationWillEnterForegroundNotification, &VideoPlayerVC::appBecomeActive);
    observe(UIApplicationDidEnterBackgroundNotification, &VideoPlayerVC::appWillResignActive);
    observe(AVAudioSessionInterruptionNotification, &VideoPlayerVC::handleInterruption);
    observe(AVAudioSessionRouteChangeNotification, &VideoPlayerVC::handleRouteChange);
}

void VideoPlayerVC::systemVolumeChanged(const Notification& notification) {
    auto reason = userInfoValue<std::string>(notification, "Reason");
    if (!reason || *reason != "ExplicitVolumeChange") return;
    auto volume = userInfoNumber(notification, "Volume");
    if (!volume) return;
    float level = static_cast<float>(*volume);
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    DispatchQueue::main()->async([weak, level] {
        if (auto self = weak.lock()) self->showSystemPanel(false, level);
    });
}

void VideoPlayerVC::handleInterruption(const Notification& notification) {
    auto type = userInfoNumber(notification, AVAudioSessionInterruptionTypeKey);
    if (!type) return;
    auto manager = playerManager();
    if (*type == 1) {
        bool wasPlaying = !manager->mpvManager->getFlag("pause");
        isPlayingBeforeInterruption = wasPlaying;
        if (wasPlaying) manager->pause(true);
    } else if (*type == 0) {
        if (isPlayingBeforeInterruption) manager->resume(true);
    }
}

void VideoPlayerVC::handleRouteChange(const Notification& notification) {
    for (const auto& output : AVAudioSession::sharedInstance()->currentRoute().outputs)
        if (output.portType == AVAudioSessionPortAirPlay) {
            updateMirrorCastRouteLabel();
            break;
        }
    auto previous = userInfoValue<AVAudioSessionRouteDescription>(notification, AVAudioSessionRouteChangePreviousRouteKey);
    if (!previous || previous->outputs.empty()) return;
    const std::string& port = previous->outputs.front().portType;
    if (port == AVAudioSessionPortHeadphones || port == AVAudioSessionPortBluetoothA2DP ||
        port == AVAudioSessionPortBluetoothLE || port == AVAudioSessionPortBluetoothHFP) {
        auto manager = playerManager();
        bool wasPlaying = !manager->mpvManager->getFlag("pause");
        isPlayingBeforeInterruption = wasPlaying;
        if (wasPlaying) manager->pause(true);
    }
}

void VideoPlayerVC::appWillResignActive(const Notification&) {
    if (AppRenderCoordinator::shared().isPlayingOnExternalScreen) return;
    auto manager = playerManager();
    // Picture in picture never runs here (the platform has none), so only the setting decides.
    if (!CXDefaults::boolForKey("playInBackground", false)) manager->pause(false);
    isLandScapeBeforeAppGoBackground = UIDeviceOrientationIsLandscape(CXUtils::currentDeviceOrientation());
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
        changeOrientationBtn->setSelected(true);
        updateNavigationControls(true);
    }
    manager->mpvManager->setWindowMinimized(false);
    NotificationCenter::defaultCenter()->post(renderViewSizedNotification);
}

// ---- Buttons ----

void VideoPlayerVC::restartControlPanelHiddenTimer() {
    if (controlPanelHiddenTimer) controlPanelHiddenTimer->invalidate();
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    controlPanelHiddenTimer = Timer::scheduledTimer(double(CXDefaults::integer("defaultAutoHideInterval", 5)), false,
                                                    [weak](const std::shared_ptr<Timer>&) {
                                                        if (auto self = weak.lock()) self->controlPanelHiddenTimerAction();
                                                    });
}

void VideoPlayerVC::loadingHandOff() {
    loadingIndicator->startAnimating();
    centerSpeedLabel->setHidden(false);
    disableControlsWhileLoading();
    playerManager()->pause(true);
}

void VideoPlayerVC::dismissAction(UIButton&) {
    CXLogger::info("[VideoPlayerVC] dismiss start");
    auto manager = playerManager();
    manager->stop(true);
    manager->stopManually = true;
    CXLogger::info("[VideoPlayerVC] dismiss end");
    dismiss(true);
}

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
    manager->savePlayProgress(false, true);
    manager->playNextItem();
}

void VideoPlayerVC::restoreScreenAction(UIButton& sender) {
    sender.setHidden(true);
    pinchScale = 1;
    auto& mpv = *playerManager()->mpvManager;
    for (const char* property : {"video-scale-x", "video-scale-y"})
        if (mpv.getDouble(property) != 1) mpv.setDouble(property, 1);
}

void VideoPlayerVC::lockScreenAction(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    isLocked = sender.isSelected();
    applyLockState();
    currentOrientation = static_cast<int>(CXUtils::currentDeviceOrientation());
    UIViewController::attemptRotationToDeviceOrientation();
}

void VideoPlayerVC::changeOrientationAction(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    UIViewController::attemptRotationToDeviceOrientation();
    if (sender.isSelected()) {
        manuallyChangeToLandscape = true;
        manuallyChangeToPortrait = false;
        CXUtils::requestOrientation(UIDeviceOrientation::landscapeRight, UIInterfaceOrientationMask::landscape);
    } else {
        manuallyChangeToPortrait = true;
        manuallyChangeToLandscape = false;
        CXUtils::requestOrientation(UIDeviceOrientation::portrait, UIInterfaceOrientationMask::portrait);
    }
}

void VideoPlayerVC::showSettingsAction(UIButton&) {
    restartControlPanelHiddenTimer();
    VideoSettingsVC::registerInterfaceFile();
    auto storyboard = UIStoryboard::named(VideoSettingsVC::storyboardName);
    auto panel = storyboard ? std::dynamic_pointer_cast<VideoSettingsVC>(
                                  storyboard->instantiateViewController(VideoSettingsVC::identifier))
                            : nullptr;
    if (!panel) return;
    panel->playerVC = std::static_pointer_cast<VideoPlayerVC>(shared());
    panel->modalPresentationStyle = UIModalPresentationStyle::custom;
    panel->transitioningDelegate = actionTransitionManager;
    present(panel, true);
}

void VideoPlayerVC::showPlaylistAction(UIButton& sender) {
    std::printf("show playlist\n");
    auto popover = playlistPopoverVC();
    popover->modalPresentationStyle = UIModalPresentationStyle::popover;
    if (auto controller = popover->popoverPresentationController()) {
        controller->permittedArrowDirections = 0;
        controller->delegate = std::static_pointer_cast<VideoPlayerVC>(shared());
        controller->sourceView = std::static_pointer_cast<UIView>(sender.shared_from_this());
    }
    present(popover, true);
}

void VideoPlayerVC::showCastPlaylistAction(UIButton& sender) {
    std::printf("show cast playlist\n");
    auto popover = playlistPopoverVC();
    popover->modalPresentationStyle = UIModalPresentationStyle::popover;
    if (auto controller = popover->popoverPresentationController()) {
        controller->permittedArrowDirections = 0;
        controller->delegate = std::static_pointer_cast<VideoPlayerVC>(shared());
        controller->sourceView = std::static_pointer_cast<UIView>(sender.shared_from_this());
    }
    present(popover, true);
}

UIModalPresentationStyle VideoPlayerVC::adaptivePresentationStyle(UIPresentationController&, const UITraitCollection&) {
    return UIModalPresentationStyle::none;
}

void VideoPlayerVC::playAndPauseAction(UIButton& sender) {
    restartControlPanelHiddenTimer();
    castPlayAndPauseAction(sender);
}

void VideoPlayerVC::castPlayAndPauseAction(UIButton&) {
    auto manager = playerManager();
    if (manager->mpvManager->getFlag("pause")) manager->resume(true);
    else manager->pause(true);
}

void VideoPlayerVC::fastForwardAction(UIButton& sender) {
    showJumpOSD(true);
    restartControlPanelHiddenTimer();
    (void)sender;
    playerManager()->seekBy(double(CXDefaults::integer("DefaultJumpInterval", 10)));
}

void VideoPlayerVC::rewindAction(UIButton&) {
    showJumpOSD(false);
    restartControlPanelHiddenTimer();
    playerManager()->seekBy(-double(CXDefaults::integer("DefaultRewindJumpInterval", 10)));
}

void VideoPlayerVC::castFastForwardAction(UIButton&) {
    showJumpOSD(true);
    playerManager()->seekBy(double(CXDefaults::integer("DefaultJumpInterval", 10)));
}

void VideoPlayerVC::castRewindAction(UIButton&) {
    showJumpOSD(false);
    playerManager()->seekBy(-double(CXDefaults::integer("DefaultRewindJumpInterval", 10)));
}

void VideoPlayerVC::nextAction(UIButton&) {
    if (!playerManager()->hasAdjacentItem(true)) return;
    restartControlPanelHiddenTimer();
    loadingHandOff();
    playerManager()->playNextItem();
}

void VideoPlayerVC::previousAction(UIButton&) {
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

void VideoPlayerVC::castPreviousAction(UIButton&) {
    if (!playerManager()->hasAdjacentItem(false)) return;
    loadingHandOff();
    playerManager()->playPreviousItem();
}

void VideoPlayerVC::scaleAction(UIButton&) {
    restartControlPanelHiddenTimer();
    auto manager = playerManager();
    manager->aspectRatio = manager->aspectRatio == VideoAspectRatio::ratio_filling ? VideoAspectRatio::ratio_default
                                                                                   : VideoAspectRatio::ratio_filling;
    manager->requestVideoLayoutUpdate();
}

void VideoPlayerVC::recordingVideo(UIButton&) {}
