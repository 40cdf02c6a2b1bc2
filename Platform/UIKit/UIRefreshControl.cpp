#include "Platform/UIKit/UIRefreshControl.h"

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"

UIRefreshControl::UIRefreshControl() : UIControl(CGRect{0, -pullDistance, 320, pullDistance}) {
    spinner_ = UIActivityIndicatorView::make();
    addSubview(spinner_);
    titleLabel_ = UILabel::make();
    titleLabel_->textAlignment = NSTextAlignment::center;
    titleLabel_->setHidden(true);
    addSubview(titleLabel_);
    setHidden(true);
}

void UIRefreshControl::setAttributedTitle(std::optional<NSAttributedString> title) {
    title_ = std::move(title);
    titleLabel_->setHidden(!title_ || title_->string.empty());
    if (title_) {
        titleLabel_->setText(title_->string);
        titleLabel_->setFont(title_->attributes.font.value_or(UIFont::systemFont(13)));
        titleLabel_->textColor = title_->attributes.foregroundColor.value_or(UIColor::secondaryLabel());
    }
    setNeedsLayout();
}

void UIRefreshControl::tintColorDidChange() { spinner_->color = tintColor(); }

void UIRefreshControl::reserveRoom(bool reserve) {
    auto scroll = dynamic_cast<UIScrollView*>(superview());
    if (reserve && scroll && reservedInset_ == 0) {
        reservedInset_ = pullDistance;
        scroll->contentInset.top += reservedInset_;
        setFrame({0, -pullDistance, scroll->bounds().width(), pullDistance});
        // Bring the spinner into view when the list sits at its top.
        if (scroll->contentOffset().y <= scroll->minimumContentOffset().y + reservedInset_)
            scroll->setContentOffset({scroll->contentOffset().x, scroll->minimumContentOffset().y});
    } else if (!reserve && reservedInset_ != 0) {
        if (scroll) {
            scroll->contentInset.top -= reservedInset_;
            reservedInset_ = 0;
            scroll->setContentOffset(scroll->clampedOffset(scroll->contentOffset()), true);
        }
        reservedInset_ = 0;
    }
}

void UIRefreshControl::beginRefreshing() {
    if (refreshing_) return;
    refreshing_ = true;
    setHidden(false);
    spinner_->startAnimating();
    reserveRoom(true);
}

void UIRefreshControl::endRefreshing() {
    if (!refreshing_) return;
    refreshing_ = false;
    spinner_->stopAnimating();
    setHidden(true);
    reserveRoom(false);
}

void UIRefreshControl::pull() {
    if (refreshing_ || !isEnabled()) return;
    beginRefreshing();
    sendActions(UIControlEvents::valueChanged);
}

void UIRefreshControl::willMoveToSuperview(UIView* newSuperview) {
    // The inset belongs to the old scroll view: give it back before leaving.
    if (newSuperview != superview()) reserveRoom(false);
}

void UIRefreshControl::didMoveToSuperview() {
    tintColorDidChange(); // the tint may come from the new superview
    if (refreshing_) reserveRoom(true);
}

void UIRefreshControl::layoutSubviews() {
    const bool titled = !titleLabel_->isHidden();
    spinner_->setCenter({bounds().width() / 2, titled ? 22 : bounds().height() / 2});
    if (titled) titleLabel_->setFrame({0, 38, bounds().width(), 18});
}
