/*
 * Builds the browser's list and grid cells in code and registers a factory for each under a nib
 * name, so that they load as if they came from nib files. The constructors create the subviews
 * once, layoutSubviews places them from the current bounds, and setSelected switches the look. The
 * grid cell's selected look also depends on isEditing, so the owner has to set that flag before it
 * calls setSelected.
 */
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

namespace {
UIColor named(const char* name, UIColor fallback) {
    return UIColor::named(name).value_or(fallback);
}
} // namespace

FilesBrowserListCell::FilesBrowserListCell() {
    selectedBackground_ = std::make_shared<UIView>();
    selectedBackground_->setBackgroundColor(UIColor::clear());
    // Index 0 of the cell itself, so the colour lies behind the content view and its labels.
    insertSubview(selectedBackground_, 0);
    typeImgView = UIImageView::make();
    nameLabel = UILabel::make();
    nameLabel->setFont(UIFont::systemFont(16));
    nameLabel->textColor = named("TextColor", UIColor::black());
    detailLabel = UILabel::make();
    detailLabel->setFont(UIFont::systemFont(12));
    detailLabel->textColor = named("SecondTextColor", UIColor::black());
    for (const std::shared_ptr<UIView>& v :
         {std::static_pointer_cast<UIView>(typeImgView), std::static_pointer_cast<UIView>(nameLabel),
          std::static_pointer_cast<UIView>(detailLabel)})
        contentView()->addSubview(v);
}

// Edit mode is not checked here; the browser deselects a tapped row at once outside edit mode, so
// the colour does not stay there.
void FilesBrowserListCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    selectedBackground_->setBackgroundColor(selected ? named("CellSelectedColorForEdit", UIColor::clear())
                                                     : UIColor::clear());
}

CGSize FilesBrowserListCell::sizeThatFits(const CGSize& size) const {
    return {size.width, kHeight};
}

void FilesBrowserListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = bounds();
    selectedBackground_->setFrame(b);
    // Centred vertically: in a row of 64 points the icon starts at (64 - 36) / 2 = 14.
    typeImgView->setFrame({16, (b.height() - 36) / 2, 36, 36});
    // 80 is the 64 points left of the text plus a 16 point right margin, so a width of 375 leaves
    // 295. The max keeps a very narrow cell from getting a negative width.
    nameLabel->setFrame({64, 12, std::max(0.0, b.width() - 80), 22});
    detailLabel->setFrame({64, 36, std::max(0.0, b.width() - 80), 16});
}

FilesBrowserGridCell::FilesBrowserGridCell() {
    typeImgView = UIImageView::make();
    nameLabel = UILabel::make();
    nameLabel->setFont(UIFont::systemFont(13));
    nameLabel->textAlignment = NSTextAlignment::center;
    // Two lines cut in the middle: names of one series differ at their end (S01E02, S01E03).
    nameLabel->setNumberOfLines(2);
    nameLabel->lineBreakMode = NSLineBreakMode::byTruncatingMiddle;
    nameLabel->textColor = named("TextColor", UIColor::black());
    detailLabel = UILabel::make();
    detailLabel->setFont(UIFont::systemFont(10));
    detailLabel->textAlignment = NSTextAlignment::center;
    detailLabel->textColor = named("SecondTextColor", UIColor::black());
    selectedImgView = UIImageView::make(UIImage::named("ic_unselected"));
    selectedViewHolder_ = std::make_shared<UIView>();
    // selectedView is weak; the private holder is what owns the view.
    selectedView = selectedViewHolder_;
    // Added before the icon and labels so that its fill is drawn behind them.
    contentView()->addSubview(selectedViewHolder_);
    for (const std::shared_ptr<UIView>& v :
         {std::static_pointer_cast<UIView>(typeImgView), std::static_pointer_cast<UIView>(nameLabel),
          std::static_pointer_cast<UIView>(detailLabel), std::static_pointer_cast<UIView>(selectedImgView)})
        contentView()->addSubview(v);
}

void FilesBrowserGridCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    contentView()->layer().cornerRadius = 10;
    if (auto frame = selectedView.lock()) {
        frame->setHidden(true);
        frame->layer().cornerRadius = 6;
        frame->layer().borderWidth = 2;
        frame->layer().borderColor = named("MainTintColor", UIColor::black());
        frame->setBackgroundColor(named("CellSelectedColorForEdit", UIColor::clear()));
    }
}

// Changing isEditing alone redraws nothing; the frame and the mark follow on the next call of this
// method.
void FilesBrowserGridCell::setSelected(bool selected) {
    UICollectionViewCell::setSelected(selected);
    auto frame = selectedView.lock();
    if (isEditing) {
        if (frame) frame->setHidden(!selected);
        selectedImgView->setImage(UIImage::named(selected ? "ic_selected" : "ic_unselected"));
    } else {
        if (frame) frame->setHidden(true);
        selectedImgView->setImage(UIImage::named("ic_unselected"));
    }
}

void FilesBrowserGridCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    selectedViewHolder_->setFrame(b);
    // The column is fixed: icon from 10 to 74, name from 76 to 110, detail from 111 to 125. Only
    // the widths and the horizontal centring follow the cell.
    typeImgView->setFrame({(b.width() - 64) / 2, 10, 64, 64});
    nameLabel->setFrame({4, 76, std::max(0.0, b.width() - 8), 34});
    detailLabel->setFrame({4, 111, std::max(0.0, b.width() - 8), 14});
    selectedImgView->setFrame({b.width() - 28, 6, 22, 22});
}

void registerFilesBrowserCells() {
    static std::once_flag once;
    // The registration runs once per process, however many browsers ask for it. The factories run
    // later and build a new cell on each call.
    std::call_once(once, [] {
        UINib::registerNib("FilesBrowserListCell", [] {
            return std::vector<std::shared_ptr<UIView>>{std::make_shared<FilesBrowserListCell>()};
        });
        UINib::registerNib("FilesBrowserGridCell", [] {
            return std::vector<std::shared_ptr<UIView>>{std::make_shared<FilesBrowserGridCell>()};
        });
    });
}
