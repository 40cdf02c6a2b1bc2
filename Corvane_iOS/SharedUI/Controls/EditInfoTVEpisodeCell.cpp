/*
 * Shows the chosen-match state and sizes the row. Both setSelection and layoutSubviews go through
 * applySelectionLook, which picks the border colour and mark image from selection_ alone; the
 * outlets are weak, and a missing one is skipped.
 */
#include "Corvane_iOS/SharedUI/Controls/EditInfoTVEpisodeCell.h"

#include "Corvane_iOS/SharedUI/Controls/ControlColors.h"

#include <algorithm>

void EditInfoTVEpisodeCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    if (auto poster = posterImgView.lock()) poster->layer().cornerRadius = 4;
    // A plain tap then opens the menu, with no long press needed.
    for (auto& weak : {seasonPopupBtn, episodePopupBtn})
        if (auto button = weak.lock()) button->showsMenuAsPrimaryAction = true;
    if (auto bg = bgView.lock()) {
        bg->layer().cornerRadius = 10;
        bg->layer().borderWidth = 1;
        bg->layer().borderColor = UIColor(229.0 / 255.0, 229.0 / 255.0, 229.0 / 255.0, 1);
    }
}

void EditInfoTVEpisodeCell::setSelection(bool selection) {
    selection_ = selection;
    applySelectionLook();
}

void EditInfoTVEpisodeCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    // Sets the look again on layout, which also replaces the border colour given in awakeFromNib
    // on a row whose selection was never set.
    applySelectionLook();
}

void EditInfoTVEpisodeCell::applySelectionLook() {
    if (auto bg = bgView.lock())
        bg->layer().borderColor = selection_
                                      ? controlcolors::brandGreen
                                      : UIColor::named("EditInfoCellBorderColor").value_or(UIColor::clear());
    if (auto mark = selectImgView.lock())
        mark->setImage(UIImage::named(selection_ ? "ios_editinfo_selected" : "ios_editinfo_select"));
}

void EditInfoTVEpisodeCell::confirmEditTVInfo(UIControl*) {
    if (confirmAction) confirmAction();
}

CGSize EditInfoTVEpisodeCell::sizeThatFits(const CGSize& size) const {
    // The row is as tall as its background view (which the nib insets by 16 and 6) needs.
    auto bg = bgView.lock();
    if (!bg) return UITableViewCell::sizeThatFits(size);
    // For a width of 375 the background is measured at 343; if it needs 148, the row is 160.
    return {size.width, bg->sizeThatFits({std::max(0.0, size.width - 32), 0}).height + 12};
}
