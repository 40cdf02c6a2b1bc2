/*
 * Stacks an image, a title, a detail text and a button as one vertically centred block, leaving
 * out parts that are empty. The setters and reload() only store state and request layout;
 * layoutSubviews() then measures the parts and places them from top to bottom. hitTest() decides
 * whether a touch goes to the button, to the view itself or through to what lies behind.
 */
#include "Platform/UIKit/EmptyStateView.h"

#include <algorithm>

EmptyStateView::EmptyStateView() {
    image_ = UIImageView::make();
    addSubview(image_);
    title_ = UILabel::make();
    title_->textAlignment = NSTextAlignment::center;
    title_->setNumberOfLines(0);
    addSubview(title_);
    detail_ = UILabel::make();
    detail_->textAlignment = NSTextAlignment::center;
    detail_->setNumberOfLines(0);
    addSubview(detail_);
    // Added before the button so that the background lies behind it.
    buttonImage_ = UIImageView::make();
    buttonImage_->setUserInteractionEnabled(false);
    buttonImage_->setHidden(true);
    addSubview(buttonImage_);
    button_ = UIButton::make(UIButton::ButtonType::custom);
    button_->setHidden(true);
    addSubview(button_);
    button_->addTarget(
        [this](UIControl&) {
            if (onButtonTap) onButtonTap(*this);
        },
        UIControlEvents::touchUpInside);
}

void EmptyStateView::setSpacing(double spacing) {
    spacing_ = spacing;
    setNeedsLayout();
}

void EmptyStateView::setVerticalOffset(double offset) {
    verticalOffset_ = offset;
    setNeedsLayout();
}

void EmptyStateView::setButton(std::optional<std::string> title, UIFont font, UIColor color,
                               std::optional<ButtonBackground> background) {
    button_->setHidden(!title);
    button_->setTitle(title);
    button_->setTitleColor(color);
    button_->titleLabel()->setFont(font);
    // Without a title the background is dropped as well, so layout reserves no room for it.
    buttonBackground_ = title ? std::move(background) : std::nullopt;
    buttonImage_->setImage(buttonBackground_ ? buttonBackground_->image : nullptr);
    buttonImage_->setHidden(!buttonBackground_ || !buttonBackground_->image);
    setNeedsLayout();
}

void EmptyStateView::reload() {
    if (configure) configure(*this);
    // Requested even without a closure, because text or images set directly on the subviews change
    // the height of the block.
    setNeedsLayout();
}

std::shared_ptr<UIView> EmptyStateView::hitTest(const CGPoint& point, UIEvent* event) {
    if (isHidden() || !pointInside(point, event)) return nullptr;
    // Only the button's own frame counts, not the part of the background drawn beyond it. The
    // button comes first, so it still gets its taps when onTap is set.
    if (!button_->isHidden() && button_->frame().contains(point)) return button_;
    return onTap ? std::static_pointer_cast<UIView>(shared_from_this()) : nullptr;
}

void EmptyStateView::touchesEnded(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) {
    if (onTap) onTap(*this);
}

void EmptyStateView::layoutSubviews() {
    const CGRect b = bounds();
    const CGSize picture = image_->image() ? image_->intrinsicContentSize() : CGSize{0, 0};
    // Leaves 16 points on each side, the same margin the label frames start at.
    const double textWidth = std::max(0.0, b.width() - 32);
    const CGSize text = title_->text().empty() ? CGSize{0, 0} : title_->sizeThatFits({textWidth, 0});
    const CGSize detail = detail_->text().empty() ? CGSize{0, 0} : detail_->sizeThatFits({textWidth, 0});
    const double buttonHeight = button_->isHidden() ? 0 : 44;
    // A background drawn beyond the button takes room of its own, so it lies over no text.
    double overTop = 0, overBottom = 0;
    // Only negative insets add room: top -6 and bottom -10 turn the 44 high button into a part 60
    // high.
    if (buttonHeight > 0 && buttonBackground_) {
        overTop = std::max(0.0, -buttonBackground_->alignmentInsets.top);
        overBottom = std::max(0.0, -buttonBackground_->alignmentInsets.bottom);
    }
    std::vector<double> parts;
    for (double h : {picture.height, text.height, detail.height,
                     buttonHeight > 0 ? overTop + buttonHeight + overBottom : 0.0})
        if (h > 0) parts.push_back(h);
    double block = 0;
    for (double h : parts)
        block += h;
    // Spacing goes only between parts that are present. With heights 60, 20 and 44 and spacing 8
    // the block is 140 high; in a view 400 high with no offset it starts at 130, the title at 198
    // and the button at 226.
    if (!parts.empty()) block += spacing_ * double(parts.size() - 1);
    double y = b.minY() + (b.height() - block) / 2 + verticalOffset_;
    // Returns the current position and moves past the part. An empty part takes neither height nor
    // spacing. The calls below must run in visual order, since each one advances `y`.
    auto next = [&](double h) {
        double at = y;
        if (h > 0) y += h + spacing_;
        return at;
    };
    image_->setFrame({b.minX() + (b.width() - picture.width) / 2, next(picture.height), picture.width, picture.height});
    title_->setFrame({b.minX() + 16, next(text.height), textWidth, text.height});
    detail_->setFrame({b.minX() + 16, next(detail.height), textWidth, detail.height});
    const double buttonWidth = std::min(textWidth, 200.0);
    // Steps over the background's upper overhang, so that the artwork, not the button, starts
    // where this part begins.
    if (buttonHeight > 0) y += overTop;
    CGRect buttonFrame{b.minX() + (b.width() - buttonWidth) / 2, next(buttonHeight), buttonWidth, buttonHeight};
    button_->setFrame(buttonFrame);
    if (buttonBackground_) {
        const auto& a = buttonBackground_->alignmentInsets;
        // Negative alignment insets draw the background beyond the button's frame.
        buttonImage_->setFrame({buttonFrame.minX() + a.left, buttonFrame.minY() + a.top,
                                buttonFrame.width() - a.left - a.right, buttonFrame.height() - a.top - a.bottom});
    }
}
