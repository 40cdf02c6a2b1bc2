/*
 * Lays out equal segments as labels over one sliding thumb view. Changes to the segments or the
 * selection only update the state and ask for layout, and layoutSubviews then places labels and
 * thumb from frameForSegment. Touches are matched against the same rectangles, so what is seen and
 * what is hit agree.
 */
#include "Platform/UIKit/UISegmentedControl.h"

#include "Platform/UIKit/UILabel.h"

#include <algorithm>

UISegmentedControl::UISegmentedControl(const CGRect& frame) : UIControl(frame) {
    setBackgroundColor(UIColor::systemGray().withAlphaComponent(0.18));
    layer().cornerRadius = 8;
    thumb_ = UIView::make();
    thumb_->setBackgroundColor(UIColor::systemBackground());
    thumb_->layer().cornerRadius = 7;
    // Thumb and labels take no touches, so that a tap lands on the control itself.
    thumb_->setUserInteractionEnabled(false);
    thumb_->setHidden(true);
    // Added before any label, which keeps the thumb beneath the titles.
    addSubview(thumb_);
}

void UISegmentedControl::insertSegment(const std::string& title, int at) {
    auto label = UILabel::make();
    label->setText(title);
    label->setFont(UIFont::systemFont(13, UIFont::Weight::medium));
    label->textAlignment = NSTextAlignment::center;
    label->setUserInteractionEnabled(false);
    at = std::clamp(at, 0, numberOfSegments());
    segments_.insert(segments_.begin() + at, label);
    addSubview(label);
    // Keeps the same segment selected: with 1 selected, inserting at 0 makes it 2. noSegment stays
    // -1, as the clamped position is never below 0.
    if (selected_ >= at) ++selected_;
    setNeedsLayout();
}

void UISegmentedControl::setTitle(const std::string& title, int segment) {
    if (segment < 0 || segment >= numberOfSegments()) return;
    segments_[size_t(segment)]->setText(title);
}

std::string UISegmentedControl::titleForSegment(int segment) const {
    if (segment < 0 || segment >= numberOfSegments()) return {};
    return segments_[size_t(segment)]->text();
}

void UISegmentedControl::setSelectedSegmentIndex(int index) {
    // noSegment passes this test and clears the selection; layout then hides the thumb.
    if (index < noSegment || index >= numberOfSegments()) return;
    selected_ = index;
    setNeedsLayout();
}

CGRect UISegmentedControl::frameForSegment(int segment) const {
    const CGRect b = bounds();
    if (segments_.empty()) return {};
    const double w = b.width() / double(segments_.size());
    return {w * segment, 0, w, b.height()};
}

CGSize UISegmentedControl::intrinsicContentSize() const {
    double widest = 0;
    for (const auto& label : segments_) widest = std::max(widest, label->sizeThatFits({0, 0}).width);
    // With a widest title of 40, three segments ask for (40 + 24) * 3 = 192 by 32.
    return {(widest + 24) * double(segments_.size()), 32};
}

void UISegmentedControl::layoutSubviews() {
    UIControl::layoutSubviews();
    for (int i = 0; i < numberOfSegments(); ++i) segments_[size_t(i)]->setFrame(frameForSegment(i).insetBy(4, 2));
    thumb_->setHidden(selected_ == noSegment);
    if (selected_ != noSegment) thumb_->setFrame(frameForSegment(selected_).insetBy(2, 2));
}

void UISegmentedControl::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    if (tracking_ && isEnabled() && !touches.empty()) {
        const CGPoint at = touches.front()->location(this);
        for (int i = 0; i < numberOfSegments(); ++i) {
            if (!frameForSegment(i).contains(at) || i == selected_) continue;
            // Stored before the action is sent, so that handlers read the new index. The loop
            // stops right after, as a handler may have changed the segments.
            selected_ = i;
            setNeedsLayout();
            sendActions(UIControlEvents::valueChanged);
            break;
        }
    }
    UIControl::touchesEnded(touches, event);
}
