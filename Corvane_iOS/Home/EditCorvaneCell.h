#pragma once
// One row of the home section editor: the row kind's title and the on/off button (selected:
// the home screen shows the row). Tapping the button flips it and reports the new state with
// the row's kind; tapping elsewhere in the row does nothing. Main thread only.

#include "Corvane_iOS/Model/MediaType.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>
#include <optional>

class EditCorvaneCell : public UITableViewCell {
public:
    static constexpr const char* className = "EditCorvaneCell";
    explicit EditCorvaneCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UILabel> displayTypeLabel;
    std::weak_ptr<UIButton> selectBtn;

    std::optional<MediaDisplayType> displayType;
    std::function<void(bool, std::optional<MediaDisplayType>)> enableDisableDisplayType;

    // The button's action: flips the sender and reports its new state.
    void selectDisplayTypeAction(UIControl* sender);

    void awakeFromNib() override { UITableViewCell::awakeFromNib(); }
    void setSelected(bool selected, bool animated) override { UITableViewCell::setSelected(selected, animated); }
};
