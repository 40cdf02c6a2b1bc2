/*
 * Shows one file from a data source in an image view that fills the controller's view. Each
 * appearance reloads: the item at the current index is fetched, and its frames go to the image
 * view, which is cleared when there is no item.
 */
#include "Platform/QuickLook/QLPreviewController.h"

#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/UIKit/UIImageView.h"

void QLPreviewController::loadView() {
    UIViewController::loadView();
    view()->setBackgroundColor(UIColor::black());
    imageView_ = UIImageView::make();
    imageView_->setContentMode(UIViewContentMode::scaleAspectFit);
    imageView_->setFrame(view()->bounds());
    imageView_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    view()->addSubview(imageView_);
}

void QLPreviewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    reloadData();
}

void QLPreviewController::reloadData() {
    // The image view is made in loadView, and a caller may reload before the controller was ever
    // shown.
    loadViewIfNeeded();
    // Dropped first, so a vanished source or an index out of range leaves no stale item.
    currentItem_.reset();
    auto source = dataSource.lock();
    if (source && currentPreviewItemIndex >= 0 &&
        currentPreviewItemIndex < source->numberOfPreviewItemsInPreviewController(*this))
        currentItem_ = source->previewItemAtIndex(*this, currentPreviewItemIndex);
    if (!currentItem_) return imageView_->setImage(nullptr);
    // Every picture goes through the frame reader: a still one is a single frame.
    std::vector<UIImageViewFrame> frames;
    for (auto& frame : CGImageSource::animationFrames(currentItem_->path())) frames.push_back({frame.image, frame.delay});
    imageView_->setAnimatedFrames(std::move(frames));
}
