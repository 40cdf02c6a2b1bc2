/*
 * Draws a small rounded box with a time label over a picture, using only peeks that the caller
 * passes in. The constructor builds and owns both subviews, so showPreview can use them without
 * null checks. Each showPreview call clears the old picture, writes the time, then looks for a
 * peek; an early return therefore leaves the time with an empty picture.
 */
#include "Corvane_iOS/VideoPlayer/VideoPreviewViewStandIn.h"

#include "ArdoMPV/FFmpegController.h"
#include "Corvane_iOS/Model/MediaTime.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Platform/Foundation/Data.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <cmath>

std::shared_ptr<VideoPreviewViewStandIn> VideoPreviewViewStandIn::make() {
    return std::make_shared<VideoPreviewViewStandIn>();
}

// The size is 16:9, since 180 * 9 / 16 = 101.25. It goes to the base class first because the
// subview frames below are computed from bounds().
VideoPreviewViewStandIn::VideoPreviewViewStandIn() : UIView(CGRect{{0, 0}, {180, 101.25}}) {
    accessibilityIdentifier = "videoPreviewView";
    setBackgroundColor(UIColor(0, 0, 0, 0.6));
    setClipsToBounds(true);
    layer().cornerRadius = 10;
    layer().borderWidth = 1;
    layer().borderColor = UIColor(1, 1, 1, 0.2);
    previewImgView = std::make_shared<UIImageView>(bounds());
    previewImgView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    previewImgView->setContentMode(UIViewContentMode::scaleAspectFill);
    addSubview(previewImgView);
    currentTimeLabel = std::make_shared<UILabel>(CGRect{{0, bounds().height() - 22}, {bounds().width(), 22}});
    currentTimeLabel->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleTopMargin;
    currentTimeLabel->textAlignment = NSTextAlignment::center;
    currentTimeLabel->textColor = UIColor::white();
    currentTimeLabel->setFont(UIFont::monospacedDigitSystemFont(13, UIFont::Weight::medium));
    // Added after the image view, so the time is drawn on top of the picture.
    addSubview(currentTimeLabel);
}

void VideoPreviewViewStandIn::showPreview(const PlayableMediaItem&, const std::map<int64_t, FFmpegThumbnail>& thumbnails,
                                          double progress, double duration) {
    previewImgView->setImage(nullptr);
    const double t = progress * duration;
    currentTimeLabel->setText(MediaTime(t).stringRepresentation(0));
    if (thumbnails.empty() || !std::isfinite(t)) return;
    const auto k = static_cast<int64_t>(t);
    auto found = thumbnails.find(k);
    // For 7.9 s, k is 7; if second 7 has no entry, (7 / 5 + 1) * 5 = 10 is tried. An entry that
    // exists without a picture does not lead to this second lookup.
    if (found == thumbnails.end()) found = thumbnails.find((k / 5 + 1) * 5);
    if (found == thumbnails.end() || !found->second.image) return;
    // The picture goes through JPEG data at quality 0.8 to become a UIImage; if encoding gives
    // nothing, the view stays cleared.
    if (auto jpeg = found->second.image->jpegData(0.8)) previewImgView->setImage(UIImage::fromData(Data(std::move(*jpeg))));
}
