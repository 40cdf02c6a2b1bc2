// The classic screen's answers to its controller: play state, loading, speed, time, failures,
// item switches, and the picture's shape on the render view.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/UIKit/ProgressHUD.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

constexpr const char* renderViewSizedNotification = "renderViewSized";

// Runs `body` later on the main queue while the screen still exists.
void runOnMainWeakly(VideoPlayerVC& screen, std::function<void(VideoPlayerVC&)> body) {
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(screen.shared());
    DispatchQueue::main()->async([weak, body = std::move(body)] {
        if (auto self = weak.lock()) body(*self);
    });
}

bool isLandscape(const CGRect& frame) { return frame.height() < frame.width(); }

// mpv reads a "w:h" text as a shape; anything else leaves the shape to the video ("-1").
std::string checkedAspectText(const std::string& text) {
    static const std::regex shape(R"(^\d+(\.\d+)?:\d+(\.\d+)?$)");
    return std::regex_match(text, shape) ? text : "-1";
}

void setFill(CXPlaybackSlider& slider, float value, float cache, bool withCache) {
    slider.setValue(value);
    const double width = slider.bounds().width();
    slider.progressViewWidthConstraint()->setConstant(width * std::clamp(value, 0.0f, 1.0f));
    if (withCache) {
        slider.setCacheValue(cache);
        slider.cacheViewWidthConstraint()->setConstant(width * std::clamp(cache, 0.0f, 1.0f));
    }
}

} // namespace

std::string VideoPlayerVC::plexSecureAddressDomain() {
    return CXDefaults::string("plexSecureAddressDomain").value_or("plex.direct");
}

// ---- Item switches ----

void VideoPlayerVC::playMediaItemOnMain(const MediaItem& mediaItem,
                                        const std::optional<CloudDriveMediaSource>& selectedCloudMediaSource) {
    runOnMainWeakly(*this, [mediaItem, selectedCloudMediaSource](VideoPlayerVC& self) {
        self.playMediaItem(mediaItem, self.playerManager()->playableMediaItemList, selectedCloudMediaSource);
    });
}

void VideoPlayerVC::playMediaServerItemOnMain(const MediaServerItem& item,
                                              const std::optional<MediaServerMediaSource>& mediaSource,
                                              const std::shared_ptr<MediaServerFileProvider>& mediaServerFileProvider,
                                              const std::shared_ptr<PlexServerFileProvider>& plexServerFileProvider,
                                              const std::vector<MediaServerItem>& itemList) {
    runOnMainWeakly(*this, [=](VideoPlayerVC& self) {
        self.playMediaServerItem(item, mediaSource, mediaServerFileProvider, plexServerFileProvider, itemList);
    });
}

void VideoPlayerVC::playFileObjectOnMain(const std::shared_ptr<FileObject>& fileObject,
                                         const std::vector<std::shared_ptr<FileObject>>& fileObjectList) {
    runOnMainWeakly(*this, [fileObject, fileObjectList](VideoPlayerVC& self) {
        self.loadingIndicator->startAnimating();
        self.centerSpeedLabel->setHidden(false);
        auto manager = self.playerManager();
        const auto selectedSource = manager->selectedCloudMediaSource;
        std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(self.shared());
        std::weak_ptr<MPVPlayerManager> weakManager = manager;
        SharedUtils::refreshCloudDriverToken(manager->fileSourceProvider, [=](std::optional<FileSourceProvider> renewed) {
            auto manager = weakManager.lock();
            if (!manager) return;
            // The controller's providers are main-thread state: read and change them there.
            DispatchQueue::main()->async([=] {
                auto screen = weak.lock();
                if (screen && manager->fileSourceProvider && isCloudDrive(manager->fileSourceProvider->type) && renewed) {
                    manager->fileSourceProvider = renewed;
                    manager->fileProvider = makeFileProvider(*renewed);
                }
                auto provider = manager->fileProvider;
                auto account = manager->fileSourceProvider;
                DispatchQueue::global()->async([=] {
                    SharedUtils::getPlaybackInfo(
                        fileObject, fileObjectList, {}, provider, account, [=](SharedUtils::PlaybackInfo info) {
                            DispatchQueue::main()->async([=] {
                                auto screen = weak.lock();
                                if (!screen) return;
                                if (!info.url) {
                                    // Nothing to play: say so rather than spin for ever.
                                    CXLogger::warning("[VideoPlayerVC] the next file resolved to no address");
                                    screen->playbackDidFail();
                                    return;
                                }
                                URLPlayRequest request(*info.url);
                                request.fileObjectList = fileObjectList;
                                request.sameFolderSubtitleList = manager->sameFolderSubtitleList;
                                request.cloudDriveSubtitleList = info.cloudSubtitles;
                                request.basicAccessToken = info.webDavToken;
                                request.bearerAccessToken = info.googleToken;
                                request.fileObject = fileObject;
                                request.fileSource = manager->fileSource;
                                request.fileProvider = manager->fileProvider;
                                request.cloudMediaSourceList = info.playSources;
                                request.selectedCloudMediaSource = selectedSource;
                                screen->playFileObject(request);
                            });
                        });
                });
            });
        });
    });
}

void VideoPlayerVC::closePlayerOnMain() {
    runOnMainWeakly(*this, [](VideoPlayerVC& self) {
        auto sender = UIButton::make(UIButton::ButtonType::custom);
        self.dismissAction(*sender);
    });
}

// ---- Play state, loading, speed ----

void VideoPlayerVC::playbackStateDidChange(bool isPaused) {
    runOnMainWeakly(*this, [isPaused](VideoPlayerVC& self) {
        auto image = UIImage::named(isPaused ? "ios_player_play" : "ios_player_pause");
        self.playPauseBtn->setImage(image);
        self.castPlayPauseBtn->setImage(image);
    });
}

void VideoPlayerVC::showLoadingOnMain() {
    runOnMainWeakly(*this, [](VideoPlayerVC& self) {
        self.loadingIndicator->startAnimating();
        self.centerSpeedLabel->setHidden(false);
    });
}

void VideoPlayerVC::hideLoadingOnMain() {
    runOnMainWeakly(*this, [](VideoPlayerVC& self) {
        if (!self.loadingIndicator->isAnimating()) return;
        self.loadingIndicator->stopAnimating();
        self.centerSpeedLabel->setHidden(true);
    });
}

void VideoPlayerVC::playbackSpeedDidChange(double speed) {
    runOnMainWeakly(*this, [speed](VideoPlayerVC& self) {
        for (const auto& button : {self.speedBtn, self.castSpeedBtn}) {
            button->setTitle(playbackRateString(speed));
            button->menu = self.speedMenu();
        }
    });
}

void VideoPlayerVC::subtitleTracksDidChange() {
    runOnMainWeakly(*this, [](VideoPlayerVC& self) { self.subtitleMenu(); });
}

// ---- Start, load, failure ----

void VideoPlayerVC::fileDidStart() {
    runOnMainWeakly(*this, [](VideoPlayerVC& self) {
        self.updateVersionMenu();
        self.updateNavigationControls(isLandscape(self.videoRenderView->frame()));
        const auto& item = self.playerManager()->currentPlayableMediaItem;
        const bool local = item && !item->isFromMediaServer &&
                           (item->fileSourceType == FileSourceProviderType::Local || !item->fileSourceId);
        self.topSpeedLabel->setHidden(local);
    });
}

void VideoPlayerVC::videoDidLoad() {
    runOnMainWeakly(*this, [](VideoPlayerVC& self) { self.refreshAfterLoad(); });
}

void VideoPlayerVC::refreshAfterLoad() {
    endCreditsSkipDone_ = false;
    auto manager = playerManager();
    if (UIScreen::screens().size() < 2)
        updateNavigationControls(isLandscape(videoRenderView->frame()));
    else
        updateCastPosters();
    enableControlsAfterLoading();
    subtitleMenu();
    if (loadingIndicator->isAnimating()) {
        loadingIndicator->stopAnimating();
        centerSpeedLabel->setHidden(true);
    }
    updateNowPlayingInfo();
    if (manager->mpvManager) {
        const double speed = manager->mpvManager->getDouble("speed");
        playbackSpeedDidChange(speed);
        // The engine reports pause changes only: a file that starts playing without one
        // (the first pause notice came before this screen listened) would keep the play
        // symbol while it plays.
        auto image = UIImage::named(manager->mpvManager->getFlag("pause") ? "ios_player_play" : "ios_player_pause");
        playPauseBtn->setImage(image);
        castPlayPauseBtn->setImage(image);
    }
    applyVideoColorOnLoad();
    chapterBtn->menu = chapterMenu();
    changeOrientationBtn->setEnabled(false);
    // A turn right after the load would resize the picture while it is being set up.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    DispatchQueue::main()->asyncAfter(2.0, [weak] {
        if (auto self = weak.lock()) self->changeOrientationBtn->setEnabled(true);
    });
    manager->markCurrentItemRecentlyPlayed();
    setNeedsUpdateOfSupportedInterfaceOrientations();
    autoSkipIntroIfNeeded();
}

void VideoPlayerVC::applyVideoColorOnLoad() {
    auto manager = playerManager();
    const bool locked = CXDefaults::boolForKey("lockVideoColor", false);
    const std::pair<VideoEqualizerType, const char*> kinds[] = {
        {VideoEqualizerType::brightness, "videoColorBrightnessMPV"},
        {VideoEqualizerType::saturation, "videoColorSaturationMPV"},
        {VideoEqualizerType::contrast, "videoColorContrastMPV"},
        {VideoEqualizerType::hue, "videoColorHUEMPV"},
        {VideoEqualizerType::gamma, "videoColorGammaMPV"},
    };
    for (const auto& [kind, key] : kinds)
        manager->setVideoEqualizer(kind, locked ? CXDefaults::integer(key, 0) : 0, false);
}

void VideoPlayerVC::playbackDidFail() {
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        std::string message = localized("Player.Playback.Failed");
        std::optional<PlayableMediaItem> item;
        if (self) item = self->playerManager()->currentPlayableMediaItem;
        if (self)
            if (const auto& reason = self->playerManager()->playbackFailureReason) message += "\n" + *reason;
        if (item && item->url.absoluteString().find(plexSecureAddressDomain()) != std::string::npos)
            message = localized("Plex.Relay.Limit");
        // One outcome, one button: the player closes whichever was pressed.
        CXAlert::show(std::nullopt, message, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt,
                      false, [weak, item] {
                          if (item && item->openWithInfo && item->openWithInfo->onFailed) {
                              const std::string& text = *item->openWithInfo->onFailed;
                              auto url = URL::string(text);
                              // The text comes from the app that asked to play: only addresses
                              // of an allowed scheme leave the app, never local content.
                              if (url && OpenWithParams::mayOpenCallback(text)) {
                                  CXLogger::info("Calling: " + url->redactedString());
                                  DispatchQueue::main()->async([url = *url] { UIApplication::shared().open(url); });
                              } else if (url) {
                                  CXLogger::warning("[VideoPlayerVC] the failure callback is not opened: scheme not allowed");
                              }
                          }
                          if (auto self = weak.lock()) {
                              auto sender = UIButton::make(UIButton::ButtonType::custom);
                              self->dismissAction(*sender);
                          }
                      });
    });
}

// ---- Time ----

void VideoPlayerVC::seekWasRefused() {
    runOnMainWeakly(*this,
                    [](VideoPlayerVC&) { ProgressHUD::showError(localized("Player.Seek.Unreachable")); });
}

void VideoPlayerVC::playTimeDidUpdate(const MediaTime& current, const MediaTime& total, float progress) {
    runOnMainWeakly(*this, [current, total, progress](VideoPlayerVC& self) {
        auto manager = self.playerManager();
        if (!self.isSlidingProgress) {
            const std::string now = current.stringRepresentation(0);
            for (const auto& label : {self.currentTimeLabel, self.castCurrentTimeLabel, self.leftTimeLabel})
                label->setText(now);
            std::string whole = total.stringRepresentation(0);
            if (CXDefaults::integer("progressBarTimeType", 0) != 0) whole = "-" + whole;
            for (const auto& label : {self.totalTimeLabel, self.castTotalTimeLabel, self.rightTimeLabel})
                label->setText(whole);
            const double duration = manager->currentDuration;
            float cache = 0;
            if (duration > 0 && manager->mpvManager)
                cache = static_cast<float>(manager->mpvManager->getInt("demuxer-cache-time")) /
                        static_cast<float>(duration);
            for (const auto& slider : {self.playbackSlider, self.castPlaybackSlider})
                setFill(*slider, progress, cache, duration > 0);
        }
        self.centerProgressView->setValue(progress);
        self.updateNowPlayingProgress(current, progress);
        self.updateSkipIntroButton();
        self.updateSkipEndButton();
        if (self.playingTimeChanged) {
            if (self.tryResizeTimes <= 4) {
                NotificationCenter::defaultCenter()->post(renderViewSizedNotification);
                ++self.tryResizeTimes;
            }
        } else {
            const auto seconds = static_cast<int64_t>(current.second);
            if (self.recordedPlayTimeSeconds != 0 && static_cast<int64_t>(self.recordedPlayTimeSeconds) != seconds)
                self.playingTimeChanged = true;
            self.recordedPlayTimeSeconds = static_cast<double>(seconds);
        }
        self.autoSkipEndCreditsIfNeeded();
    });
}

// ---- The picture's shape ----

CGRect VideoPlayerVC::playbackScreenBounds(const CGRect& renderViewFrame) {
    auto screens = UIScreen::screens();
    CGRect bounds = screens.size() < 2 ? UIScreen::main()->bounds() : screens[1]->bounds();
    if (isLandscape(bounds) != isLandscape(renderViewFrame))
        bounds = {bounds.origin, {bounds.height(), bounds.width()}};
    return bounds;
}

void VideoPlayerVC::setVideoScale(double scale) {
    auto& mpv = *playerManager()->mpvManager;
    for (const char* property : {"video-scale-x", "video-scale-y"})
        if (mpv.getDouble(property) != scale) mpv.setDouble(property, scale);
    view()->layoutIfNeeded();
}

void VideoPlayerVC::resetVideoScale() { setVideoScale(1); }

void VideoPlayerVC::applyAspectOverride() {
    playerManager()->mpvManager->setString("video-aspect-override",
                                           checkedAspectText(ratioText(playerManager()->aspectRatio)));
}

void VideoPlayerVC::applyStretchAspectOverride() {
    auto manager = playerManager();
    const auto rotation = manager->currentVideoParamsRotation;
    if (!rotation || (*rotation != 90 && *rotation != 270)) {
        applyAspectOverride();
        return;
    }
    // A turned picture: its stored shape is the screen's, height first.
    const CGRect r = playbackScreenBounds(videoRenderView->frame());
    const std::string text = std::to_string(static_cast<int64_t>(r.height() / 10)) + ":" +
                             std::to_string(static_cast<int64_t>(r.width() / 10));
    manager->mpvManager->setString("video-aspect-override", checkedAspectText(text));
}

void VideoPlayerVC::fillScreenWithVideo() {
    auto manager = playerManager();
    auto& mpv = *manager->mpvManager;
    const int64_t w = mpv.getInt("width"), h = mpv.getInt("height");
    if (w * h <= 0) return;
    const CGRect r = playbackScreenBounds(videoRenderView->frame());
    double aspect = double(w) / double(h);
    if (manager->currentVideoParamsRotation == 90 || manager->currentVideoParamsRotation == 270)
        aspect = double(h) / double(w);
    double fittedWidth, fittedHeight;
    if (isLandscape(videoRenderView->frame())) {
        fittedWidth = aspect * r.height();
        fittedHeight = r.height();
    } else {
        fittedWidth = r.width();
        fittedHeight = r.width() / aspect;
    }
    const double sx = std::max(fittedWidth, r.width()) / std::min(fittedWidth, r.width());
    const double sy = std::max(fittedHeight, r.height()) / std::min(fittedHeight, r.height());
    const double scale = std::max(sx, sy);
    auto strong = std::static_pointer_cast<VideoPlayerVC>(shared());
    UIView::animate(0.25, [strong, scale] { strong->setVideoScale(scale); },
                    [strong](bool) { strong->applyAspectOverride(); });
    CXDefaults::set(static_cast<int64_t>(manager->aspectRatio), "videoAspectRatio");
    UserDefaults::standard()->synchronize();
}

void VideoPlayerVC::updateVideoLayout() {
    auto manager = playerManager();
    if (!manager->mpvManager) return;
    auto strong = std::static_pointer_cast<VideoPlayerVC>(shared());
    const auto ratio = manager->aspectRatio;
    if (ratio == VideoAspectRatio::ratio_filling) {
        fillScreenWithVideo();
    } else {
        const bool stretch = ratio == VideoAspectRatio::ratio_stretch;
        UIView::animate(0.25, [strong] { strong->resetVideoScale(); },
                        [strong, stretch](bool) {
                            if (stretch)
                                strong->applyStretchAspectOverride();
                            else
                                strong->applyAspectOverride();
                        });
        CXDefaults::set(static_cast<int64_t>(ratio), "videoAspectRatio");
        UserDefaults::standard()->synchronize();
    }
    manager->updateSubtitleMargins();
    std::weak_ptr<VideoPlayerVC> weak = strong;
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->updateScaleButtonImage();
    });
}
