#pragma once
// The title bar of one home section: the row's name and a view-all button. Passive: the owner
// sets the text, hides the button where a row has no full list, and installs viewAllAction
// again at every dequeue. Loaded from the interface file of its class name. Main thread only.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UILabel.h"

#include <functional>
#include <memory>

class HomeMediaHeaderView : public UICollectionReusableView {
public:
    static constexpr const char* className = "HomeMediaHeaderView";
    explicit HomeMediaHeaderView(const CGRect& frame = {}) : UICollectionReusableView(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UILabel> nameLabel;
    std::weak_ptr<UIButton> viewAllBtn;
    // Replaced (and the old one released) each time the owner reuses the view.
    std::function<void()> viewAllAction;

    // The view-all button's action: runs viewAllAction when one is installed.
    void viewAllActionSent(UIControl* sender);

    void layoutSubviews() override;
};
