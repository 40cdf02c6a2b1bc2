#pragma once
// The match editor's row for one movie result: poster, name, date and overview on a framed
// card, with a check mark and a green frame when the result is the item's current match. The
// look follows `selection` alone; the table's own selection leaves it as it is. Loaded from the
// interface file of its class name. Main thread only.

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

class EditInfoMediaCell : public UITableViewCell {
public:
    static constexpr const char* className = "EditInfoMediaCell";
    explicit EditInfoMediaCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIImageView> posterImgView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> releaseDateLabel;
    std::weak_ptr<UILabel> overviewLabel;
    std::weak_ptr<UIImageView> selectImgView;

    bool selection = false;

    // Border colour and mark for the current `selection`.
    void updateSelectionAppearance();

    void awakeFromNib() override;
    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override { UITableViewCell::setSelected(selected, animated); }
};
