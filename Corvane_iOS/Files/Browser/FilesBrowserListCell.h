#pragma once
// A row of the file browser's list: kind icon, name and detail (plain or with the watched text
// coloured). Selected rows in edit mode show the "CellSelectedColorForEdit" background.

#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

class FilesBrowserListCell : public UITableViewCell {
public:
    FilesBrowserListCell();
    static constexpr double kHeight = 64;

    std::shared_ptr<UIImageView> typeImgView;
    std::shared_ptr<UILabel> nameLabel;
    std::shared_ptr<UILabel> detailLabel;
    // The item menu's interaction on the content view, attached once however often the cell is reused.
    std::weak_ptr<UIContextMenuInteraction> menuInteraction;
    const std::shared_ptr<UIView>& selectedBackgroundView() const { return selectedBackground_; }

    void setSelected(bool selected, bool animated) override;
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UIView> selectedBackground_;
};
