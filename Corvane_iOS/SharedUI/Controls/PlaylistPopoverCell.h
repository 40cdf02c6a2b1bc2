#pragma once
// A row of the player's playlist popover: the item's name and a check mark for the current
// item. The host dequeues it as "PlaylistPopoverCell", sets the text and shows or hides the
// check mark.

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

class PlaylistPopoverCell : public UITableViewCell {
public:
    static constexpr const char* className = "PlaylistPopoverCell";
    explicit PlaylistPopoverCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    std::weak_ptr<UIImageView> checkMarkImgView; // outlets, set by the nib
    std::weak_ptr<UILabel> contentLabel;

    CGSize sizeThatFits(const CGSize& size) const override;
};
