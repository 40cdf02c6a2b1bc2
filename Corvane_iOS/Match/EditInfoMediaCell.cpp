/*
 * Draws the frame and mark of a movie row from `selection`. The fixed shape is set once on
 * loading; updateSelectionAppearance then chooses colour and image, both when the screen fills the
 * row and on each layout pass.
 */
#include "Corvane_iOS/Match/EditInfoMediaCell.h"

#include "Platform/UIKit/UIImage.h"

void EditInfoMediaCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    if (auto poster = posterImgView.lock()) poster->layer().cornerRadius = 4;
    if (auto bg = bgView.lock()) {
        bg->layer().cornerRadius = 10;
        bg->layer().borderWidth = 1;
        // A starting colour, replaced by the first updateSelectionAppearance.
        bg->layer().borderColor = UIColor(229.0 / 255.0, 229.0 / 255.0, 229.0 / 255.0, 1);
    }
}

void EditInfoMediaCell::updateSelectionAppearance() {
    if (auto bg = bgView.lock()) {
        if (selection)
            bg->layer().borderColor = UIColor(0, 198.0 / 255.0, 123.0 / 255.0, 1);
        else
            bg->layer().borderColor = UIColor::named("EditInfoCellBorderColor").value_or(UIColor::clear());
    }
    if (auto mark = selectImgView.lock())
        mark->setImage(UIImage::named(selection ? "ios_editinfo_selected" : "ios_editinfo_select"));
}

void EditInfoMediaCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    // Re-applied so that the look survives layout passes.
    updateSelectionAppearance();
}
