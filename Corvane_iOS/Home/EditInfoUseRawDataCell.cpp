/*
 * Paints a row as chosen or not from one flag; changing the flag only requests a layout pass, and
 * that pass repaints border and mark.
 */
#include "Corvane_iOS/Home/EditInfoUseRawDataCell.h"

#include "Platform/UIKit/UIImage.h"

void EditInfoUseRawDataCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    if (auto bg = bgView.lock()) {
        bg->layer().cornerRadius = 10;
        bg->layer().borderWidth = 1;
        // A starting colour only: each layout pass replaces it, while radius and width stay.
        bg->layer().borderColor = UIColor(229.0 / 255.0, 229.0 / 255.0, 229.0 / 255.0, 1);
    }
}

void EditInfoUseRawDataCell::setSelection(bool selection) {
    selection_ = selection;
    setNeedsLayout();
}

void EditInfoUseRawDataCell::updateSelectionAppearance() {
    if (auto bg = bgView.lock()) {
        // Green when chosen, otherwise the named colour; if that colour is not found, the border
        // turns clear.
        if (selection_)
            bg->layer().borderColor = UIColor(0, 198.0 / 255.0, 123.0 / 255.0, 1);
        else if (auto color = UIColor::named("EditInfoCellBorderColor"))
            bg->layer().borderColor = *color;
        else
            bg->layer().borderColor = UIColor::clear();
    }
    if (auto mark = selectImgView.lock())
        mark->setImage(UIImage::named(selection_ ? "ios_editinfo_selected" : "ios_editinfo_select"));
}

void EditInfoUseRawDataCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    updateSelectionAppearance();
}
