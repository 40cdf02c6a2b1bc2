/*
 * Declares a view that holds a list of arranged views, arranged_, apart from the subviews UIView
 * manages, together with the settings that steer their layout. A new stack is horizontal, uses
 * fill for both distribution and alignment, and has no spacing.
 */
#pragma once
// Lays out its arranged subviews in a row or a column. Hidden arranged views take no room.

#include "Platform/UIKit/UIView.h"

class UIStackView : public UIView {
public:
    enum class Axis { horizontal, vertical };
    enum class Distribution { fill, fillEqually, fillProportionally, equalSpacing, equalCentering };
    enum class Alignment { fill, leading, center, trailing };

    // Adds the views one at a time through addArrangedSubview, so the vector's order is the order
    // of the calls and each view gets the same treatment as one added later.
    static std::shared_ptr<UIStackView> make(std::vector<std::shared_ptr<UIView>> views = {}) {
        auto s = std::make_shared<UIStackView>();
        for (auto& v : views) s->addArrangedSubview(v);
        return s;
    }
    explicit UIStackView(const CGRect& frame = {}) : UIView(frame) {}

    // Gives a reference to the live list, not a copy. Copy it before a loop that adds or removes
    // arranged views.
    const std::vector<std::shared_ptr<UIView>>& arrangedSubviews() const { return arranged_; }
    void addArrangedSubview(const std::shared_ptr<UIView>& view);
    void removeArrangedSubview(const UIView* view);

    Axis axis() const { return axis_; }
    void setAxis(Axis axis);
    Distribution distribution() const { return distribution_; }
    void setDistribution(Distribution d);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment a);
    double spacing() const { return spacing_; }
    void setSpacing(double s);

    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override;
    void willRemoveSubview(UIView* subview) override;

private:
    std::vector<std::shared_ptr<UIView>> visibleArranged() const;
    std::vector<std::shared_ptr<UIView>> arranged_;
    Axis axis_ = Axis::horizontal;
    Distribution distribution_ = Distribution::fill;
    Alignment alignment_ = Alignment::fill;
    double spacing_ = 0;
};
