#pragma once
// The tile of the recently played row: backdrop, name (marked local when the item has no file
// source), second line, watched-fraction bar and a play button that runs playAction with the
// tile's item. Filled by setDisplayMediaItem; none leaves the tile as it was. Main queue.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <functional>
#include <optional>

class HomeRecentMediaCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "HomeRecentMediaCell";
    explicit HomeRecentMediaCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIView> posterBgView;
    std::weak_ptr<UIImageView> posterImgView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> detailLabel;
    std::weak_ptr<CXProgressBar> progressIndicator;
    std::weak_ptr<UIButton> playButton;

    // Installed anew by the owning screen after each dequeue.
    std::function<void(std::optional<DisplayMediaItem>)> playAction;

    const std::optional<DisplayMediaItem>& displayMediaItem() const { return displayMediaItem_; }
    void setDisplayMediaItem(std::optional<DisplayMediaItem> item);

    // The play button's action: runs playAction, when set, with the current item.
    void playActionTapped();

    void awakeFromNib() override;

private:
    std::optional<DisplayMediaItem> displayMediaItem_;
};
