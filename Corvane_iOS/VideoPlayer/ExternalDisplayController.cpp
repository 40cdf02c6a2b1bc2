/*
 * Builds a black root view with a container that resizes along with it; container_ keeps the
 * container alive and videoContainerView lends it out weakly.
 */
#include "Corvane_iOS/VideoPlayer/ExternalDisplayController.h"

void ExternalDisplayController::loadView() {
    auto root = UIView::make({{0, 0}, {1920, 1080}});
    root->setBackgroundColor(UIColor::black());
    container_ = UIView::make(root->bounds());
    container_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    container_->accessibilityIdentifier = "videoContainerView";
    root->addSubview(container_);
    videoContainerView = container_;
    setView(root);
}
