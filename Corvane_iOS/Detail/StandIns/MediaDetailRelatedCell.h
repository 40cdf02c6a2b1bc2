#pragma once
// Stand-in until the library lists bring the real tile: the tile of a collection movie or a
// related item on the detail page, doing only what the page relies on. setDisplayMediaItem then
// updateContent shows the poster (placeholder "ic_media_default"), the name and the second
// line; updateSelectionAppearance shows selectedView and tints the name "MainTintColor" while
// cellSelected, else hides it and uses "TextColor"; a double tap on the selected tile runs
// doubleClick. Interface file "MediaDetailRelatedCell"; main queue.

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
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> detailLabel;
    std::weak_ptr<UIView> selectedView;

    std::optional<DisplayMediaItem> displayMediaItem;
    bool cellSelected = false;
    std::function<void()> doubleClick;

    void updateContent();
    void updateSelectionAppearance();
    void doubleClickAction();
    void awakeFromNib() override;
    std::shared_ptr<UITapGestureRecognizer> doubleTapRecognizer() const { return doubleTap_; }

private:
    std::shared_ptr<UITapGestureRecognizer> doubleTap_;
};
