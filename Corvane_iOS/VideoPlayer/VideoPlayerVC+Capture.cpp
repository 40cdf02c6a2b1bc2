// The screen's side of screenshots and GIFs: the two buttons, the small capture view at the
// right of the video with its caption, and the preview of a saved file.

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Playback/PlayerCapture.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/QuickLook/QLPreviewController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"

#include <cstdio>

namespace {

// Takes a screenshot or GIF from button press to saved file. A press is accepted while a video is
// loaded and not stopped, and hands the screen to the player's capture object. The capture's
// reports are moved to the main queue by onScreen, where they build or update one small box over
// the video; a tap on that box pauses playback and previews the file at captureURL. isMakingGif
// ties the steps together: the button flips it before the album is checked, because
// generateGifContinuation reads it to choose between starting and stopping.
constexpr double captureWidth = 160, captureHeight = 90;

// Runs `body` on the main queue while the screen lives: the capture reports from any thread.
void onScreen(VideoPlayerVC& screen, std::function<void(VideoPlayerVC&)> body) {
    // Held weakly so that a report still waiting in the queue does not keep a closed screen alive;
    // the lock below then fails and the report is dropped.
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(screen.shared());
    DispatchQueue::main()->async([weak, body = std::move(body)] {
        if (auto self = weak.lock()) body(*self);
    });
}

// Accepts null, since the timers may not have been created yet when a report or a button press
// arrives.
void invalidate(const std::shared_ptr<Timer>& timer) {
    if (timer) timer->invalidate();
}

} // namespace

// ---- Buttons ----

void VideoPlayerVC::takeScreenShot(UIButton&) {
    auto manager = playerManager();
    if (!manager->isVideoLoaded || manager->isVideoStopped) return;
    // The hide countdown is stopped even when the press is refused below, so the panel stays up
    // during a GIF.
    invalidate(controlPanelHiddenTimer);
    if (isMakingGif) return;
    // This takes the old box off the screen but leaves captureView pointing at it until
    // showCaptureView puts a new one in its place.
    if (captureView) captureView->removeFromSuperview();
    isTakingSnapshot = true;
    manager->capture->ensureAlbumThenTakeScreenshot(std::static_pointer_cast<VideoPlayerVC>(shared()));
    isTakingSnapshot = false;
}

void VideoPlayerVC::generateGif(UIButton&) {
    auto manager = playerManager();
    if (!manager->isVideoLoaded || manager->isVideoStopped) return;
    invalidate(controlPanelHiddenTimer);
    // One button both starts and stops. The flag must flip before the album call, because
    // generateGifContinuation knows from it which of the two was asked for.
    isMakingGif = !isMakingGif;
    generateGifBtn->setAlpha(isMakingGif ? 0.6 : 1.0);
    if (isMakingGif) {
        // Frames need moving video.
        manager->resume(true);
        // showCaptureView adds a new box without removing the old one, so the old one has to go
        // before recording starts.
        if (captureView) captureView->removeFromSuperview();
    }
    manager->capture->ensureAlbumThenToggleGif(std::static_pointer_cast<VideoPlayerVC>(shared()));
}

// Second half of generateGif, run once it is known whether the album can be used. With success,
// isMakingGif true means the press was a start and false means it was a stop.
void VideoPlayerVC::generateGifContinuation(bool success) {
    if (!success) {
        // No album, no GIF: the button must not stay in its recording look.
        if (isMakingGif) {
            isMakingGif = false;
            generateGifBtn->setAlpha(1.0);
        }
        return;
    }
    auto capture = playerManager()->capture;
    if (isMakingGif)
        capture->startMakingGif();
    else
        capture->stopMakingGif();
}

// ---- The capture view ----

void VideoPlayerVC::showCaptureView(CaptureType type, const std::optional<URL>& url, bool animated) {
    // A GIF is shown with no URL while it records, so this clears the path of the previous capture
    // and a tap does nothing until captureDidFinish stores the new one.
    captureURL = url ? std::optional<std::string>(url->path()) : std::nullopt;
    auto root = view();
    captureView = std::make_shared<UIView>();
    captureView->accessibilityIdentifier = "captureView";
    auto& layer = captureView->layer();
    layer.cornerRadius = 3;
    layer.borderWidth = 1;
    layer.borderColor = UIColor::named("AccentColor").value_or(UIColor::white());
    // Without masking, the image inside would cover the rounded corners.
    layer.masksToBounds = true;
    root->addSubview(captureView);
    const CGRect bounds = root->bounds();
    const double centreY = bounds.midY();
    if (!animated) {
        captureView->setBackgroundColor(UIColor::black());
        // 10 points before the column of capture buttons.
        double trailing = bounds.maxX() - 10;
        // The stack's frame is in its superview's coordinates, so it is converted from there to
        // the root view; without a superview the trailing edge of the screen serves instead.
        if (rightStackView && rightStackView->superview())
            trailing = rightStackView->superview()->convert(rightStackView->frame(), root.get()).minX() - 10;
        // With bounds 800 wide, midY 200 and no button column, trailing is 790 and the box starts
        // at x 630, y 155.
        captureView->setFrame({{trailing - captureWidth, centreY - captureHeight / 2}, {captureWidth, captureHeight}});
        setupCaptureContent(type, url);
        return;
    }
    // A white flash the size of the screen that shrinks into the thumbnail.
    const CGRect screen = UIScreen::main()->bounds();
    const double safeTrailing = root->safeAreaFrame().maxX();
    captureView->setBackgroundColor(UIColor::white());
    // The flash is as large as the screen and vertically centred on the video view, with its right
    // edge on the safe area's edge, so it shrinks towards the right.
    captureView->setFrame({{safeTrailing - screen.width(), centreY - screen.height() / 2}, {screen.width(), screen.height()}});
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    // The closures remember this very box rather than reading captureView later, which may by then
    // point to a newer one.
    std::weak_ptr<UIView> box = captureView;
    UIView::animate(
        0.3,
        [box, safeTrailing, centreY] {
            if (auto v = box.lock()) {
                v->setAlpha(0.5);
                // Ends 60 points inside the safe area: with a safe edge at 800 the thumbnail runs
                // from x 580 to 740.
                v->setFrame({{safeTrailing - 60 - captureWidth, centreY - captureHeight / 2}, {captureWidth, captureHeight}});
            }
        },
        [weak, box, type, url](bool) {
            auto self = weak.lock();
            auto v = box.lock();
            if (!self || !v) return;
            v->setAlpha(1);
            v->setBackgroundColor(UIColor::black());
            // A newer capture may have replaced this box meanwhile.
            if (self->captureView == v) self->setupCaptureContent(type, url);
        });
}

// Fills the current box with an image view, a caption and a tap handler. It lays them out from the
// box's bounds, so the box must have its final size first; the animated path therefore calls it
// from the completion.
void VideoPlayerVC::setupCaptureContent(CaptureType type, const std::optional<URL>& url) {
    if (!captureView) return;
    const CGRect box = captureView->bounds();
    captureImageView = UIImageView::make();
    captureImageView->setContentMode(UIViewContentMode::scaleAspectFit);
    captureImageView->setFrame(box);
    captureView->addSubview(captureImageView);

    captureDescLabel = std::make_shared<UILabel>();
    captureDescLabel->setFont(UIFont::systemFont(9));
    captureDescLabel->textColor = UIColor::white();
    captureDescLabel->textAlignment = NSTextAlignment::center;
    captureDescLabel->setNumberOfLines(2);
    captureDescLabel->lineBreakMode = NSLineBreakMode::byTruncatingMiddle;
    // Its bottom edge 20 points below the box's top.
    captureDescLabel->setFrame({{10, 0}, {box.width() - 20, 20}});
    captureView->addSubview(captureDescLabel);

    if (type == CaptureType::screenshot) {
        // A file that is missing or cannot be decoded leaves the image and the caption empty, yet
        // the box stays and can still be tapped.
        auto data = url ? FileManager::defaultManager().contents(url->path()) : std::nullopt;
        auto image = data ? UIImage::fromData(*data) : nullptr;
        if (image) {
            captureImageView->setImage(image);
            captureDescLabel->setText(localized("Player.UI.Screenshots.SavedTo"));
        }
    } else if (type == CaptureType::gif) {
        // The counter belongs to the timer's closure: one per GIF.
        auto seconds = std::make_shared<int>(0);
        std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
        // A repeating timer goes on ticking after its pointer is overwritten, so the previous one
        // is stopped first; otherwise two counters would write to the same caption.
        invalidate(recordTimer);
        recordTimer = Timer::scheduledTimer(1, true, [weak, seconds](const std::shared_ptr<Timer>&) {
            auto self = weak.lock();
            if (!self) return;
            ++*seconds;
            std::printf("%d\n", *seconds);
            if (self->captureDescLabel)
                self->captureDescLabel->setText(localized("Player.UI.Gifs.Recording") + std::to_string(*seconds) +
                                                localized("Player.UI.Subtitle.DelaySecond"));
        });
        // Firing by hand runs the closure at once, so the caption reads 1 straight away instead of
        // staying blank for the first second.
        recordTimer->fire();
    }
    if (type == CaptureType::none) return;
    // Image views ignore touches by default, so the tap recognizer would get none without this.
    captureImageView->setUserInteractionEnabled(true);
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    captureImageView->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto self = weak.lock()) self->tapCaptureImage();
    }));
}

// ---- Reports of the capture ----

void VideoPlayerVC::gifRecordingDidStart() {
    onScreen(*this, [](VideoPlayerVC& self) {
        invalidate(self.controlPanelHiddenTimer);
        // Clears the mark of the previous GIF, so that a failure of this one is not swallowed by
        // captureDidFail.
        self.gifFinishReported_ = false;
        self.showCaptureView(CaptureType::gif, std::nullopt, false);
    });
}

void VideoPlayerVC::gifRecordingDidCaptureFrame(const std::shared_ptr<UIImage>& frame) {
    onScreen(*this, [frame](VideoPlayerVC& self) {
        invalidate(self.controlPanelHiddenTimer);
        // The latest frame replaces the one before, which makes the box a live preview of the
        // recording.
        if (self.captureImageView) self.captureImageView->setImage(frame);
    });
}

void VideoPlayerVC::gifGenerationDidStart() {
    onScreen(*this, [](VideoPlayerVC& self) {
        // The seconds counter stops before the caption changes, or its next tick would overwrite
        // the text.
        invalidate(self.recordTimer);
        invalidate(self.controlPanelHiddenTimer);
        if (self.captureDescLabel) self.captureDescLabel->setText(localized("Player.UI.Gifs.Generating"));
    });
}

void VideoPlayerVC::captureDidFinish(const URL& fileURL, CaptureType type, bool) {
    onScreen(*this, [fileURL, type](VideoPlayerVC& self) {
        invalidate(self.recordTimer);
        invalidate(self.recordAnimationTimer);
        std::printf("finish %s\n", rawValue(type).c_str());
        // A screenshot has no box until now, so it is built here with the flash; a GIF reuses the
        // box made when its recording began.
        if (type == CaptureType::screenshot) return self.showCaptureView(CaptureType::screenshot, fileURL, true);
        if (type != CaptureType::gif) return;
        if (self.captureDescLabel) self.captureDescLabel->setText(localized("Player.UI.Gifs.SavedTo"));
        if (self.captureImageView) {
            std::vector<UIImageViewFrame> frames;
            // Each frame keeps its own delay from the file, so the thumbnail plays at the GIF's
            // speed.
            for (auto& frame : CGImageSource::animationFrames(fileURL.path())) frames.push_back({frame.image, frame.delay});
            self.captureImageView->setAnimatedFrames(std::move(frames));
        }
        // From here on a tap on the box opens the saved GIF.
        self.captureURL = fileURL.path();
        self.isMakingGif = false;
        self.generateGifBtn->setAlpha(1.0);
        self.gifFinishReported_ = true;
        // The overlay stays up with the saved GIF in view until the user hides it.
    });
}

void VideoPlayerVC::captureDidFail(CaptureType type) {
    onScreen(*this, [type](VideoPlayerVC& self) {
        // A saved GIF stays saved whatever is reported after it.
        if (type == CaptureType::gif && self.gifFinishReported_) return;
        // Capturing had stopped the hide countdown; after a failure the panel may hide by itself
        // again.
        self.restartControlPanelHiddenTimer();
        invalidate(self.recordTimer);
        invalidate(self.recordAnimationTimer);
        std::printf("failed %s\n", rawValue(type).c_str());
        // A failed screenshot has no caption or button state to reset.
        if (type != CaptureType::gif) return;
        self.isMakingGif = false;
        self.generateGifBtn->setAlpha(1.0);
        if (self.captureDescLabel) self.captureDescLabel->setText(localized("Player.UI.Gifs.Failed"));
    });
}

// ---- Preview of the saved file ----

void VideoPlayerVC::tapCaptureImage() {
    if (!captureURL) return;
    // Paused by the user: it does not resume by itself when the app comes back.
    playerManager()->pause(true);
    auto preview = std::make_shared<QLPreviewController>();
    preview->dataSource = std::static_pointer_cast<VideoPlayerVC>(shared());
    present(preview, true);
}

int VideoPlayerVC::numberOfPreviewItemsInPreviewController(QLPreviewController&) { return 1; }

std::optional<URL> VideoPlayerVC::previewItemAtIndex(QLPreviewController&, int) {
    // The path is read when the preview asks for it, not when the box was tapped.
    if (!captureURL) return std::nullopt;
    return URL::fileURLWithPath(*captureURL);
}
