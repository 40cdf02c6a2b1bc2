#pragma once
// One tab of the header menu, built from the nib "HeaderMenuCell": a centred title label.

#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UILabel.h"

class HeaderMenuCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "HeaderMenuCell";
    explicit HeaderMenuCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    std::string title;
    std::weak_ptr<UILabel> titleLabel; // outlet, set by the nib
};
