// The "Player"/"VideoPlayerVC" scene, built in code: every outlet of the screen, the action of
// each button, and the frames the bars take for the window's size.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/Settings/DeviceFeatures.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// The 70 by 38 frame is more than a placeholder: flow keeps a view's size and changes its position
// alone, so a button in a flowed row stays this big unless a wider frame is set before layout, as
// Back, Settings, Chapters and Subtitles do.
std::shared_ptr<UIButton> controlButton(const std::string& title, const std::string& id) {
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->setTitle(title);
    button->accessibilityIdentifier = id;
    button->setTintColor(UIColor::white());
    button->setTitleColor(UIColor::white());
    button->setFrame({{0, 0}, {70, 38}});
    return button;
}

// The default of 70 by 20 is the size layoutControls gives the time labels beside both sliders. A
// label that goes into a flowed row, such as the title or the network speed, passes its own width,
// because flow reads the space it needs from there.
std::shared_ptr<UILabel> whiteLabel(const std::string& id, CGSize size = {70, 20}) {
    auto label = UILabel::make({{0, 0}, size});
    label->textColor = UIColor::white();
    label->accessibilityIdentifier = id;
    return label;
}

// The default is a 20-point square, and aspect fit shows the whole picture without distortion when
// its proportions differ from the frame's. Callers that want an image to fill its frame build the
// view themselves, as the poster images of the cast panel do.
std::shared_ptr<UIImageView> imageView(const std::string& id, CGSize size = {20, 20}) {
    auto view = std::make_shared<UIImageView>(CGRect{{0, 0}, size});
    view->accessibilityIdentifier = id;
    view->setContentMode(UIViewContentMode::scaleAspectFit);
    return view;
}

// The container starts without a size of its own; its frame comes from the caller or from
// layoutControls. Grouping lets a whole bar be hidden in one step, which applyLockState relies on.
std::shared_ptr<UIView> group(const std::string& id) {
    auto view = UIView::make();
    view->accessibilityIdentifier = id;
    return view;
}

// Takes the localization key first and the identifier second; both are strings, so swapping them
// would still compile. Clipping makes the corner radius cut the label's background, and the notice
// starts hidden, so whoever needs it has to reveal it.
std::shared_ptr<UILabel> notice(const std::string& key, const std::string& id) {
    auto l = UILabel::make({{0, 0}, {220, 34}});
    l->setText(localized(key));
    l->textColor = UIColor::white();
    l->textAlignment = NSTextAlignment::center;
    l->setBackgroundColor(UIColor(0, 0.6));
    l->layer().cornerRadius = 8;
    l->setClipsToBounds(true);
    l->accessibilityIdentifier = id;
    l->setHidden(true);
    return l;
}

// Lays the visible views of `row` side by side from `x` (to the right, or to the left when
// `leftwards`), vertically centred on `midY`; returns where the next would go.
double flow(const std::vector<std::shared_ptr<UIView>>& row, double x, double midY, bool leftwards = false) {
    // Null and hidden views are skipped before x moves, so they leave neither a hole nor a double
    // gap. Sizes come from the bounds, so they must be right before the call. Rightwards from 30
    // with widths 20, 120 and 20, the views land at 30, 56 and 182, and 208 is returned; the
    // 6-point gap is already part of that result.
    for (const auto& view : row) {
        if (!view || view->isHidden()) continue;
        CGSize s = view->bounds().size;
        // When going left, x is the right edge of the next view, so its width comes off first. The
        // first view of the list therefore ends up rightmost: from 836, a 70-point view starts at
        // 766 and the next one ends at 760.
        double left = leftwards ? x - s.width : x;
        view->setFrame({{left, midY - s.height / 2}, s});
        x = leftwards ? left - 6 : left + s.width + 6;
    }
    return x;
}

} // namespace

void VideoPlayerVC::registerInterfaceFile() {
    // The once flag makes repeated calls harmless: the factory is registered a single time, even
    // when two threads arrive together. The factory itself builds a new screen on every run, so no
    // state passes from one player screen to the next.
    static std::once_flag once;
    std::call_once(once, [] {
        // The screen covers the whole window (on a large screen too, where the automatic style
        // would be a sheet).
        UIStoryboard::registerViewController(storyboardName, identifier, [] {
            auto screen = std::make_shared<VideoPlayerVC>();
            screen->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
            return screen;
        });
    });
}

// The order matters. The cast panel is built second so that it lies above the whole scene, and
// wireActions dereferences buttons of both parts, so both must exist by then. The 844 by 390 size
// is a starting value; layoutControls works from the real bounds later.
void VideoPlayerVC::loadView() {
    auto root = UIView::make({{0, 0}, {844, 390}});
    root->setBackgroundColor(UIColor::black());
    buildScene(*root);
    buildCastPanel(*root);
    setView(root);
    wireActions();
    pinRenderViewToScreen();
}

// The order of the addSubview calls is the stacking order: the video lies lowest, then the thin
// progress line, then controlView with the bars, then the loading sign, panels and notices. Those
// last ones are children of root rather than of controlView, so they can still show while the
// controls are hidden.
void VideoPlayerVC::buildScene(UIView& root) {
    const CGRect b = root.bounds();
    videoRenderView = MetalRenderView::make(b);
    videoRenderView->accessibilityIdentifier = "videoRenderView";
    root.addSubview(videoRenderView);
    // The four edge constraints start with a constant of 0. viewDidLoad copies them into the
    // screen's working constraint members, so they have to be created here, before it runs.
    outletRenderViewLeadingConstraint = std::make_shared<NSLayoutConstraint>(0, &root);
    outletRenderViewTrailingConstraint = std::make_shared<NSLayoutConstraint>(0, &root);
    outletRenderViewTopConstraint = std::make_shared<NSLayoutConstraint>(0, &root);
    outletRenderViewBottomConstraint = std::make_shared<NSLayoutConstraint>(0, &root);
    pipContainerView = group("pipContainerView");
    pipContainerView->setFrame({{0, 0}, {1, 1}});
    root.addSubview(pipContainerView);

    // layoutControls does not touch this line, so the autoresizing mask alone keeps it in place:
    // the width follows the window and the flexible top margin holds it to the bottom edge. At a
    // height of 390 it sits at y 388, 2 points high.
    centerProgressView = CXPlaybackSlider::make({{0, b.height() - 2}, {b.width(), 2}});
    centerProgressView->accessibilityIdentifier = "centerProgressView";
    centerProgressView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleTopMargin;
    root.addSubview(centerProgressView);

    // The mask stretches controlView with the window. layoutControls sets the frames of its
    // children from the size of the whole view, so the two must stay equally large.
    controlView = UIView::make(b);
    controlView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    controlView->accessibilityIdentifier = "controlView";
    root.addSubview(controlView);
    // The strips are added to controlView before the bars and so lie behind them. Their sizes here
    // last until the first layout, where layoutControls makes the top one 90 high and the bottom
    // one 140.
    topBGView = imageView("topBGView", {b.width(), 90});
    bottomBGView = imageView("bottomBGView", {b.width(), 110});
    topBGView->setBackgroundColor(UIColor(0, 0.45));
    bottomBGView->setBackgroundColor(UIColor(0, 0.45));
    topBGView->setHidden(true);
    bottomBGView->setHidden(true);
    controlView->addSubview(topBGView);
    controlView->addSubview(bottomBGView);

    // Top bar: back and title on the left; status, network, speed and the screen buttons on the right.
    topStackView = group("topStackView");
    controlView->addSubview(topStackView);
    backBtn = controlButton("Back", "backBtn");
    backBtn->setFrame({{0, 0}, {64, 38}});
    videoTitleLabel = whiteLabel("videoTitleLabel", {260, 24});
    systemStatusView = group("systemStatusView");
    // The clock has room for a 12-hour time with its AM or PM.
    systemStatusView->setFrame({{0, 0}, {156, 24}});
    systemTimeLabel = whiteLabel("systemTimeLabel", {64, 20});
    batteryPercentageLabel = whiteLabel("batteryPercentageLabel", {44, 20});
    batteryImage = imageView("batteryImage", {22, 12});
    batteryChargingImage = imageView("batteryChargingImage", {8, 12});
    batteryChargingImage->setHidden(true);
    // These places are relative to systemStatusView and fill its 156 points: clock 0 to 64,
    // percentage 66 to 120, battery 122 to 144, charging sign 146 to 154. layoutControls moves the
    // container as one piece, so widening a part means shifting the ones after it and the
    // container's width too.
    systemTimeLabel->setFrame({{0, 2}, {64, 20}});
    batteryPercentageLabel->setFrame({{66, 2}, {54, 20}});
    batteryImage->setFrame({{122, 6}, {22, 12}});
    batteryChargingImage->setFrame({{146, 6}, {8, 12}});
    // The element type is spelled out because labels and image views are different pointer types,
    // and a bare braced list could not deduce a common one. Loops over buttons alone do without
    // it.
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{systemTimeLabel, batteryPercentageLabel,
                                                                       batteryImage, batteryChargingImage})
        systemStatusView->addSubview(v);
    networkTypeImageView = imageView("networkTypeImageView", {18, 18});
    topSpeedLabel = whiteLabel("topSpeedLabel", {76, 20});
    settingBtn = controlButton("Settings", "settingBtn");
    settingBtn->setFrame({{0, 0}, {90, 38}});
    mirrorCastBtn = controlButton("Cast", "mirrorCastBtn");
    pipBtn = controlButton("PiP", "pipBtn");
    // Where the machine has no picture in picture the button could only do nothing: its place goes
    // to the next button.
    pipBtn->setHidden(DeviceFeatures::whyNoPictureInPicture().has_value());
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{backBtn, videoTitleLabel, systemStatusView,
                                                                       networkTypeImageView, topSpeedLabel, settingBtn,
                                                                       mirrorCastBtn, pipBtn})
        topStackView->addSubview(v);

    // Left column: the lock; right column: the capture buttons.
    leftStackView = group("leftStackView");
    // The lock has a column of its own for a reason: applyLockState hides the top bar, the capture
    // column and the bottom area, and a lock button inside one of them would vanish with it,
    // leaving no way to unlock from here.
    lockScreenBtn = controlButton("Lock", "lockScreenBtn");
    leftStackView->addSubview(lockScreenBtn);
    controlView->addSubview(leftStackView);
    // The capture buttons share one container because applyLockState hides them together, either
    // while the screen is locked or when the showCaptureButtons setting is off.
    rightStackView = group("rightStackView");
    captureImgBtn = controlButton("Shot", "captureImgBtn");
    generateGifBtn = controlButton("GIF", "generateGifBtn");
    recordVideoBtn = controlButton("Rec", "recordVideoBtn");
    for (const auto& v : {captureImgBtn, generateGifBtn, recordVideoBtn}) rightStackView->addSubview(v);
    controlView->addSubview(rightStackView);

    // Bottom area: the time row with the slider, then the transport row between the list and
    // track buttons.
    videoControlView = group("videoControlView");
    controlView->addSubview(videoControlView);
    durationStackView = group("durationStackView");
    videoControlView->addSubview(durationStackView);
    currentTimeLabel = whiteLabel("currentTimeLabel");
    totalTimeLabel = whiteLabel("totalTimeLabel");
    sliderBgView = group("sliderBgView");
    playbackSlider = CXPlaybackSlider::make({{0, 0}, {200, 6}});
    playbackSlider->accessibilityIdentifier = "playbackSlider";
    // This object is the source of the slider's thickness: layoutControls reads its constant on
    // every pass and centres the slider in the 30-point sliderBgView. A changed constant therefore
    // shows after the next layout, while a height set on the slider's frame directly would be
    // overwritten.
    playbackSliderHeightConstraint = std::make_shared<NSLayoutConstraint>(6, playbackSlider.get());
    sliderBgView->addSubview(playbackSlider);
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{currentTimeLabel, sliderBgView, totalTimeLabel})
        durationStackView->addSubview(v);
    controlStackView = group("controlStackView");
    previousBtn = controlButton("Prev", "previousBtn");
    rewindBtn = controlButton("-10", "rewindBtn");
    playPauseBtn = controlButton("Play", "playPauseBtn");
    fastForwardBtn = controlButton("+10", "fastForwardBtn");
    nextBtn = controlButton("Next", "nextBtn");
    // The play button and the scale button show their state as an image.
    playPauseBtn->setTitle("");
    playPauseBtn->setImage(UIImage::named("ios_player_play"));
    for (const auto& v : {previousBtn, rewindBtn, playPauseBtn, fastForwardBtn, nextBtn}) controlStackView->addSubview(v);
    videoControlView->addSubview(controlStackView);
    playlistBtn = controlButton("List", "playlistBtn");
    chapterBtn = controlButton("Chapters", "chapterBtn");
    chapterBtn->setFrame({{0, 0}, {100, 38}});
    speedBtn = controlButton("1.0x", "speedBtn");
    subtitleBtn = controlButton("Subtitles", "subtitleBtn");
    subtitleBtn->setFrame({{0, 0}, {100, 38}});
    versionBtn = controlButton("Version", "versionBtn");
    scaleBtn = controlButton("", "scaleBtn");
    scaleBtn->setImage(UIImage::named("ios_player_scale_fill"));
    changeOrientationBtn = controlButton("Rotate", "changeOrientationBtn");
    fullScreenBtn = controlButton("", "fullScreenBtn");
    fullScreenBtn->setImage(UIImage::named("ios_player_fullscreen_enter"));
    fullScreenBtn->setFrame({{0, 0}, {44, 38}});
    for (const auto& v :
         {playlistBtn, chapterBtn, speedBtn, subtitleBtn, versionBtn, scaleBtn, changeOrientationBtn, fullScreenBtn})
        videoControlView->addSubview(v);
    // These two are made here but belong to centerTimeView, which takes them in further down.
    // Until then they have no parent, so the later addSubview calls must stay.
    leftTimeLabel = whiteLabel("leftTimeLabel");
    rightTimeLabel = whiteLabel("rightTimeLabel");

    restoreScreenBtn = controlButton("1:1", "restoreScreenBtn");
    restoreScreenBtn->setHidden(true);
    controlView->addSubview(restoreScreenBtn);
    // Both buttons get the same frame in layoutControls, so if both were visible the end button
    // would cover the intro button. They sit in controlView itself, not in videoControlView, so
    // they disappear with the controls but are not hidden by applyLockState.
    skipIntroBtn = controlButton("Skip Intro", "skipIntroBtn");
    skipEndBtn = controlButton("Next Episode", "skipEndBtn");
    for (const auto& v : {skipIntroBtn, skipEndBtn}) {
        v->setFrame({{0, 0}, {140, 36}});
        v->setHidden(true);
        controlView->addSubview(v);
    }

    // Over the video: loading, panels and notices.
    loadingIndicator = UIActivityIndicatorView::make();
    loadingIndicator->setFrame({{0, 0}, {40, 40}});
    root.addSubview(loadingIndicator);
    centerSpeedLabel = whiteLabel("centerSpeedLabel", {120, 24});
    centerSpeedLabel->textAlignment = NSTextAlignment::center;
    centerSpeedLabel->setHidden(true);
    root.addSubview(centerSpeedLabel);

    // The panel's children have fixed places inside its 200 by 36 points, and layoutControls moves
    // just the panel. The icon spans 7 to 29 vertically and the bar 16 to 20, so both are centred
    // on 18; a new panel height would need new values for both.
    systemControlView = group("systemControlView");
    systemControlView->setFrame({{0, 0}, {200, 36}});
    systemControlView->setBackgroundColor(UIColor(0, 0.6));
    systemControlView->layer().cornerRadius = 8;
    systemControlView->setHidden(true);
    systemControlTypeImgView = imageView("systemControlTypeImgView", {22, 22});
    systemControlTypeImgView->setFrame({{10, 7}, {22, 22}});
    systemControlProgress = UIProgressView::make();
    systemControlProgress->setFrame({{42, 16}, {146, 4}});
    systemControlView->addSubview(systemControlTypeImgView);
    systemControlView->addSubview(systemControlProgress);
    root.addSubview(systemControlView);

    osdView = group("osdView");
    osdView->setFrame({{0, 0}, {150, 40}});
    osdView->setBackgroundColor(UIColor(0, 0.6));
    osdView->setHidden(true);
    // Icon and text are centred on the panel's middle at y 20: the icon runs from 9 to 31, the
    // text from 8 to 32. The text ends at x 144, which leaves 6 points before the panel's right
    // edge.
    osdImageView = imageView("osdImageView", {22, 22});
    osdImageView->setFrame({{10, 9}, {22, 22}});
    osdTimeLabel = whiteLabel("osdTimeLabel", {106, 24});
    osdTimeLabel->setFrame({{38, 8}, {106, 24}});
    osdView->addSubview(osdImageView);
    osdView->addSubview(osdTimeLabel);
    root.addSubview(osdView);

    speedView = group("speedView");
    speedView->setFrame({{0, 0}, {160, 34}});
    speedView->setBackgroundColor(UIColor(0, 0.6));
    speedView->setHidden(true);
    speedViewLabel = whiteLabel("speedViewLabel", {150, 24});
    // The label leaves a 5-point margin on every side: 150 plus 10 gives the panel's 160, and 24
    // plus 10 gives its 34. Change the two sizes together.
    speedViewLabel->setFrame({{5, 5}, {150, 24}});
    speedView->addSubview(speedViewLabel);
    root.addSubview(speedView);

    centerTimeView = group("centerTimeView");
    centerTimeView->setFrame({{0, 0}, {220, 60}});
    centerTimeView->setHidden(true);
    centerTimeIntervalView = group("centerTimeIntervalView");
    centerTimeIntervalView->setFrame({{0, 0}, {220, 30}});
    backwardTimeImageView = imageView("backwardTimeImageView");
    forwardTimeImageView = imageView("forwardTimeImageView");
    centerTimeIntervalLabel = whiteLabel("centerTimeIntervalLabel", {120, 24});
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{backwardTimeImageView, centerTimeIntervalLabel,
                                                                       forwardTimeImageView})
        centerTimeIntervalView->addSubview(v);
    // This row is flowed once, at build time, and layoutControls does not repeat it. Hiding one of
    // the arrows later therefore leaves the label and the other arrow where they are: backward at
    // x 30, label at 56, forward at 182.
    flow({backwardTimeImageView, centerTimeIntervalLabel, forwardTimeImageView}, 30, 15);
    centerTimeView->addSubview(centerTimeIntervalView);
    leftTimeLabel->setFrame({{20, 34}, {80, 20}});
    rightTimeLabel->setFrame({{120, 34}, {80, 20}});
    centerTimeView->addSubview(leftTimeLabel);
    centerTimeView->addSubview(rightTimeLabel);
    root.addSubview(centerTimeView);

    // Unlike the panels around it, this one gets no frame from layoutControls. It keeps its place
    // 12 points from the left and 60 from the top for every window size, just below the 50-point
    // top bar.
    videoColorInfoView = group("videoColorInfoView");
    videoColorInfoView->setFrame({{12, 60}, {220, 90}});
    videoColorInfoContentView = group("videoColorInfoContentView");
    videoColorInfoContentView->setFrame({{0, 0}, {220, 90}});
    videoColorInfoLabel = whiteLabel("videoColorInfoLabel", {210, 80});
    videoColorInfoLabel->setFrame({{5, 5}, {210, 80}});
    videoColorInfoContentView->addSubview(videoColorInfoLabel);
    videoColorInfoView->addSubview(videoColorInfoContentView);
    root.addSubview(videoColorInfoView);

    autoSkipIntroOSDView = notice("Player.AutoSkip.Intro", "autoSkipIntroOSDView");
    autoSkipEndOSDView = notice("Player.AutoSkip.End", "autoSkipEndOSDView");
    // View and label are the same object here, reachable under two names. Hiding or fading one
    // does the same to the other, so code that sets both must not give them opposite states.
    autoSkipIntroOSDLabel = autoSkipIntroOSDView;
    autoSkipEndOSDLabel = autoSkipEndOSDView;
    root.addSubview(autoSkipIntroOSDView);
    root.addSubview(autoSkipEndOSDView);
}

// Builds a second, complete set of controls on a view that covers root. It starts hidden, and its
// buttons, slider and labels are separate objects from those of the local player, so a state shown
// on one side has to be set on the other side as well.
void VideoPlayerVC::buildCastPanel(UIView& root) {
    const CGRect b = root.bounds();
    mirrorControlView = UIView::make(b);
    mirrorControlView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    mirrorControlView->accessibilityIdentifier = "mirrorControlView";
    // The fully opaque background is what hides the video and the controls behind the panel. The
    // poster above it has an alpha of 0.3, so it appears as a dim picture over the dark grey.
    mirrorControlView->setBackgroundColor(UIColor(0.08, 1));
    mirrorControlView->setHidden(true);
    backgroundPosterImage = std::make_shared<UIImageView>(b);
    backgroundPosterImage->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    backgroundPosterImage->setAlpha(0.3);
    backgroundPosterImage->setContentMode(UIViewContentMode::scaleAspectFill);
    backgroundPosterImage->setClipsToBounds(true);
    mirrorControlView->addSubview(backgroundPosterImage);
    castBackBtn = controlButton("Back", "castBackBtn");
    castBackBtn->setFrame({{8, 6}, {56, 38}});
    mirrorControlView->addSubview(castBackBtn);
    castTVHeaderView = UIView::make({{b.midX() - 60, 35}, {120, 30}});
    auto tv = UILabel::make({{0, 0}, {120, 30}});
    tv->setText("TV");
    tv->textAlignment = NSTextAlignment::center;
    tv->textColor = UIColor::white();
    castTVHeaderView->addSubview(tv);
    mirrorControlView->addSubview(castTVHeaderView);
    // The constant is the header's distance from the top and is read by layoutControls, which
    // treats values below 0 as 0. It starts at 35, the same as the y of the frame above.
    castDistanceForHeaderTVIcon = std::make_shared<NSLayoutConstraint>(35, &root);
    // Container and poster are two views because the poster clips to its bounds to round its
    // corners, and clipping would also cut off a shadow on the same layer. The shadow outline is
    // therefore set on the container's layer.
    castPosterImageContainerView = group("castPosterImageContainerView");
    castPosterImage = std::make_shared<UIImageView>(CGRect{{0, 0}, {120, 180}});
    castPosterImage->setContentMode(UIViewContentMode::scaleAspectFill);
    castPosterImage->setClipsToBounds(true);
    castPosterImage->layer().cornerRadius = 8;
    castPosterImageContainerView->addSubview(castPosterImage);
    mirrorControlView->addSubview(castPosterImageContainerView);
    mirrorCastTitleLabel = whiteLabel("mirrorCastTitleLabel", {b.width() - 32, 24});
    mirrorCastTitleLabel->textAlignment = NSTextAlignment::center;
    mirrorControlView->addSubview(mirrorCastTitleLabel);
    mirrorCastSubtitleLabel = UILabel::make({{16, 266}, {b.width() - 32, 24}});
    mirrorCastSubtitleLabel->textAlignment = NSTextAlignment::center;
    mirrorCastSubtitleLabel->textColor = UIColor(0.85, 1);
    mirrorCastSubtitleLabel->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    mirrorControlView->addSubview(mirrorCastSubtitleLabel);
    castSliderBgView = group("castSliderBgView");
    castPlaybackSlider = CXPlaybackSlider::make({{0, 0}, {200, 6}});
    // The cast slider has its own height object, so its thickness can change without touching the
    // slider of the local player.
    castPlaybackSliderHeightConstraint = std::make_shared<NSLayoutConstraint>(6, castPlaybackSlider.get());
    castSliderBgView->addSubview(castPlaybackSlider);
    castCurrentTimeLabel = whiteLabel("castCurrentTimeLabel");
    castTotalTimeLabel = whiteLabel("castTotalTimeLabel");
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{castSliderBgView, castCurrentTimeLabel,
                                                                       castTotalTimeLabel})
        mirrorControlView->addSubview(v);
    castBottomStackView = group("castBottomStackView");
    castPreviousBtn = controlButton("Prev", "castPreviousBtn");
    castRewindBtn = controlButton("-10", "castRewindBtn");
    castPlayPauseBtn = controlButton("", "castPlayPauseBtn");
    castPlayPauseBtn->setImage(UIImage::named("ios_player_play"));
    castFastForwardBtn = controlButton("+10", "castFastForwardBtn");
    castNextBtn = controlButton("Next", "castNextBtn");
    castPlaylistBtn = controlButton("List", "castPlaylistBtn");
    castVersionBtn = controlButton("Version", "castVersionBtn");
    castSpeedBtn = controlButton("1.0x", "castSpeedBtn");
    castSubtitleBtn = controlButton("Subs", "castSubtitleBtn");
    // This order sets the parent and the stacking only; the order on screen comes from the flow
    // call at the end of layoutControls. A new button must be added to both lists, and the row's
    // width there counts nine buttons.
    for (const auto& v : {castPlaylistBtn, castPreviousBtn, castRewindBtn, castPlayPauseBtn, castFastForwardBtn,
                          castNextBtn, castSpeedBtn, castSubtitleBtn, castVersionBtn})
        castBottomStackView->addSubview(v);
    mirrorControlView->addSubview(castBottomStackView);
    root.addSubview(mirrorControlView);
}

void VideoPlayerVC::wireActions() {
    // The buttons belong to the screen and keep their closures, so a strong pointer in a closure
    // would form a cycle and the destructor, which stops timers and resumes downloads, would not
    // run. The weak pointer is locked for the length of each tap, so the screen stays alive while
    // its action runs.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    auto wire = [weak](const std::shared_ptr<UIButton>& button, void (VideoPlayerVC::*action)(UIButton&)) {
        button->addTarget(
            [weak, action](UIControl& sender) {
                // The cast of the sender holds because wire accepts nothing but UIButton, and the
                // control passed to the closure is the button it was added to.
                if (auto self = weak.lock()) (self.get()->*action)(static_cast<UIButton&>(sender));
            },
            UIControlEvents::touchUpInside);
    };
    // Both Back buttons lead to the same action, while the transport and List buttons of the cast
    // panel have their own. Chapters, speed, subtitles and version, and their cast counterparts
    // where they exist, get no action in this list.
    wire(backBtn, &VideoPlayerVC::dismissAction);
    wire(castBackBtn, &VideoPlayerVC::dismissAction);
    wire(lockScreenBtn, &VideoPlayerVC::lockScreenAction);
    wire(settingBtn, &VideoPlayerVC::showSettingsAction);
    wire(mirrorCastBtn, &VideoPlayerVC::mirrorCastAction);
    wire(changeOrientationBtn, &VideoPlayerVC::changeOrientationAction);
    wire(scaleBtn, &VideoPlayerVC::scaleAction);
    wire(fullScreenBtn, &VideoPlayerVC::fullScreenAction);
    wire(restoreScreenBtn, &VideoPlayerVC::restoreScreenAction);
    wire(playlistBtn, &VideoPlayerVC::showPlaylistAction);
    wire(castPlaylistBtn, &VideoPlayerVC::showCastPlaylistAction);
    wire(previousBtn, &VideoPlayerVC::previousAction);
    wire(rewindBtn, &VideoPlayerVC::rewindAction);
    wire(playPauseBtn, &VideoPlayerVC::playAndPauseAction);
    wire(fastForwardBtn, &VideoPlayerVC::fastForwardAction);
    wire(nextBtn, &VideoPlayerVC::nextAction);
    wire(skipIntroBtn, &VideoPlayerVC::skipIntroAction);
    wire(skipEndBtn, &VideoPlayerVC::skipEndAction);
    wire(recordVideoBtn, &VideoPlayerVC::recordingVideo);
    wire(captureImgBtn, &VideoPlayerVC::takeScreenShot);
    wire(generateGifBtn, &VideoPlayerVC::generateGif);
    wire(pipBtn, &VideoPlayerVC::pipAction);
    wire(castPreviousBtn, &VideoPlayerVC::castPreviousAction);
    wire(castRewindBtn, &VideoPlayerVC::castRewindAction);
    wire(castPlayPauseBtn, &VideoPlayerVC::castPlayAndPauseAction);
    wire(castFastForwardBtn, &VideoPlayerVC::castFastForwardAction);
    wire(castNextBtn, &VideoPlayerVC::castNextAction);
}

// The bars follow the screen's width; hidden buttons give their place to the next.
void VideoPlayerVC::layoutControls() {
    // viewDidLayoutSubviews calls this on every layout pass, so it must give the same result
    // however often it runs. Frames are worked out afresh from the bounds, the present sizes and
    // the hidden states, and do not build on the previous positions.
    const CGRect b = view()->bounds();
    const double w = b.width(), h = b.height();
    topBGView->setFrame({{0, 0}, {w, 90}});
    // The strip is 140 high and the controls in front of it take 130, so the darkening starts 10
    // points above the time row.
    bottomBGView->setFrame({{0, h - 140}, {w, 140}});
    topStackView->setFrame({{0, 0}, {w, 50}});
    const double rightGroup =
        flow({pipBtn, mirrorCastBtn, settingBtn, topSpeedLabel, networkTypeImageView, systemStatusView},
             w - 8, 25, true);
    // The title has the room up to the first control on the right, on one line, cut with an
    // ellipsis where that room ends.
    const double titleX = 8 + (backBtn->isHidden() ? 0 : backBtn->bounds().width() + 6);
    videoTitleLabel->setNumberOfLines(1);
    videoTitleLabel->lineBreakMode = NSLineBreakMode::byTruncatingTail;
    // The width must be set before the flow call below, which copies it. With rightGroup at 320
    // and Back visible, titleX is 8 + 64 + 6 = 78 and the title gets 242 points. In a 400-point
    // window rightGroup would be -124, so the maximum with 0 keeps the width from going negative.
    videoTitleLabel->setBounds(
        {{0, 0}, {std::max(0.0, rightGroup - titleX), videoTitleLabel->bounds().height()}});
    flow({backBtn, videoTitleLabel}, 8, 25);
    leftStackView->setFrame({{8, h / 2 - 20}, {70, 40}});
    lockScreenBtn->setFrame({{0, 1}, {70, 38}});
    // The column is 128 high: three buttons of 38 and two gaps of 7, centred on the window's
    // middle. The loop below steps by 45 and does not ask which buttons are hidden, so here,
    // unlike in the flowed rows, a hidden button keeps its place.
    rightStackView->setFrame({{w - 78, h / 2 - 64}, {70, 128}});
    double y = 0;
    for (const auto& v : {captureImgBtn, generateGifBtn, recordVideoBtn}) {
        v->setFrame({{0, y}, {70, 38}});
        y += 45;
    }
    // The area's 130 points are shared by three rows: the time row from 0 to 30, the transport row
    // from 40 to 90, and the lower buttons centred on 108, which puts them between 89 and 127.
    videoControlView->setFrame({{0, h - 130}, {w, 130}});
    durationStackView->setFrame({{0, 0}, {w, 30}});
    currentTimeLabel->setFrame({{12, 5}, {70, 20}});
    totalTimeLabel->setFrame({{w - 82, 5}, {70, 20}});
    // The two time labels with their margins and gaps take 88 points on each side. At a width of
    // 844 the slider gets 668 and ends at 756, 6 points before the total time. Below 176 the width
    // stays at 0 instead of turning negative.
    sliderBgView->setFrame({{88, 0}, {std::max(0.0, w - 176), 30}});
    const double sliderHeight = playbackSliderHeightConstraint->constant();
    // Half the height is taken from 15, the middle of the 30-point container, so the slider grows
    // evenly up and down: a height of 6 spans 12 to 18, a height of 10 spans 10 to 20.
    playbackSlider->setFrame({{0, 15 - sliderHeight / 2}, {sliderBgView->bounds().width(), sliderHeight}});
    // Each of the five buttons takes 76 points, 70 for itself and 6 for the gap. Starting at 3,
    // the last one ends at 377 of 380, which leaves 3 points on both sides. A hidden button shifts
    // the later ones left, and the row is then no longer centred.
    controlStackView->setFrame({{w / 2 - 5 * 76 / 2, 40}, {5 * 76, 50}});
    flow({previousBtn, rewindBtn, playPauseBtn, fastForwardBtn, nextBtn}, 3, 25);
    flow({playlistBtn, chapterBtn}, 12, 108);
    // This side fills from the right edge towards the middle, with fullScreenBtn outermost, while
    // List and Chapters fill from the left. Nothing here checks whether the two groups meet in a
    // narrow window.
    flow({fullScreenBtn, changeOrientationBtn, scaleBtn, versionBtn, subtitleBtn, speedBtn}, w - 12, 108, true);
    restoreScreenBtn->setFrame({{w / 2 - 35, 60}, {70, 36}});
    // With a height of 36, a button at h - 176 ends at h - 140, exactly where the dark strip
    // begins. At a height of 390 that is 214 to 250. The notices use the same top edge on the left
    // side.
    skipIntroBtn->setFrame({{w - 150, h - 176}, {140, 36}});
    skipEndBtn->setFrame({{w - 150, h - 176}, {140, 36}});
    loadingIndicator->setFrame({{w / 2 - 20, h / 2 - 20}, {40, 40}});
    // The text starts 24 points below the middle and the loading sign ends 20 below it, so the two
    // can be shown together with 4 points between them.
    centerSpeedLabel->setFrame({{w / 2 - 60, h / 2 + 24}, {120, 24}});
    systemControlView->setFrame({{w / 2 - 100, 56}, {200, 36}});
    osdView->setFrame({{w / 2 - 75, h / 2 - 20}, {150, 40}});
    speedView->setFrame({{w / 2 - 80, 60}, {160, 34}});
    centerTimeView->setFrame({{w / 2 - 110, h / 2 - 30}, {220, 60}});
    autoSkipIntroOSDView->setFrame({{24, h - 176}, {220, 34}});
    autoSkipEndOSDView->setFrame({{24, h - 176}, {220, 34}});

    // The cast panel: header, poster, route line, slider row and the button row.
    castBackBtn->setFrame({{8, 6}, {56, 38}});
    // From here y is a running top edge for the cast panel. With the header hidden, the poster
    // starts at 16; with the header at its initial distance of 35, it starts at 35 + 30 + 16 = 81.
    y = 16;
    if (!castTVHeaderView->isHidden()) {
        castTVHeaderView->setFrame({{b.midX() - 60, std::max(0.0, castDistanceForHeaderTVIcon->constant())}, {120, 30}});
        y = castTVHeaderView->frame().maxY() + 16;
    }
    // The poster takes 40 percent of the height, held between 100 and 360: a height of 390 gives
    // 156, 200 gives 100 and 1000 gives 360. Its width is two thirds of that, so 156 high means
    // 104 wide.
    double posterHeight = std::clamp(h * 0.4, 100.0, 360.0);
    castPosterImageContainerView->setFrame({{b.midX() - posterHeight / 3, y}, {posterHeight * 2 / 3, posterHeight}});
    // The container's frame has to be set first, because the poster copies its bounds.
    castPosterImage->setFrame(castPosterImageContainerView->bounds());
    // A given outline spares the shadow a pass over the poster's pixels.
    castPosterImageContainerView->layer().shadowPath = UIBezierPath::rect(castPosterImage->frame());
    // With the header shown at 35 and a window 390 high, y goes on like this: title at 245,
    // subtitle at 269, time row at 299, buttons from 329 to 373. The whole panel then just fits.
    y += posterHeight + 8;
    mirrorCastTitleLabel->setFrame({{16, y}, {std::max(0.0, w - 32), 24}});
    y += 24;
    mirrorCastSubtitleLabel->setFrame({{16, y}, {std::max(0.0, w - 32), 24}});
    y += 30;
    castCurrentTimeLabel->setFrame({{12, y}, {70, 20}});
    castTotalTimeLabel->setFrame({{w - 82, y}, {70, 20}});
    // The container starts 5 points above the labels because it is 30 high and they are 20, so
    // both share the same middle line.
    castSliderBgView->setFrame({{88, y - 5}, {std::max(0.0, w - 176), 30}});
    const double castHeight = castPlaybackSliderHeightConstraint->constant();
    castPlaybackSlider->setFrame({{0, 15 - castHeight / 2}, {castSliderBgView->bounds().width(), castHeight}});
    y += 30;
    // Nine buttons at 76 points make 684. The factor has to follow the number of buttons in the
    // flow call below, or the row is no longer centred.
    const double rowWidth = 9 * 76;
    castBottomStackView->setFrame({{b.midX() - rowWidth / 2, y}, {rowWidth, 44}});
    flow({castPlaylistBtn, castPreviousBtn, castRewindBtn, castPlayPauseBtn, castFastForwardBtn, castNextBtn,
          castSpeedBtn, castSubtitleBtn, castVersionBtn},
         3, 22);
}
