#pragma once
// A row of the add-source browser: one share, folder or file with its select button (selected:
// already a source) and the indicator that spins while the row's share connects.

#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>

class AddFileSourceCell : public UITableViewCell {
public:
    static constexpr const char* className = "AddFileSourceCell";
    AddFileSourceCell();
    // Registers the interface file; idempotent.
    static void registerNib();

    std::shared_ptr<UIImageView> iconImgView;
    std::shared_ptr<UILabel> sourceNameLabel;
    std::shared_ptr<UIButton> selectedBtn;
    std::shared_ptr<UIActivityIndicatorView> loadingIndicator;
    // Set by the browser for each row.
    std::function<void(UIButton&)> selectAction;

    void selectBtnAction();
    // While the row's share connects the indicator replaces the button.
    void setConnecting(bool connecting);
    void layoutSubviews() override;
};
