#pragma once
// A row of equal segments with titles, one of them selected: a tap on another segment selects
// it and sends valueChanged; setting the index from code sends nothing. Main thread only.

#include "Platform/UIKit/UIControl.h"

#include <memory>
#include <string>
#include <vector>

class UILabel;

class UISegmentedControl : public UIControl {
public:
    static constexpr int noSegment = -1;
    static std::shared_ptr<UISegmentedControl> make(std::vector<std::string> titles = {}) {
        auto control = std::make_shared<UISegmentedControl>();
        for (size_t i = 0; i < titles.size(); ++i) control->insertSegment(titles[i], int(i));
        return control;
    }
    explicit UISegmentedControl(const CGRect& frame = {});

    int numberOfSegments() const { return int(segments_.size()); }
    void insertSegment(const std::string& title, int at);
    // Out-of-range indices are ignored.
    void setTitle(const std::string& title, int segment);
    std::string titleForSegment(int segment) const;
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    // The segment's rectangle in the control's coordinates.
    CGRect frameForSegment(int segment) const;

    CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;

private:
    std::vector<std::shared_ptr<UILabel>> segments_;
    std::shared_ptr<UIView> thumb_;
    int selected_ = noSegment;
};
