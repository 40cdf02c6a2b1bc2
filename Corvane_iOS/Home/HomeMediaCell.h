#pragma once
// The poster tile of the home rows that list single items (all but recently played and the
// group rows): poster, name and second line. Filled by setDisplayMediaItem. Main queue.
//
// Cover rule shared with the recent tile: a Video item shows the cached frame thumbnail of its
// file (or the default picture) and downloads nothing; any other item loads its TMDB artwork,
// showing the thumbnail or default picture meanwhile and when it has none.

#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <optional>

class HomeMediaCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "HomeMediaCell";
    explicit HomeMediaCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIImageView> mediaCoverImgView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> detailLabel;

    const std::optional<DisplayMediaItem>& displayMediaItem() const { return displayMediaItem_; }
    // Clears the texts and the cover first, also for none.
    void setDisplayMediaItem(std::optional<DisplayMediaItem> item);

    void awakeFromNib() override;

private:
    std::optional<DisplayMediaItem> displayMediaItem_;
};

// The picture of a poster or recent tile. It fills the tile, except a video's frame smaller than
// the tile: filling would enlarge it and crop it (a tiny clip would show a blown-up part of
// itself), so that one is scaled to fit, whole.
class HomeTileCoverView : public UIImageView {
public:
    using UIImageView::UIImageView;
    // Set by the cover rule: the image is a video's frame thumbnail.
    bool showsFrame = false;
    void layoutSubviews() override;
};

// The cached frame thumbnail of a file, when one is on disk and reads as an image.
std::shared_ptr<UIImage> homeCachedThumbnail(const std::optional<std::string>& path,
                                             const std::optional<std::string>& cloudDriveFileID);
// The cover rule's last steps: `starting` is the default picture or the thumbnail; `artwork`
// the TMDB resource of the item's picture, none when it has none.
void showHomeTileCover(const std::shared_ptr<UIImageView>& view, const DisplayMediaItem& item,
                       std::shared_ptr<UIImage> starting, std::optional<ImageResource> artwork);
