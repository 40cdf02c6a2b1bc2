#pragma once
// The two kinds of rule row of the batch rename screen: a titled text field for one rule text,
// and a button whose menu picks the mode or the name position. Main queue only.

#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameRule.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UITextField.h"

#include <functional>

class BatchRenameTextCell : public UITableViewCell {
public:
    BatchRenameTextCell();
    std::weak_ptr<UILabel> textNameLabel;
    std::weak_ptr<UITextField> contentTextLabel;
    std::function<void(BatchRenameTextType, const std::string&)> textChanged;

    BatchRenameTextType textType() const { return textType_; }
    // Title, placeholder and keyboard follow the type.
    void setTextType(BatchRenameTextType type);
    void awakeFromNib() override;
    virtual void renameTextDidChanged();
    // The number rows take digits only, typed or pasted.
    bool shouldChangeCharacters(const std::string& replacement) const;
    void layoutSubviews() override;

private:
    BatchRenameTextType textType_ = BatchRenameTextType::addText;
};

class BatchRenameMenuCell : public UITableViewCell {
public:
    BatchRenameMenuCell();
    std::weak_ptr<UIButton> menuBtn;
    std::function<void(BatchRenameModeType)> modeChanged;
    std::function<void(BatchRenameNamePositionType)> namePositionChanged;
    BatchRenameModeType modeType = BatchRenameModeType::add;
    BatchRenameNamePositionType namePositionType = BatchRenameNamePositionType::before;

    BatchRenameMenuType menuType() const { return menuType_; }
    void setMenuType(BatchRenameMenuType type);
    void awakeFromNib() override;
    void reloadMenu();
    void layoutSubviews() override;

private:
    BatchRenameMenuType menuType_ = BatchRenameMenuType::mode;
};

namespace BatchRename {
// Registers the two cells' interface files; idempotent.
void registerCellNibs();
} // namespace BatchRename
