/*
 * Shows the seek time and a picture for a slider position, from collected peeks or from a fresh
 * extraction. updatePreview writes the time, asks thumbnailKey for a usable peek and shows it at
 * once; without one it starts the spinner and hands a request to the debouncer. When that request
 * runs, it calls extractor, whose completion returns to the main queue to stop the spinner and set
 * the picture. The outlets are weak, so each use locks them first and skips a view that is gone.
 */
#include "Corvane_iOS/VideoPlayer/VideoPreviewView.h"

#include "Corvane_iOS/App/Foundation/CXDebouncer.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Model/MediaTime.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <cmath>
#include <limits>

namespace {

constexpr double debounceDelay = 0.4;

} // namespace

VideoPreviewView::VideoPreviewView() : debouncer(CXDebouncer::make(debounceDelay, DispatchQueue::main())) {
    // The default source forwards to the shared thumbnail manager; being a replaceable
    // std::function, it can be swapped without touching updatePreview.
    extractor = [](const URL& url, int64_t width, const std::optional<std::string>& basic,
                   const std::optional<std::string>& bearer, double progress,
                   std::function<void(std::optional<FFmpegThumbnailImage>)> completion) {
        FFmpegThumbnailManager::shared().previewImage(url, width, basic, bearer, progress, std::move(completion));
    };
}

VideoPreviewView::~VideoPreviewView() = default;

std::shared_ptr<VideoPreviewView> VideoPreviewView::loadFromNib() {
    auto view = std::make_shared<VideoPreviewView>();
    view->accessibilityIdentifier = "videoPreviewView";
    view->setBackgroundColor(UIColor::black());
    auto& layer = view->layer();
    layer.cornerRadius = 10;
    layer.borderWidth = 1;
    layer.borderColor = UIColor::white().withAlphaComponent(0.2);
    layer.masksToBounds = true;

    view->imageView_ = UIImageView::make();
    view->imageView_->setContentMode(UIViewContentMode::scaleAspectFit);
    view->imageView_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    view->addSubview(view->imageView_);

    view->timeLabel_ = std::make_shared<UILabel>();
    view->timeLabel_->setFont(UIFont::systemFont(12, UIFont::Weight::medium));
    view->timeLabel_->textColor = UIColor::white();
    view->timeLabel_->textAlignment = NSTextAlignment::center;
    view->timeLabel_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleTopMargin;
    view->addSubview(view->timeLabel_);

    view->indicator_ = std::make_shared<UIActivityIndicatorView>();
    view->addSubview(view->indicator_);

    // The outlets only observe; the private members and the view hierarchy keep the subviews
    // alive. A view built by the constructor alone has empty outlets, and updatePreview then skips
    // its drawing steps.
    view->currentTimeLabel = view->timeLabel_;
    view->previewImgView = view->imageView_;
    view->loadingIndicator = view->indicator_;
    view->setFrame({{0, 0}, {180, 101}});
    view->imageView_->setFrame(view->bounds());
    // The label spans y 81 to 99 of the 101-point box, leaving 2 points free at the bottom.
    view->timeLabel_->setFrame({{0, 101 - 20}, {180, 18}});
    view->indicator_->setFrame({{80, 40}, {20, 20}});
    return view;
}

std::optional<int64_t> VideoPreviewView::thumbnailKey(const std::map<int64_t, FFmpegThumbnail>& thumbnails, double t) {
    // No whole second to look up for a time that is not a number or out of range.
    if (thumbnails.empty() || !std::isfinite(t) || std::fabs(t) >= double(std::numeric_limits<int64_t>::max() / 2))
        return std::nullopt;
    // The cast drops the fraction, so 12.7 s looks up 12. The range check above keeps both this
    // cast and the later step to the next multiple of 5 from overflowing.
    const auto k = static_cast<int64_t>(t);
    // The next multiple of 5 is only asked when the second itself has no entry at all.
    auto it = thumbnails.find(k);
    // With k = 12 and no entry, this tries (12 / 5 + 1) * 5 = 15; with k = 15 missing it tries 20,
    // not 15 again.
    if (it == thumbnails.end()) it = thumbnails.find((k / 5 + 1) * 5);
    // An entry without a picture ends the search: if 12 exists but is empty, 15 is not tried.
    if (it != thumbnails.end() && it->second.image) return it->first;
    return std::nullopt;
}

void VideoPreviewView::updatePreview(const PlayableMediaItem& item,
                                     const std::map<int64_t, FFmpegThumbnail>& thumbnails, double progress,
                                     double duration) {
    auto label = currentTimeLabel.lock();
    auto imageView = previewImgView.lock();
    auto indicator = loadingIndicator.lock();
    if (imageView) imageView->setImage(nullptr);
    const double t = progress * duration;
    if (label) label->setText(MediaTime(t).stringRepresentation(0));

    if (auto key = thumbnailKey(thumbnails, t)) {
        if (indicator) indicator->stopAnimating();
        if (imageView) imageView->setImage(thumbnails.at(*key).image->uiImage());
        return;
    }
    if (indicator) indicator->startAnimating();
    if (imageView) imageView->setImage(nullptr);
    // The debounced work and the completion hold only a weak reference, so a waiting extraction
    // does not keep a dismissed view alive.
    std::weak_ptr<VideoPreviewView> weak = std::static_pointer_cast<VideoPreviewView>(shared());
    // The closure runs after this call has returned, so it needs its own copy of the item rather
    // than the caller's reference.
    const PlayableMediaItem request = item;
    const double width = frame().width();
    debouncer->debounce([weak, request, progress, width] {
        auto self = weak.lock();
        if (!self) return;
        // Converting a non-finite double to an integer is undefined, so such a width is sent as 0.
        const int64_t pixels = std::isfinite(width) ? static_cast<int64_t>(width) : 0;
        self->extractor(request.url, pixels, request.basicAccessToken, request.bearerAccessToken, progress,
                        [weak](std::optional<FFmpegThumbnailImage> picture) {
                            auto image = picture ? picture->uiImage() : nullptr;
                            // UIKit views may only be touched on the main thread, whichever thread
                            // the completion arrives on. A failed extraction gives a null image:
                            // the spinner still stops and the box stays without a picture.
                            DispatchQueue::main()->async([weak, image] {
                                auto view = weak.lock();
                                if (!view) return;
                                if (auto indicator = view->loadingIndicator.lock()) indicator->stopAnimating();
                                if (auto imageView = view->previewImgView.lock()) imageView->setImage(image);
                            });
                        });
    });
}

void VideoPreviewView::cancelPendingPreview() {
    // Once the waiting request is dropped, no completion will come to stop the spinner, so it is
    // stopped here. Work already passed to extractor is not interrupted.
    debouncer->cancel();
    if (auto indicator = loadingIndicator.lock()) indicator->stopAnimating();
}
