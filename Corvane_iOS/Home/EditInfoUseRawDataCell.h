#pragma once
// The match editor's row that chooses the file's own data instead of a search result. It draws
// itself as chosen or not from `selection` alone; the table's own selection leaves it as it is.
// Loaded from the interface file of its class name. Main thread only.

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UITableViewCell.h"

class EditInfoUseRawDataCell : public UITableViewCell {
public:
    static constexpr const char* className = "EditInfoUseRawDataCell";
    explicit EditInfoUseRawDataCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIImageView> selectImgView;

    bool selection() const { return selection_; }
    // The look follows at the next updateSelectionAppearance() or layout pass.
    void setSelection(bool selection);

    // Border colour and mark for the current `selection`.
    void updateSelectionAppearance();

    void awakeFromNib() override;
    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override { UITableViewCell::setSelected(selected, animated); }
    CGSize sizeThatFits(const CGSize& size) const override { return {size.width, 64}; }

private:
    bool selection_ = false;
};
