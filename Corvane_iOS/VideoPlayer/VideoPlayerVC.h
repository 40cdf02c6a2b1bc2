#pragma once
// The classic (libmpv) player screen: its outlets and state, its life cycle from loading to
// deallocation, its answers about orientation, status bar and home indicator, the control
// overlay, the speed, chapter, subtitle and version menus and the keyboard commands. It plays
// through one MPVPlayerManager bound to its render view and is that controller's video
// delegate. Made by the "Player"/"VideoPlayerVC" interface-file builder; main thread only.

#include "Corvane_iOS/Playback/MPVPlayerVideoDelegate.h"
#include "Corvane_iOS/Playback/PlayerCapture.h"
#include "Platform/AVFoundation/AVPictureInPictureController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/QuickLook/QLPreviewController.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ActionViewTransitionManager;
class CXAlert;
class CXDownloadTask;
class CXPlaybackSlider;
class MPVolumeView;
enum class NetworkStatusType;
class NetworkSpeedCalculator;
class PlaylistPopoverVC;
class UIMenu;
class MetalRenderView;
class MPVPlayerManager;
class Timer;
class UIActivityIndicatorView;
class UIButton;
class UIImageView;
struct UIKeyCommand;
class UILabel;
class UIPinchGestureRecognizer;
class UIProgressView;
class VideoPreviewView;
class UIGestureRecognizer;
struct UITouch;
class UIViewPropertyAnimator;
class UIWindowScene;
struct URLPlayRequest;
struct MediaItem;
struct DisplayMediaItem;
struct MediaServerItem;
struct MediaServerMediaSource;
struct PlaylistPlayableMediaItem;
struct CloudDriveMediaSource;
class MediaServerFileProvider;
class PlexServerFileProvider;
class Drive115FileProvider;
struct AliyunVipInfo;
struct Drive115UserInfo;
struct MediaServerExternalUrl;
struct PlayableMediaItem;
struct NSError;
enum class FileSourceProviderType;

// What the current one-finger slide over the video changes.
enum class SliderGestureType : int { volume = 0, brightness = 1, progress = 2, none = 3 };

class VideoPlayerVC : public UIViewController,
                      public UIAdaptivePresentationControllerDelegate,
                      public UIDocumentPickerDelegate,
                      public MPVPlayerVideoDelegate,
                      public PlayerCaptureDelegate,
                      public PlayerCaptureScreen,
                      public QLPreviewControllerDataSource,
                      public AVPictureInPictureControllerDelegate,
                      public AVPictureInPictureSampleBufferPlaybackDelegate {
public:
    static constexpr const char* storyboardName = "Player";
    static constexpr const char* identifier = "VideoPlayerVC";
    // Registers the screen's builder under "Player"/"VideoPlayerVC". Idempotent.
    static void registerInterfaceFile();

    VideoPlayerVC();
    ~VideoPlayerVC() override;

    // ---- Starting items (main queue; the slow steps run on a global queue) ----
    // Each enters the loading state at once and ends in showResumeAlert, in the controller's
    // load (requests and plain URLs) or in a failure alert whose confirm closes the screen. A
    // screen gone by the time a background step returns drops the result.
    void playFileObject(const URLPlayRequest& request);
    void playMediaItem(const MediaItem& mediaItem, const std::vector<PlaylistPlayableMediaItem>& playlist,
                       const std::optional<CloudDriveMediaSource>& selected);
    void playDisplayMediaItem(const DisplayMediaItem& item, const std::vector<PlaylistPlayableMediaItem>& playlist);
    // Virtual so that a screen registered under the storyboard name can take the hand-over.
    virtual void playMediaServerItem(const MediaServerItem& item, const std::optional<MediaServerMediaSource>& source,
                                     const std::shared_ptr<MediaServerFileProvider>& mediaServerFileProvider,
                                     const std::shared_ptr<PlexServerFileProvider>& plexServerFileProvider,
                                     const std::vector<MediaServerItem>& itemList);
    // The start position of an item with a saved one ("resumePlaySetType": ask, resume, replay),
    // then the load.
    void showResumeAlert(const PlayableMediaItem& item);
    // Off the main queue: completes an episode, its intro end and the stream from the server,
    // waiting at most the client's request time-out (on the shared clock) for each answer, then
    // hands the item to the screen, if it is still there. `lastSourceIndex` is the screen's
    // lastMediaServerMediaSourceIndex, read on the main queue.
    static void prepareMediaServerItem(MediaServerItem item, std::optional<MediaServerMediaSource> source,
                                       std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider,
                                       std::weak_ptr<VideoPlayerVC> screen, std::vector<MediaServerItem> itemList,
                                       std::shared_ptr<PlexServerFileProvider> plexServerFileProvider,
                                       int lastSourceIndex);
    // The error alert of a failed start; its confirm closes the screen when it is still there.
    static void showPlaybackFailedAlert(const std::weak_ptr<VideoPlayerVC>& screen, std::optional<std::string> title,
                                        const std::string& message);
    static void showPlaybackNotExistAlert(const std::weak_ptr<VideoPlayerVC>& screen);
    void updateMirrorCastDescription() { updateMirrorCastRouteLabel(); }
    // The drives' notices while an original plays (main queue). Aliyun's: outside-app playback
    // needs its membership. 115's, for the basic level: playback pauses; with `provider` the
    // upgrade asks the drive for the purchase page, without it opens drive115ProductURL.
    void showAliyunNoticeIfNeeded(const std::optional<AliyunVipInfo>& info);
    // The alert of a library item that resolved to no address: an expired 139 token, the
    // resolver's error (115's code 406 offers the upgrade), or "not exist".
    void showLibraryItemFailure(const MediaItem& item, const std::optional<NSError>& error);
    void show115NoticeIfNeeded(const std::optional<Drive115UserInfo>& info,
                               const std::shared_ptr<Drive115FileProvider>& provider);

    // ---- Outlets (the scene connects every one) ----
    std::shared_ptr<UIImageView> topBGView, bottomBGView;
    std::shared_ptr<UIView> controlStackView, leftStackView;
    std::shared_ptr<UIView> systemStatusView;
    std::shared_ptr<UILabel> systemTimeLabel, batteryPercentageLabel;
    std::shared_ptr<UIImageView> batteryChargingImage, batteryImage;
    std::shared_ptr<UILabel> videoTitleLabel;
    std::shared_ptr<UIView> sliderBgView;
    std::shared_ptr<CXPlaybackSlider> playbackSlider;
    std::shared_ptr<UIButton> backBtn, settingBtn, lockScreenBtn, changeOrientationBtn, captureImgBtn, generateGifBtn,
        recordVideoBtn, speedBtn;
    std::shared_ptr<UIButton> previousBtn, rewindBtn, playPauseBtn, fastForwardBtn, nextBtn;
    std::shared_ptr<UIButton> versionBtn, subtitleBtn, scaleBtn, playlistBtn, chapterBtn;
    // The window's own full screen, shown where the host can give one (the desktop).
    std::shared_ptr<UIButton> fullScreenBtn;
    std::shared_ptr<UILabel> currentTimeLabel, totalTimeLabel;
    std::shared_ptr<UIImageView> systemControlTypeImgView;
    std::shared_ptr<UIProgressView> systemControlProgress;
    std::shared_ptr<UIView> videoColorInfoView, videoColorInfoContentView;
    std::shared_ptr<UILabel> videoColorInfoLabel;
    std::shared_ptr<UIActivityIndicatorView> loadingIndicator;
    std::shared_ptr<UILabel> centerSpeedLabel;
    std::shared_ptr<MetalRenderView> videoRenderView;
    std::shared_ptr<UIView> pipContainerView;
    std::shared_ptr<UIButton> pipBtn, mirrorCastBtn, castBackBtn;
    std::shared_ptr<UIView> mirrorControlView; // the cast panel
    std::shared_ptr<UILabel> mirrorCastTitleLabel, mirrorCastSubtitleLabel;
    std::shared_ptr<UIImageView> backgroundPosterImage;
    std::shared_ptr<UIView> castPosterImageContainerView;
    std::shared_ptr<UIImageView> castPosterImage;
    std::shared_ptr<UIView> castTVHeaderView, castSliderBgView;
    std::shared_ptr<CXPlaybackSlider> castPlaybackSlider;
    std::shared_ptr<UILabel> castCurrentTimeLabel, castTotalTimeLabel;
    std::shared_ptr<UIButton> castPreviousBtn, castRewindBtn, castPlayPauseBtn, castFastForwardBtn, castNextBtn,
        castPlaylistBtn, castVersionBtn, castSpeedBtn, castSubtitleBtn;
    std::shared_ptr<UIView> castBottomStackView;
    std::shared_ptr<UIView> controlView; // the whole control overlay
    std::shared_ptr<UIView> systemControlView;
    std::shared_ptr<UIView> topStackView, rightStackView, durationStackView, videoControlView;
    std::shared_ptr<UIView> speedView;
    std::shared_ptr<UILabel> speedViewLabel;
    std::shared_ptr<UIView> centerTimeView, centerTimeIntervalView;
    std::shared_ptr<UILabel> leftTimeLabel, rightTimeLabel;
    // The thin played-fraction bar of the seek preview.
    std::shared_ptr<CXPlaybackSlider> centerProgressView;
    std::shared_ptr<UIImageView> backwardTimeImageView, forwardTimeImageView;
    std::shared_ptr<UILabel> centerTimeIntervalLabel;
    std::shared_ptr<UIView> osdView;
    std::shared_ptr<UIImageView> osdImageView;
    std::shared_ptr<UILabel> osdTimeLabel;
    std::shared_ptr<UIImageView> networkTypeImageView;
    std::shared_ptr<UILabel> topSpeedLabel;
    std::shared_ptr<UIButton> skipIntroBtn, skipEndBtn, restoreScreenBtn;
    // The auto-skip notices draw their own text.
    std::shared_ptr<UILabel> autoSkipIntroOSDView, autoSkipIntroOSDLabel, autoSkipEndOSDView, autoSkipEndOSDLabel;
    std::shared_ptr<NSLayoutConstraint> outletRenderViewLeadingConstraint, outletRenderViewTrailingConstraint,
        outletRenderViewTopConstraint, outletRenderViewBottomConstraint;
    std::shared_ptr<NSLayoutConstraint> castDistanceForHeaderTVIcon, playbackSliderHeightConstraint,
        castPlaybackSliderHeightConstraint;

    // ---- State ----
    // Strong copies of the render-view constraint outlets; the external-screen code replaces them.
    std::shared_ptr<NSLayoutConstraint> renderViewLeadingConstraint, renderViewTrailingConstraint,
        renderViewTopConstraint, renderViewBottomConstraint;
    bool manuallyChangeToLandscape = false;
    bool manuallyChangeToPortrait = false;
    bool isPlayingBeforeInterruption = false;
    std::optional<std::string> drive115ProductURL;
    std::shared_ptr<UIView> captureView;
    std::optional<std::string> captureURL;
    bool isTakingSnapshot = false;
    std::shared_ptr<Timer> recordTimer, recordAnimationTimer;
    std::weak_ptr<MPVolumeView> mpVolumeView;
    bool isLocked = false;
    std::shared_ptr<Timer> controlPanelHiddenTimer;
    bool isControlPanelHidden = false;
    std::shared_ptr<Timer> systemPanelHiddenTimer;
    std::shared_ptr<Timer> systemStatusTimer;
    bool isActive = true;
    SliderGestureType sliderGestureType = SliderGestureType::none;
    float slidePositionOnGestureBegain = 0;
    double horizontalTranslationOnGestureBegain = 0;
    std::shared_ptr<ActionViewTransitionManager> actionTransitionManager;
    // The device orientation kept while the controls are locked (a UIDeviceOrientation).
    int currentOrientation = 0;
    bool isPortraitBeforePlaying = true;
    bool isLandScapeBeforeAppGoBackground = false;
    bool isSlidingProgress = false;
    bool isMakingGif = false;
    bool isRecordingVideo = false;
    int lastMediaServerMediaSourceIndex = 0;
    bool isLoadedExtrenalPlay = false;
    bool viewHasLoaded = false;
    int tryResizeTimes = 0;
    bool playingTimeChanged = false;
    double recordedPlayTimeSeconds = 0;
    double pinchScale = 1.0;
    static constexpr double maxScale = 1.5;
    static constexpr double minScale = 0.5;
    std::shared_ptr<CXAlert> cellularAlert;
    // The network type the overlay shows and reacts to: the shared detector's stored type
    // (tests give a detector over a path double).
    std::function<NetworkStatusType()> networkStatus;
    // The stream-speed sampler whose text fills topSpeedLabel and centerSpeedLabel.
    std::shared_ptr<NetworkSpeedCalculator> speedCalculator;
    // The downloads this screen paused while it is up; resumed when it goes away.
    std::vector<std::shared_ptr<CXDownloadTask>> downloadsPausedForPlayback;
    void resumeDownloadsPausedForPlayback();

    // ---- Lazily made and computed parts ----
    // The controller: a plain one until viewDidLoad binds one to the render view.
    std::shared_ptr<MPVPlayerManager> playerManager() override;
    // The hidden route picker; its button opens the system's picker where there is one.
    std::shared_ptr<UIView> routePicker();
    // The playlist popover; its picks come to handlePlaylistSelection.
    std::shared_ptr<PlaylistPopoverVC> playlistPopoverVC();
    std::shared_ptr<UIPinchGestureRecognizer> pinchGestureRecognizer();
    std::shared_ptr<UIMenu> speedMenu();
    std::shared_ptr<UIMenu> chapterMenu();
    // The system volume through the hidden volume view: 0, and writes ignored, without a slider.
    float systemVolume() const;
    void setSystemVolume(float value);

    // ---- View controller ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    bool prefersStatusBarHidden() const override;
    UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyle::lightContent; }
    bool prefersHomeIndicatorAutoHidden() const override { return true; }
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<UIKeyCommand> keyCommands() const override;

    // ---- Life cycle helpers ----
    void stopTimersAndObservers();
    void applyLockState();
    // The popover's choice: exactly one argument is set.
    void handlePlaylistSelection(const std::optional<PlaylistPlayableMediaItem>& playlistItem,
                                 const std::shared_ptr<FileObject>& fileObject,
                                 const std::optional<MediaServerItem>& mediaServerItem);
    // Empties the popover's lists and selections before another list is filled in.
    void resetPlaylistPopover();

    // ---- Control overlay ----
    void setupControls();
    void applyVideoColorSettings();
    void updateSystemStatus();
    void updateNetworkIcon();
    void setControlPanelHidden(bool hidden);
    void showSystemPanel(bool isBrightness, float value);
    void hideSystemPanel();
    void controlPanelHiddenTimerAction();
    void liftSubtitlesOverControls(bool lift);
    void disableControlsWhileLoading();
    void enableControlsAfterLoading();
    void updatePlaybackSliderHeight(bool expanded);
    void updateCastPlaybackSliderHeight(bool expanded);
    void showJumpOSD(bool forward);
    void showPlayPauseOSD(bool paused);
    void handlePinch(UIGestureRecognizer& recognizer);
    // The network notice; it may come on the monitor's queue and moves to the main queue.
    void handleNetworkChanged();
    void showCellularDataAlert();
    void updateSkipIntroButton();
    void updateSkipEndButton();
    void updateScaleButtonImage();
    void updateNowPlayingInfo();
    void updateNowPlayingProgress(const MediaTime& currentTime, float progress);

    // ---- Menus, picker and keys ----
    void updateNavigationControls(bool isLandscape);
    void subtitleMenu();
    void updateVersionMenu();
    void presentSubtitleDocumentPicker();
    void handleKeyCommand(const UIKeyCommand& command);
    // The subtitle document picker's pick: the first file, when it is a subtitle file, is taken
    // into "Local_Subs" (an identical copy there is reused) and loaded, and playback resumes.
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker,
                                              const std::vector<URL>& urls) override;

    // ---- External display ----
    void handleExternalScreenDidConnect();
    void handleExternalScreenDidDisconnect();
    void moveRenderViewToExternalScreen();
    void restoreRenderViewFromExternalScreen();
    void pinRenderViewToScreen();
    void updateCastPosters();
    void updateMirrorCastRouteLabel();
    void mirrorCastAction(UIButton& sender);
    // The "MirrorGuide" segue: prepares and presents the guide.
    void performMirrorGuideSegue(UIButton& sender);
    void prepareForSegue(UIViewController& destination);

    // ---- System notices ----
    void registerSystemObservers();
    void systemVolumeChanged(const Notification& notification);
    void handleInterruption(const Notification& notification);
    void handleRouteChange(const Notification& notification);
    void appWillResignActive(const Notification& notification);
    void appBecomeActive(const Notification& notification);

    // ---- Buttons ----
    void restartControlPanelHiddenTimer();
    void loadingHandOff();
    void dismissAction(UIButton& sender);
    void skipIntroAction(UIButton& sender);
    void skipEndAction(UIButton& sender);
    void restoreScreenAction(UIButton& sender);
    void lockScreenAction(UIButton& sender);
    void changeOrientationAction(UIButton& sender);
    // Enters or leaves the window's full screen (button, F key); false where the host has none.
    void fullScreenAction(UIButton& sender);
    bool toggleWindowFullScreen();
    // Escape: leaves full screen first, then closes the player.
    void escapeAction();
    void updateFullScreenButton();
    void showSettingsAction(UIButton& sender);
    void showPlaylistAction(UIButton& sender);
    void showCastPlaylistAction(UIButton& sender);
    void presentPlaylistPopover(UIButton& sender);
    UIModalPresentationStyle adaptivePresentationStyle(UIPresentationController& controller,
                                                       const UITraitCollection& traits) override;
    void playAndPauseAction(UIButton& sender);
    void fastForwardAction(UIButton& sender);
    void rewindAction(UIButton& sender);
    void nextAction(UIButton& sender);
    void previousAction(UIButton& sender);
    void scaleAction(UIButton& sender);
    void recordingVideo(UIButton& sender);
    void castPlayAndPauseAction(UIButton& sender);
    void castFastForwardAction(UIButton& sender);
    void castRewindAction(UIButton& sender);
    void castNextAction(UIButton& sender);
    void castPreviousAction(UIButton& sender);

    // ---- The controller's callbacks ----
    // Each hops to the main queue holding the screen weakly (the controller may call from its
    // engine queue); `updateVideoLayout` runs where it is called (always the main queue).
    void playMediaItemOnMain(const MediaItem& mediaItem,
                             const std::optional<CloudDriveMediaSource>& selectedCloudMediaSource) override;
    void playFileObjectOnMain(const std::shared_ptr<FileObject>& fileObject,
                              const std::vector<std::shared_ptr<FileObject>>& fileObjectList) override;
    void playMediaServerItemOnMain(const MediaServerItem& item, const std::optional<MediaServerMediaSource>& mediaSource,
                                   const std::shared_ptr<MediaServerFileProvider>& mediaServerFileProvider,
                                   const std::shared_ptr<PlexServerFileProvider>& plexServerFileProvider,
                                   const std::vector<MediaServerItem>& itemList) override;
    void updateVideoLayout() override;
    void closePlayerOnMain() override;
    void playbackStateDidChange(bool isPaused) override;
    void showLoadingOnMain() override;
    void hideLoadingOnMain() override;
    void playbackSpeedDidChange(double speed) override;
    void fileDidStart() override;
    void videoDidLoad() override;
    void playbackDidFail() override;
    void subtitleTracksDidChange() override;
    void playTimeDidUpdate(const MediaTime& current, const MediaTime& total, float progress) override;
    void seekWasRefused() override;

    // Main queue.
    void refreshAfterLoad();
    // The picture colours a load starts with: the stored ones while locked, else neutral.
    void applyVideoColorOnLoad();
    void resetVideoScale();
    void setVideoScale(double scale);
    void applyAspectOverride();
    void applyStretchAspectOverride();
    void fillScreenWithVideo();
    // The bounds the picture fills: the main screen's, or the second screen's while one is attached,
    // turned to the render view's orientation.
    static CGRect playbackScreenBounds(const CGRect& renderViewFrame);
    // Plex relays' host names end in this domain ("plexSecureAddressDomain", default "plex.direct").
    static std::string plexSecureAddressDomain();

    // ---- Touch gestures (VideoPlayerVC+Gestures.cpp; main queue) ----
    // Installs the taps, slides, bar drags and long presses on the render view, the control
    // panel and the two progress bars; once, from viewDidLoad.
    void setupGestures();
    void handleTap(UIGestureRecognizer& recognizer);
    void handlePanelBgTap(UIGestureRecognizer& recognizer);
    void handlePointerHover(UIGestureRecognizer& recognizer);
    void handleDoubleTap(UIGestureRecognizer& recognizer);
    void handleSlide(UIGestureRecognizer& recognizer);
    void handleProgressSlider(UIGestureRecognizer& recognizer);
    // A click on the playback bar: the bar goes to that point and playback seeks there.
    void handleProgressBarClick(UIGestureRecognizer& recognizer);
    // Where a recognizer's touch lies along the playback bar, 0...1.
    float barFraction(UIGestureRecognizer& recognizer);
    void handleCastProgressSlider(UIGestureRecognizer& recognizer);
    void handleLongPress(UIGestureRecognizer& recognizer);
    // The double taps' delegate: touches on buttons are not theirs.
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, const UITouch& touch);
    // A scrub to fraction `f` (0...1) shown on the bar, the labels and the centre read-out.
    void previewSlideProgress(float fraction);
    // Ends a scrub: seeks to the fraction and resumes.
    void finishProgressSlide(float fraction);
    // The end of a touch on the playback bar that no drag took.
    void handleProgressSliderTouchUp();
    void seekToSliderValue(float value);
    std::shared_ptr<UIViewPropertyAnimator> centerTimeViewAnimator;
    // The preview's offset from the bar's leading edge.
    std::shared_ptr<NSLayoutConstraint> previewHorizontalConstraint;

    // ---- Intro and end-credit skips (main queue; nothing unless the auto skip is on) ----
    void autoSkipIntroIfNeeded();
    void autoSkipEndCreditsIfNeeded();

    // ---- Capture: the buttons, the capture view and the preview of a saved file ----
    std::shared_ptr<UIImageView> captureImageView;
    std::shared_ptr<UILabel> captureDescLabel;
    void takeScreenShot(UIButton& sender);
    void generateGif(UIButton& sender);
    // After the album check: starts or stops the GIF as isMakingGif says (main queue).
    void generateGifContinuation(bool success) override;
    // Each hops to the main queue holding the screen weakly; a call for a gone screen is dropped.
    void captureDidFinish(const URL& fileURL, CaptureType type, bool savedToAlbum) override;
    void captureDidFail(CaptureType type) override;
    void gifRecordingDidStart() override;
    void gifRecordingDidCaptureFrame(const std::shared_ptr<UIImage>& frame) override;
    void gifGenerationDidStart() override;
    void tapCaptureImage();
    int numberOfPreviewItemsInPreviewController(QLPreviewController& controller) override;
    std::optional<URL> previewItemAtIndex(QLPreviewController& controller, int index) override;

    // ---- Seek preview: the thumbnail box above the bar while it is dragged with
    // "showProgressImage" on ----
    std::shared_ptr<VideoPreviewView> videoPreviewView;

    // ---- Picture in picture (never started on this platform; the callbacks answer a controller
    // made with the screen as its delegates) ----
    void pipAction(UIButton& sender);
    void restoreLayoutAfterPictureInPicture();
    void syncPictureInPictureTime();
    void setPlaying(AVPictureInPictureController& controller, bool playing) override;
    CMTimeRange timeRangeForPlayback(AVPictureInPictureController& controller) override;
    bool isPlaybackPaused(AVPictureInPictureController& controller) override;
    void didTransitionToRenderSize(AVPictureInPictureController& controller, CMVideoDimensions size) override;
    void skipByInterval(AVPictureInPictureController& controller, CMTime interval,
                        std::function<void()> completion) override;
    void failedToStartPictureInPicture(AVPictureInPictureController& controller, const NSError& error) override;
    void pictureInPictureControllerWillStartPictureInPicture(AVPictureInPictureController& controller) override;
    void pictureInPictureControllerDidStartPictureInPicture(AVPictureInPictureController& controller) override;
    void pictureInPictureControllerWillStopPictureInPicture(AVPictureInPictureController& controller) override;

private:
    // Start steps shared by the entry points.
    void enterLoadingState();
    // The list's buttons, the loading state and the controller's per-item state reset.
    void startSequence(size_t listSize);
    void startLoading(const PlayableMediaItem& item, bool askResume);
    void applyCloudDriveSource(PlayableMediaItem& item, const std::optional<FileSourceProviderType>& type,
                               const std::vector<CloudDriveMediaSource>& sources,
                               const std::optional<CloudDriveMediaSource>& asked, std::function<void()> checkMembership);
    void applyMediaServerItem(const MediaServerItem& item, const std::optional<MediaServerMediaSource>& source,
                              std::vector<MediaServerExternalUrl> subtitles,
                              const std::shared_ptr<MediaServerFileProvider>& mediaServerFileProvider,
                              const std::shared_ptr<PlexServerFileProvider>& plexServerFileProvider,
                              std::vector<MediaServerItem> itemList, const PlayableMediaItem& playable);
    void showCaptureView(CaptureType type, const std::optional<URL>& url, bool animated);
    void setupCaptureContent(CaptureType type, const std::optional<URL>& url);
    // Set when the GIF under way was reported finished: a failure after it changes nothing.
    bool gifFinishReported_ = false;
    void buildScene(UIView& root);
    void buildCastPanel(UIView& root);
    void wireActions();
    void layoutControls();
    void scheduleControlPanelHiddenTimer();
    void setPinchScale(double scale);
    void layoutVideoPreview(double width, double height);
    // The end of a drag on the playback bar: the thumbnail box goes and the bar is thin again.
    void endBarDrag();
    // Set while a long press runs at the raised speed, so its end restores it even when the
    // player was paused meanwhile.
    bool longPressRaisedSpeed_ = false;
    // The scene this screen put in full screen: leaving the screen gives the window back.
    std::weak_ptr<UIWindowScene> fullScreenScene_;
    std::shared_ptr<MPVPlayerManager> playerManager_;
    std::shared_ptr<UIView> routePicker_;
    std::shared_ptr<PlaylistPopoverVC> playlistPopoverVC_;
    std::shared_ptr<UIPinchGestureRecognizer> pinchGestureRecognizer_;
    std::shared_ptr<MPVolumeView> volumeView_;
    std::vector<ObserverGuard> observers_;
    // The end credits are skipped once per loaded file: the next item takes a while to resolve
    // and the ticks go on meanwhile.
    bool endCreditsSkipDone_ = false;
};

// "kNotificationExternalScreenDidConnect", "kNotificationExternalScreenDidDisconnect", posted
// with no object by the external-display scene delegate.
inline constexpr const char* kNotificationExternalScreenDidConnect = "kNotificationExternalScreenDidConnect";
inline constexpr const char* kNotificationExternalScreenDidDisconnect = "kNotificationExternalScreenDidDisconnect";
