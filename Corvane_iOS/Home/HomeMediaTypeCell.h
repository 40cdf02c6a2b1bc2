#pragma once
// The tile of a group of library items: one category (genre, rating band, era, certification)
// or one playlist. A greyscale picture under one of eight mask images (picked from section and
// index, so neighbours differ), the group's name and its item count. The caller sets section
// (already modulo 8), index and showSmallImage, then the category or the playlist, which fills
// the tile. Main queue.
//
// A category's count reaches the label by way of a global queue; it is shown only while the
// tile still holds the category it was read for, so a tile reused meanwhile never ends with an
// earlier group's count.

#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <cstdint>
#include <optional>
#include <string>

class HomeMediaTypeCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "HomeMediaTypeCell";
    explicit HomeMediaTypeCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UIView> containerView;
    std::weak_ptr<UIImageView> backgroundImageView;
    std::weak_ptr<UIImageView> backgroundMaskImageView;
    std::weak_ptr<UILabel> typeNameLabel;
    std::weak_ptr<UILabel> totalCountLabel;

    int64_t section = 0;
    int64_t index = 0;
    // true: pictures at w400; false: at full size.
    bool showSmallImage = true;

    const std::optional<DisplayMediaItemGroup>& displayMediaItemGroup() const { return displayMediaItemGroup_; }
    void setDisplayMediaItemGroup(std::optional<DisplayMediaItemGroup> group);
    const std::optional<Playlist>& mediaItemPlaylist() const { return mediaItemPlaylist_; }
    void setMediaItemPlaylist(std::optional<Playlist> playlist);

    void awakeFromNib() override;

    // "ic_group_type_mask_1" ... "_8" for a tile's position.
    static std::string maskImageName(int64_t section, int64_t index);
    // The localized count text: the single form below 2, else the multiple form.
    static std::string countText(int64_t count);

private:
    void chooseMask();
    void loadPicture(const URL& image);

    std::optional<DisplayMediaItemGroup> displayMediaItemGroup_;
    std::optional<Playlist> mediaItemPlaylist_;
    // Bumped by every category filling: a count read for an earlier one is dropped.
    uint64_t groupFill_ = 0;
};
