#pragma once
// One row of the per-server search's suggestion list: a single button that runs recommendClick.
// Interface file "MediaServerSearchRecommendCell"; main queue.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>

class MediaServerSearchRecommendCell : public UITableViewCell {
public:
    static constexpr const char* className = "MediaServerSearchRecommendCell";
    explicit MediaServerSearchRecommendCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    std::weak_ptr<UIButton> recommedBtn;
    std::function<void()> recommendClick;

    void clickAction(UIControl& sender);
    void layoutSubviews() override;
};
