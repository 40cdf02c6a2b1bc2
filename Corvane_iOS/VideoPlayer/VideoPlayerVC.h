#pragma once
// The classic player screen. Its body (layout, gestures, time display, play entry points) is
// still to come; until then this skeleton holds the outlets and flags the screen's extensions
// use, with plain stand-ins for the body's helpers (lock state, navigation controls, system
// panel, jump indicator, controls while loading), which the body replaces. What is built for
// real here: the hand-over of the video to an external display and back, the reactions to the
// system's volume, route, interruption and background notices, and the button actions.
// Registered as "Player"/"VideoPlayerVC"; the play methods record their call (the launch's
// tests read them). Main thread only.

#include "Corvane_iOS/Playback/MPVPlayerVideoDelegate.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ActionViewTransitionManager;
class CXPlaybackSlider;
class PlaylistPopoverVC;
class UIMenu;
class MetalRenderView;
class MPVPlayerManager;
class Timer;
class UIActivityIndicatorView;
class UIButton;
class UIImageView;
class UILabel;
struct URLPlayRequest;
struct MediaItem;
struct DisplayMediaItem;
struct MediaServerItem;
struct MediaServerMediaSource;
struct PlaylistPlayableMediaItem;
struct CloudDriveMediaSource;
class MediaServerFileProvider;
class PlexServerFileProvider;

class VideoPlayerVC : public UIViewController,
                      public UIAdaptivePresentationControllerDelegate,
                      public MPVPlayerVideoDelegate {
public:
    VideoPlayerVC();
    ~VideoPlayerVC() override;

    // ---- Play entry points (recording stand-ins until the screen's body lands) ----
    struct PlayCall {
        std::string call;
        bool wasOnDisplay = false;
    };
    std::vector<PlayCall> playCalls;
    std::shared_ptr<URLPlayRequest> lastURLPlayRequest;
    void playFileObject(const URLPlayRequest& request);
    void playMediaItem(const MediaItem& mediaItem, const std::vector<PlaylistPlayableMediaItem>& playlist,
                       const std::optional<CloudDriveMediaSource>& selected);
    void playDisplayMediaItem(const DisplayMediaItem& item, const std::vector<PlaylistPlayableMediaItem>& playlist);
    void playMediaServerItem(const MediaServerItem& item, const std::optional<MediaServerMediaSource>& source,
                             const std::shared_ptr<MediaServerFileProvider>& mediaServerFileProvider,
                             const std::shared_ptr<PlexServerFileProvider>& plexServerFileProvider,
                             const std::vector<MediaServerItem>& itemList);

    // ---- Outlets ----
    std::shared_ptr<MetalRenderView> videoRenderView;
    std::shared_ptr<NSLayoutConstraint> renderViewLeadingConstraint, renderViewTrailingConstraint,
        renderViewTopConstraint, renderViewBottomConstraint;
    std::shared_ptr<UIView> controlView;        // the normal controls
    std::shared_ptr<UIView> mirrorControlView;  // the cast panel
    std::shared_ptr<UIView> topBar, rightColumn, bottomControls, castTVHeaderView, captureView;
    std::shared_ptr<NSLayoutConstraint> castDistanceForHeaderTVIcon;
    std::shared_ptr<UIButton> mirrorCastBtn, changeOrientationBtn, generateGifBtn, lockBtn, settingsBtn;
    std::shared_ptr<UIButton> playPauseBtn, fastForwardBtn, rewindBtn, nextBtn, previousBtn, playlistBtn;
    std::shared_ptr<UIButton> castPlayPauseBtn, castFastForwardBtn, castRewindBtn, castNextBtn, castPreviousBtn;
    std::shared_ptr<UIButton> skipIntroBtn, skipEndBtn, restoreScreenBtn, scaleBtn;
    std::shared_ptr<UILabel> mirrorCastSubtitleLabel, centerSpeedLabel, jumpLabel, systemPanelLabel;
    std::shared_ptr<UIView> systemPanel;
    std::shared_ptr<UIImageView> backgroundPosterImage, castPosterImage;
    std::shared_ptr<UIActivityIndicatorView> loadingIndicator;

    // ---- Flags ----
    bool isTakingSnapshot = false, isMakingGif = false, isLocked = false;
    int currentOrientation = 0;
    bool manuallyChangeToLandscape = false;
    bool manuallyChangeToPortrait = false;
    double pinchScale = 1;
    bool isPlayingBeforeInterruption = false, isLandScapeBeforeAppGoBackground = false, isActive = true;
    bool playingTimeChanged = false;
    double recordedPlayTimeSeconds = 0;
    int tryResizeTimes = 0;
    std::shared_ptr<Timer> controlPanelHiddenTimer;
    std::shared_ptr<ActionViewTransitionManager> actionTransitionManager;
    // What the stand-in system panel shows: brightness or volume, and the level.
    bool systemPanelIsBrightness = false;
    std::optional<float> systemPanelLevel;
    // The stand-in jump indicator: forward or back, while shown.
    std::optional<bool> jumpIndicatorForward;

    // The controller, made on first use for the render view and kept for the screen's life.
    std::shared_ptr<MPVPlayerManager> playerManager();
    // The hidden route picker; its button opens the system's picker where there is one.
    std::shared_ptr<UIView> routePicker();
    // The playlist popover, made on first use; its picks come to playlistPopoverDidSelect.
    std::shared_ptr<PlaylistPopoverVC> playlistPopoverVC();
    // Empties the popover's lists and selections before another list is filled in.
    void resetPlaylistPopover();
    void playlistPopoverDidSelect(const std::optional<PlaylistPlayableMediaItem>& entry,
                                  const std::shared_ptr<FileObject>& file, const std::optional<MediaServerItem>& item);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;

    // ---- Body helpers (stand-ins until the screen's body lands) ----
    void applyLockState();
    void updateNavigationControls(bool landscape);
    void showSystemPanel(bool brightness, float level);
    void disableControlsWhileLoading();
    void showJumpOSD(bool forward);
    void controlPanelHiddenTimerAction();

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
    void showSettingsAction(UIButton& sender);
    void showPlaylistAction(UIButton& sender);
    void showCastPlaylistAction(UIButton& sender);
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

    // Main queue.
    void refreshAfterLoad();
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

    // ---- Intro and end-credit skips (main queue; nothing unless the auto skip is on) ----
    void autoSkipIntroIfNeeded();
    void autoSkipEndCreditsIfNeeded();

    // ---- Outlets the callbacks drive ----
    std::shared_ptr<UIButton> speedBtn, castSpeedBtn, chapterBtn;
    std::shared_ptr<UILabel> topSpeedLabel;
    std::shared_ptr<UILabel> currentTimeLabel, castCurrentTimeLabel, leftTimeLabel;
    std::shared_ptr<UILabel> totalTimeLabel, castTotalTimeLabel, rightTimeLabel;
    std::shared_ptr<CXPlaybackSlider> playbackSlider, castPlaybackSlider;
    // The thin played-fraction bar shown while the panel is hidden.
    std::shared_ptr<CXPlaybackSlider> centerProgressView;
    std::shared_ptr<UILabel> autoSkipIntroOSDView, autoSkipEndOSDView;
    bool isSlidingProgress = false;

    // ---- Body helpers the callbacks use ----
    void enableControlsAfterLoading();
    std::shared_ptr<UIMenu> speedMenu();
    std::shared_ptr<UIMenu> chapterMenu();
    void updateSkipIntroButton();
    void updateSkipEndButton();
    void updateScaleButtonImage();
    // Stand-ins until the screen's body lands: they count their calls.
    void updateVersionMenu();
    void subtitleMenu();
    void updateNowPlayingInfo();
    void updateNowPlayingElapsedTime(double elapsed, float progress);
    int versionMenuUpdates = 0, subtitleMenuUpdates = 0, nowPlayingUpdates = 0;
    std::optional<double> nowPlayingElapsedTime;

private:
    void record(std::string call);
    void buildControls(UIView& root);
    void layoutControls();
    std::shared_ptr<MPVPlayerManager> playerManager_;
    std::shared_ptr<UIView> routePicker_;
    std::shared_ptr<PlaylistPopoverVC> playlistPopoverVC_;
    std::vector<ObserverGuard> observers_;
    bool externalHandOverDone_ = false;
    // The end credits are skipped once per loaded file: the next item takes a while to resolve
    // and the ticks go on meanwhile.
    bool endCreditsSkipDone_ = false;
    void buildCallbackViews(UIView& root);
};

// "kNotificationExternalScreenDidConnect", "kNotificationExternalScreenDidDisconnect", posted
// with no object by the external-display scene delegate.
inline constexpr const char* kNotificationExternalScreenDidConnect = "kNotificationExternalScreenDidConnect";
inline constexpr const char* kNotificationExternalScreenDidDisconnect = "kNotificationExternalScreenDidDisconnect";
