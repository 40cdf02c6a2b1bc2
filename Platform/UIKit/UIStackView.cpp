/*
 * Places the visible arranged views in a row or column. Setters and membership changes only ask
 * for layout; layoutSubviews then finds a size along the axis for each view from the distribution,
 * and walks the list once to set frames, with the alignment deciding the cross axis. A negative
 * natural size means the view has none on that axis.
 */
#include "Platform/UIKit/UIStackView.h"

#include <algorithm>

void UIStackView::addArrangedSubview(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    // Adding a view again keeps its place in the order and does not list it twice.
    if (std::find(arranged_.begin(), arranged_.end(), view) == arranged_.end()) arranged_.push_back(view);
    if (view->superview() != this) addSubview(view);
    setNeedsLayout();
}

void UIStackView::removeArrangedSubview(const UIView* view) {
    // Takes the view out of the arrangement only; it remains a subview with the frame it had.
    arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(), [&](auto& v) { return v.get() == view; }),
                    arranged_.end());
    setNeedsLayout();
}

// A view leaving the subviews must leave arranged_ too, or it would be kept alive and go on taking
// up room.
void UIStackView::willRemoveSubview(UIView* subview) { removeArrangedSubview(subview); }

void UIStackView::setAxis(Axis axis) {
    axis_ = axis;
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}
void UIStackView::setDistribution(Distribution d) {
    distribution_ = d;
    // Distribution and alignment do not enter intrinsicContentSize, so unlike the axis and the
    // spacing they leave it valid.
    setNeedsLayout();
}
void UIStackView::setAlignment(Alignment a) {
    alignment_ = a;
    setNeedsLayout();
}
void UIStackView::setSpacing(double s) {
    spacing_ = s;
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

// Hidden views drop out entirely, so they take neither room nor a gap.
std::vector<std::shared_ptr<UIView>> UIStackView::visibleArranged() const {
    std::vector<std::shared_ptr<UIView>> list;
    for (auto& v : arranged_)
        if (!v->isHidden()) list.push_back(v);
    return list;
}

CGSize UIStackView::intrinsicContentSize() const {
    auto views = visibleArranged();
    double along = 0, across = 0;
    for (auto& v : views) {
        CGSize s = v->intrinsicContentSize();
        // One missing dimension is enough to use the current bounds for both.
        if (s.width < 0 || s.height < 0) s = v->bounds().size;
        double a = axis_ == Axis::horizontal ? s.width : s.height;
        double c = axis_ == Axis::horizontal ? s.height : s.width;
        along += a;
        across = std::max(across, c);
    }
    // Gaps lie only between views: widths 40 and 60 with spacing 8 make 108.
    if (views.size() > 1) along += spacing_ * double(views.size() - 1);
    return axis_ == Axis::horizontal ? CGSize{along, across} : CGSize{across, along};
}

void UIStackView::layoutSubviews() {
    auto views = visibleArranged();
    if (views.empty()) return;
    CGRect b = bounds();
    bool horizontal = axis_ == Axis::horizontal;
    double length = horizontal ? b.width() : b.height();
    double thickness = horizontal ? b.height() : b.width();
    size_t n = views.size();
    std::vector<double> natural(n), crossNatural(n);
    for (size_t i = 0; i < n; ++i) {
        CGSize s = views[i]->intrinsicContentSize();
        natural[i] = horizontal ? s.width : s.height;
        crossNatural[i] = horizontal ? s.height : s.width;
    }
    double spacing = spacing_;
    std::vector<double> sizes(n);
    double gaps = spacing * double(n - 1);
    switch (distribution_) {
    case Distribution::fillEqually:
        // Three views in 300 with spacing 6 get (300 - 12) / 3 = 96 each.
        std::fill(sizes.begin(), sizes.end(), std::max(0.0, (length - gaps) / double(n)));
        break;
    case Distribution::equalSpacing:
    case Distribution::equalCentering: {
        double used = 0;
        for (size_t i = 0; i < n; ++i) used += (sizes[i] = std::max(0.0, natural[i]));
        // The set spacing is a minimum: three views of 50 in 200 get gaps of 25, but views that
        // leave too little room keep spacing_ and run past the end.
        if (n > 1) spacing = std::max(spacing, (length - used) / double(n - 1));
        break;
    }
    case Distribution::fillProportionally: {
        // Naturals of 40 and 120 in 88 with spacing 8 share 80 as 20 and 60. A view without a
        // natural size counts as 0 and gets nothing, unless none has one; then all share equally.
        double total = 0;
        for (double v : natural) total += std::max(0.0, v);
        for (size_t i = 0; i < n; ++i)
            sizes[i] = total > 0 ? std::max(0.0, natural[i]) / total * (length - gaps) : (length - gaps) / double(n);
        break;
    }
    case Distribution::fill: {
        // Views with a natural size keep it; the rest (or else the last view) takes what is left.
        double used = 0;
        size_t flexible = 0;
        for (size_t i = 0; i < n; ++i) {
            if (natural[i] >= 0) used += natural[i];
            else ++flexible;
        }
        double left = length - gaps - used;
        for (size_t i = 0; i < n; ++i) {
            if (natural[i] >= 0) sizes[i] = natural[i];
            else sizes[i] = std::max(0.0, left / double(flexible));
        }
        // Views of 80 and 100 in 300 with spacing 10 leave 110, so the last becomes 210. When left
        // is negative the last view shrinks instead, down to 0.
        if (flexible == 0) sizes[n - 1] = std::max(0.0, sizes[n - 1] + left);
        break;
    }
    }
    double pos = 0;
    for (size_t i = 0; i < n; ++i) {
        double cross = thickness, offset = 0;
        // A view without a natural cross size is stretched whatever the alignment. Otherwise a 20
        // high view in a 44 high row sits at 0 for leading, 24 for trailing and 12 for the rest.
        if (alignment_ != Alignment::fill && crossNatural[i] >= 0) {
            cross = std::min(thickness, crossNatural[i]);
            offset = alignment_ == Alignment::leading ? 0 : alignment_ == Alignment::trailing ? thickness - cross
                                                                                             : (thickness - cross) / 2;
        }
        CGRect f = horizontal ? CGRect{pos, offset, sizes[i], cross} : CGRect{offset, pos, cross, sizes[i]};
        views[i]->setFrame(f);
        // Uses the local spacing, which the distribution may have widened, not spacing_.
        pos += sizes[i] + spacing;
    }
}
