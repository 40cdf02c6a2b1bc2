#pragma once
// The tile of one additional part on an item's detail page: its name, a detail line by kind
// and its picture. updateUI() clears the earlier picture and drops a load still running for the
// view before anything else, so a reused tile never shows another part's picture. Pictures are
// loaded with the server's certificate checked, as its API calls are. Interface file
// "MediaServerAdditionalPartCell"; main queue.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <optional>

class MediaServerAdditionalPartCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "MediaServerAdditionalPartCell";
    explicit MediaServerAdditionalPartCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    std::weak_ptr<UIView> containerView;
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIImageView> backgroundImgView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> detailLabel;

    std::optional<MediaServerType> mediaServerType;
    std::optional<MediaServerItem> mediaServerItem;

    void awakeFromNib() override;
    void updateUI();
    void layoutSubviews() override;
};

// The address the tile loads: the first of the first backdrop, the primary image and the
// series' primary image that forms a URL with "&maxWidth=400" appended.
std::optional<URL> additionalPartPictureURL(const MediaServerItem& item);
