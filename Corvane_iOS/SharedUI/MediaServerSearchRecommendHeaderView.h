#pragma once
// The header of the media-server search screen's suggestion list. The screen dequeues it under
// the class's own name; its nib holds one label that names the list.

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

#include <memory>
#include <string>

class MediaServerSearchRecommendHeaderView : public UIView {
public:
    explicit MediaServerSearchRecommendHeaderView(const CGRect& frame = {}) : UIView(frame) {}
    // "MediaServerSearchRecommendHeaderView", made once on first use (any thread).
    static const std::string& reuseIdentifier();

    std::weak_ptr<UILabel> titleLabel;
    void layoutSubviews() override;
};

// Registers the nib under reuseIdentifier(); idempotent.
void registerMediaServerSearchRecommendHeaderViewNib();
