#pragma once
// Stand-in until the media-server search brings the real tile: the cast tile of the detail
// page, doing only what the page relies on. Setting creditInfo then updateContent shows the
// name in titleLabel, in detailLabel the character for Cast and GuestStar and the localised job
// title for the other jobs, and the profile picture (placeholder "ic_detail_cast_default").
// Interface file "MediaDetailCastCell"; main queue.

#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <optional>

class MediaDetailCastCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "MediaDetailCastCell";
    explicit MediaDetailCastCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    std::weak_ptr<UIImageView> castImgView;
    std::weak_ptr<UILabel> titleLabel;
    std::weak_ptr<UILabel> detailLabel;

    std::optional<MediaItemCreditInfo> creditInfo;
    void updateContent();
    void awakeFromNib() override;
};
