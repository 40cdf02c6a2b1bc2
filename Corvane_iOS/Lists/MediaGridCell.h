#pragma once
// The poster tile of the library's grids: one library item (cover, name, second line) or one
// person (profile picture, name), with the selection frame and check image of edit mode. The
// owning screen sets isEditing and the progress bar; the tile never touches the store.
//
// An item's cached frame thumbnail is looked up off the main queue; the answer (and the second
// line that comes with it) lands only while the tile still shows the item it was asked for, so
// a reused tile never gets its earlier item's late cover or text.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <cstdint>
#include <optional>

class CXProgressBar;

class MediaGridCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "MediaGridCell";
    explicit MediaGridCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIView> mediaCoverBgView;
    std::weak_ptr<UIImageView> mediaCoverImgView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> detailLabel;
    std::weak_ptr<UIImageView> selectedImgView;
    std::weak_ptr<UIView> selectedView;
    std::weak_ptr<CXProgressBar> progressIndicator;

    bool isEditing = false;
    double progress = 0;
    // The owner's item-menu interaction on the cover, attached once however often it is reused.
    std::weak_ptr<UIContextMenuInteraction> menuInteraction;

    const std::optional<MediaItemPersonInfo>& mediaItemPersonInfo() const { return person_; }
    void setMediaItemPersonInfo(std::optional<MediaItemPersonInfo> person);
    const std::optional<DisplayMediaItem>& displayMediaItem() const { return item_; }
    // None changes nothing on screen.
    void setDisplayMediaItem(std::optional<DisplayMediaItem> item);

    void setSelected(bool selected) override;
    void awakeFromNib() override;

    // Background lookups asked and not yet answered on the main queue, for tests.
    int lookupsInFlight() const { return lookupsInFlight_; }

private:
    void refreshAsItem();
    void applySelectionLook();
    std::optional<DisplayMediaItem> item_;
    std::optional<MediaItemPersonInfo> person_;
    uint64_t refresh_ = 0;
    int lookupsInFlight_ = 0;
};

// The interface file "MediaGridCell"; idempotent.
void registerMediaGridCell();
