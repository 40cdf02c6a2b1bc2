#include "Platform/UIKit/UIProgressView.h"

#include <algorithm>
#include <cmath>

UIProgressView::UIProgressView() {
    setBackgroundColor(UIColor::systemGray().withAlphaComponent(0.25));
    layer().cornerRadius = 2;
    fill_ = std::make_shared<UIView>();
    fill_->setBackgroundColor(UIColor::systemBlue());
    fill_->layer().cornerRadius = 2;
    addSubview(fill_);
}

void UIProgressView::setProgress(float progress) {
    progress_ = std::isnan(progress) ? 0.f : std::clamp(progress, 0.f, 1.f);
    setNeedsLayout();
}

void UIProgressView::setProgressTintColor(const UIColor& color) {
    fill_->setBackgroundColor(color);
}

void UIProgressView::setTrackTintColor(const UIColor& color) {
    setBackgroundColor(color);
}

void UIProgressView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    fill_->setFrame({0, 0, b.width() * progress_, b.height()});
}
