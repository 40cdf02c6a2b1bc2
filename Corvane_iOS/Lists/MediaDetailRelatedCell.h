#pragma once
// The poster tile of the detail page's related items and of a collection's movies: poster,
// name and second line, a frame while it is the selected tile, and a double tap on the selected
// tile reported through doubleClick. The tap recogniser sits on the selection frame, which is
// hidden (and so takes no touches) unless the tile is selected. Interface file
// "MediaDetailRelatedCell"; main queue.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <functional>
#include <optional>

class MediaDetailRelatedCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "MediaDetailRelatedCell";
    explicit MediaDetailRelatedCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIImageView> posterImgView;
    std::weak_ptr<UIView> selectedView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> detailLabel;

    std::function<void()> doubleClick;

    bool cellSelected() const { return cellSelected_; }
    // Restyles the tile: the frame shows and the name takes the tint while selected.
    void setCellSelected(bool selected);
    const std::optional<DisplayMediaItem>& displayMediaItem() const { return displayMediaItem_; }
    // Refills the tile; none leaves it as it is.
    void setDisplayMediaItem(std::optional<DisplayMediaItem> item);

    void doubleClickAction();
    void awakeFromNib() override;
    std::shared_ptr<UITapGestureRecognizer> doubleTapRecognizer() const { return doubleTap_; }

private:
    bool cellSelected_ = false;
    std::optional<DisplayMediaItem> displayMediaItem_;
    std::shared_ptr<UITapGestureRecognizer> doubleTap_;
};

// Registers the interface file "MediaDetailRelatedCell"; idempotent.
void registerMediaDetailRelatedCell();
