/*
 * Free functions that build and style the parts of small alerts. The makers return a new view that
 * the caller still has to add to its card, and nothing is kept between calls. Named colours fall
 * back to system or fixed ones when the asset is not found.
 */
#include "Corvane_iOS/SharedUI/AlertButtons.h"

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextField.h"

std::shared_ptr<UIButton> alertButton(const std::string& identifier, const std::string& title, bool primary) {
    auto b = UIButton::make(UIButton::ButtonType::custom);
    b->titleLabel()->setFont(UIFont::boldSystemFont(14));
    const UIColor accent = UIColor::named("AccentColor").value_or(UIColor::systemBlue());
    b->setTitleColor(primary ? UIColor::white() : UIColor::named("MainTextColor").value_or(UIColor::label()));
    b->setBackgroundColor(primary ? accent : UIColor::secondarySystemBackground());
    // Only the filled button gets a disabled background, the accent at 0.4 alpha; none is set for
    // the plain one.
    if (primary) b->setBackgroundColorForState(accent.withAlphaComponent(0.4), UIControlState::disabled);
    b->layer().cornerRadius = 8;
    b->accessibilityIdentifier = identifier;
    b->setTitle(title);
    return b;
}

void dimAlertBackdrop(UIView& backdrop) {
    backdrop.setBackgroundColor(UIColor::named("AlertDimColor").value_or(UIColor(0, 0.4)));
    // The view's alpha is separate from the colour's own: 0 hides the backdrop together with its
    // subviews.
    backdrop.setAlpha(0);
}

std::shared_ptr<UILabel> alertHeading(const std::string& text) {
    auto heading = UILabel::make();
    heading->setFont(UIFont::systemFont(17, UIFont::Weight::semibold));
    heading->textAlignment = NSTextAlignment::center;
    heading->setText(text);
    // 20 + 260 + 20 fills the 300-point card, so the text is centred on it.
    heading->setFrame({20, 20, 260, 24});
    return heading;
}

std::shared_ptr<UITextField> alertTextField(const CGRect& frame, const std::string& identifier) {
    auto field = UITextField::make(frame);
    field->borderStyle = UITextField::BorderStyle::roundedRect;
    field->font = UIFont::systemFont(15);
    field->accessibilityIdentifier = identifier;
    return field;
}
