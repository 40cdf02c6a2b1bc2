#pragma once
// The round portrait tile of one cast or crew member, on the library's detail page (from a
// credit) and on a media server's item page (from a server person). Setting either field with
// a value fills the tile: the earlier picture and any load still running for it go first, so a
// reused tile never shows the person it showed before. Setting none changes nothing.
// Interface file "MediaDetailCastCell"; main queue.

#include "ArdoFileProvider/MediaServer/MediaServerPeople.h"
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

    const std::optional<MediaItemCreditInfo>& creditInfo() const { return creditInfo_; }
    void setCreditInfo(std::optional<MediaItemCreditInfo> credit);
    const std::optional<MediaServerPeople>& mediaServerPeople() const { return mediaServerPeople_; }
    void setMediaServerPeople(std::optional<MediaServerPeople> person);

    void awakeFromNib() override;
    // Keeps the portrait round at the current width.
    void layoutSubviews() override;

private:
    void stylePortrait();
    std::optional<MediaItemCreditInfo> creditInfo_;
    std::optional<MediaServerPeople> mediaServerPeople_;
};
