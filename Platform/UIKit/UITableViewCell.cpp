/*
 * Keeps a row's subviews in step with its selection, edit mode and text. Setters store state and,
 * where geometry changes, ask for a layout pass; layoutSubviews then derives the frames from the
 * indentation, the grip and the labels present. The table, a friend, adds or drops the grip
 * through setEditingControls. The text labels are made by the first content configuration, and
 * until then layout stops before them.
 */
#include "Platform/UIKit/UITableViewCell.h"

#include "Platform/UIKit/UILabel.h"

#include <algorithm>

UITableViewCell::UITableViewCell(const CGRect& frame) : UIView(frame) {
    contentView_ = UIView::make({0, 0, frame.width(), frame.height()});
    contentView_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    addSubview(contentView_);
}

// The style is read here and when a background is set, so a later change of selectionStyle shows
// at the next call.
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
    // Index 0 puts the background behind the content view, which was added in the constructor.
    insertSubview(selectedBackgroundView_, 0);
}

CGSize UITableViewCell::sizeThatFits(const CGSize& size) const {
    return {size.width, 44};
}

namespace {

// Three short bars, centred in the control.
class ReorderGrip : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override {
        const CGRect b = bounds();
        const auto& bars = subviews();
        // Tops lie 5 points apart and each bar is 2 high, so the three span 12 points: at height
        // 44 they start at 16, 21 and 26.
        for (size_t i = 0; i < bars.size(); ++i)
            bars[i]->setFrame({b.midX() - 9, b.midY() - 6 + 5.0 * double(i), 18, 2});
    }
};

} // namespace

void UITableViewCell::setEditingControls(bool reorder, double indentation) {
    if (reorder && !reorderControl_) {
        reorderControl_ = std::make_shared<ReorderGrip>();
        reorderControl_->accessibilityIdentifier = "reorderControl";
        // The table takes the drag; the grip only shows where to grab.
        reorderControl_->setUserInteractionEnabled(false);
        for (int i = 0; i < 3; ++i) {
            auto bar = UIView::make();
            bar->setBackgroundColor(UIColor::secondaryLabel());
            bar->layer().cornerRadius = 1;
            reorderControl_->addSubview(bar);
        }
        addSubview(reorderControl_);
        setNeedsLayout();
    } else if (!reorder && reorderControl_) {
        reorderControl_->removeFromSuperview();
        reorderControl_.reset();
        setNeedsLayout();
    }
    if (indentation != editingIndentation_) {
        editingIndentation_ = indentation;
        setNeedsLayout();
    }
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    const double trailing = reorderControl_ ? 44 : 0;
    // At width 320 with indentation 38 and a grip, the content is 320 - 38 - 44 = 238 wide; the
    // clamp keeps a narrow cell from a negative width.
    contentView_->setFrame({b.minX() + editingIndentation_, b.minY(),
                            std::max(0.0, b.width() - editingIndentation_ - trailing), b.height()});
    if (reorderControl_) reorderControl_->setFrame({b.maxX() - trailing, b.minY(), trailing, b.height()});
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
    if (!textLabel_) return;
    const CGRect content = contentView_->bounds();
    double w = std::max(0.0, content.width() - 32);
    bool two = detailTextLabel_ && !detailTextLabel_->isHidden();
    // Centres the 40-point pair (22 + 18) or the 22-point line alone: in a height of 44 the tops
    // are 2 and 11.
    double top = two ? content.midY() - 20 : content.midY() - 11;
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
    // Absence hides the label, not emptiness: an empty secondary text that is set keeps the
    // two-line layout.
    detailTextLabel_->setHidden(!configuration.secondaryText);
    setNeedsLayout();
}
