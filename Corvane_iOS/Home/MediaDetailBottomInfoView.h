#pragma once
// The footer of a detail page: a file-name line over a details line. The owning screen sets
// both labels each time it dequeues the footer, so a reused footer shows only what it was last
// given. Loaded from the interface file of its class name. Main thread only.

#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UILabel.h"

class MediaDetailBottomInfoView : public UICollectionReusableView {
public:
    static constexpr const char* className = "MediaDetailBottomInfoView";
    explicit MediaDetailBottomInfoView(const CGRect& frame = {}) : UICollectionReusableView(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UILabel> fileNameLabel;
    std::weak_ptr<UILabel> detailInfoLabel;

    // Both lines at their wrapped heights, with the view's margins.
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;
};
