#pragma once
// A file or folder of the browser's grid. In edit mode a selected cell shows its framed
// selection view and "ic_selected", an unselected one "ic_unselected"; outside edit mode the
// frame stays hidden. The owner sets isEditing.

#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

class FilesBrowserGridCell : public UICollectionViewCell {
public:
    FilesBrowserGridCell();

    std::shared_ptr<UIImageView> typeImgView;
    std::shared_ptr<UILabel> nameLabel;
    std::shared_ptr<UILabel> detailLabel;
    // The item menu's interaction on the content view, attached once however often the cell is reused.
    std::weak_ptr<UIContextMenuInteraction> menuInteraction;
    std::shared_ptr<UIImageView> selectedImgView;
    std::weak_ptr<UIView> selectedView;
    bool isEditing = false;

    void awakeFromNib() override;
    void setSelected(bool selected) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UIView> selectedViewHolder_;
};

// The nibs "FilesBrowserListCell" and "FilesBrowserGridCell"; idempotent.
void registerFilesBrowserCells();
