#include "Platform/UIKit/UITableViewCell.h"

#include "Platform/UIKit/UILabel.h"

#include <algorithm>

UITableViewCell::UITableViewCell(const CGRect& frame) : UIView(frame) {
    contentView_ = UIView::make({0, 0, frame.width(), frame.height()});
    contentView_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    addSubview(contentView_);
}

void UITableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    if (selectedBackgroundView_)
        selectedBackgroundView_->setHidden(!selected || selectionStyle == SelectionStyle::none);
}

void UITableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    if (!selectedBackgroundView_) return;
    selectedBackgroundView_->setFrame(bounds());
    selectedBackgroundView_->setHidden(!selected_ || selectionStyle == SelectionStyle::none);
    insertSubview(selectedBackgroundView_, 0);
}

CGSize UITableViewCell::sizeThatFits(const CGSize& size) const {
    return {size.width, 44};
}

void UITableViewCell::layoutSubviews() {
    contentView_->setFrame(bounds());
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
    if (!textLabel_) return;
    CGRect b = contentView_->bounds();
    double w = std::max(0.0, b.width() - 32);
    bool two = detailTextLabel_ && !detailTextLabel_->isHidden();
    double top = two ? b.midY() - 20 : b.midY() - 11;
    textLabel_->setFrame({16, top, w, 22});
    if (detailTextLabel_) detailTextLabel_->setFrame({16, top + 22, w, 18});
}

void UITableViewCell::setContentConfiguration(const UIListContentConfiguration& configuration) {
    configuration_ = configuration;
    if (!textLabel_) {
        textLabel_ = UILabel::make();
        textLabel_->setFont(UIFont::systemFont(17));
        detailTextLabel_ = UILabel::make();
        detailTextLabel_->setFont(UIFont::systemFont(13));
        contentView_->addSubview(textLabel_);
        contentView_->addSubview(detailTextLabel_);
    }
    textLabel_->setText(configuration.text.value_or(""));
    textLabel_->textColor = configuration.textColor;
    detailTextLabel_->setText(configuration.secondaryText.value_or(""));
    detailTextLabel_->textColor = configuration.secondaryTextColor;
    detailTextLabel_->setHidden(!configuration.secondaryText);
    setNeedsLayout();
}
