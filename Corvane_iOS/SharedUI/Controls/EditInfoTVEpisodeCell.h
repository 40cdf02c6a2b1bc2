#pragma once
// A selectable episode row of the manual match editor: poster, name, date, overview, season
// and episode menus and a selection mark, on a rounded, bordered background. The row shows
// `selection` (whether it is the chosen match), not the table's own selection.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>

class EditInfoTVEpisodeCell : public UITableViewCell {
public:
    static constexpr const char* className = "EditInfoTVEpisodeCell";
    explicit EditInfoTVEpisodeCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    // Outlets, set by the nib.
    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIImageView> posterImgView;
    std::weak_ptr<UIStackView> pickView;
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UILabel> releaseDateLabel;
    std::weak_ptr<UILabel> overviewLabel;
    std::weak_ptr<UIButton> seasonPopupBtn;
    std::weak_ptr<UIButton> episodePopupBtn;
    std::weak_ptr<UIImageView> selectImgView;
    std::function<void()> confirmAction;

    bool selection() const { return selection_; }
    void setSelection(bool selection);

    // Action of the row's confirm button.
    void confirmEditTVInfo(UIControl* sender);

    void awakeFromNib() override;
    void layoutSubviews() override;
    void setSelected(bool selected, bool animated) override {
        UITableViewCell::setSelected(selected, animated);
    }
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    void applySelectionLook();
    bool selection_ = false;
};
