/*
 * Builds one table row by hand: the constructor creates the four views and wires the button,
 * layoutSubviews places them by frame, and setConnecting swaps button and spinner. A tap runs from
 * the button through selectBtnAction to whatever closure was last put in selectAction.
 */
#include "Corvane_iOS/Files/Setup/AddFileSourceCell.h"

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

AddFileSourceCell::AddFileSourceCell() {
    iconImgView = UIImageView::make();
    sourceNameLabel = UILabel::make();
    sourceNameLabel->setFont(UIFont::systemFont(16));
    sourceNameLabel->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    selectedBtn = UIButton::make(UIButton::ButtonType::custom);
    selectedBtn->setImage(UIImage::named("ic_unselected"));
    selectedBtn->setImage(UIImage::named("ic_selected"), UIControlState::selected);
    loadingIndicator = UIActivityIndicatorView::make();
    loadingIndicator->hidesWhenStopped = true;
    // An initializer list needs one element type, hence the cast of each view to UIView.
    for (const std::shared_ptr<UIView>& v :
         {std::static_pointer_cast<UIView>(iconImgView), std::static_pointer_cast<UIView>(sourceNameLabel),
          std::static_pointer_cast<UIView>(selectedBtn), std::static_pointer_cast<UIView>(loadingIndicator)})
        contentView()->addSubview(v);
    // The button lives inside the cell: the cell outlives every tap on it.
    selectedBtn->addTarget([this](UIControl&) { selectBtnAction(); }, UIControlEvents::touchUpInside);
}

void AddFileSourceCell::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(className,
                           [] { return std::vector<std::shared_ptr<UIView>>{std::make_shared<AddFileSourceCell>()}; });
    });
}

void AddFileSourceCell::selectBtnAction() {
    // Calling an empty std::function throws, so a tap on a row without an action does nothing.
    if (selectAction) selectAction(*selectedBtn);
}

void AddFileSourceCell::setConnecting(bool connecting) {
    selectedBtn->setHidden(connecting);
    if (connecting)
        loadingIndicator->startAnimating();
    else
        loadingIndicator->stopAnimating();
}

void AddFileSourceCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    iconImgView->setFrame({16, (b.height() - 32) / 2, 32, 32});
    // At a width of 320 the label is 200 wide and ends at 260, 8 points before the button at 268.
    // The lower bound of 0 stops a narrow cell from giving a negative width.
    sourceNameLabel->setFrame({60, (b.height() - 22) / 2, std::max(0.0, b.width() - 120), 22});
    selectedBtn->setFrame({b.width() - 52, (b.height() - 36) / 2, 36, 36});
    // Both the spinner and the button are centred 34 points from the right edge, so the swap does
    // not shift.
    loadingIndicator->setFrame({b.width() - 46, (b.height() - 24) / 2, 24, 24});
}
