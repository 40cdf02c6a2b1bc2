#include "Platform/UIKit/UIRefreshControl.h"

UIRefreshControl::UIRefreshControl() : UIControl(CGRect{0, -60, 320, 60}) {
    spinner_ = UIActivityIndicatorView::make();
    addSubview(spinner_);
    setHidden(true);
}

void UIRefreshControl::beginRefreshing() {
    refreshing_ = true;
    setHidden(false);
    spinner_->startAnimating();
}

void UIRefreshControl::endRefreshing() {
    refreshing_ = false;
    spinner_->stopAnimating();
    setHidden(true);
}

void UIRefreshControl::pull() {
    if (refreshing_) return;
    beginRefreshing();
    sendActions(UIControlEvents::valueChanged);
}

void UIRefreshControl::layoutSubviews() {
    spinner_->setCenter({bounds().width() / 2, bounds().height() / 2});
}
