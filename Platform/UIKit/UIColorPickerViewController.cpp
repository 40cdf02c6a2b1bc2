/*
 * Builds the picker's view in code and reports the user's choice. An opacity button only stores
 * its value; a swatch tap combines that value with the swatch's colour and passes it to select,
 * which records the result and tells the delegate. So an opacity has to be tapped before the
 * swatch it should affect.
 */
#include "Platform/UIKit/UIColorPickerViewController.h"

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

#include <cstdio>

UIColorPickerViewController::UIColorPickerViewController() { preferredContentSize = {300, 260}; }

const std::vector<UIColor>& UIColorPickerViewController::swatches() {
    static const std::vector<UIColor> colors{
        UIColor::white(),         UIColor(0.75, 1),         UIColor(0.5, 1),          UIColor::black(),
        UIColor(1, 0.23, 0.19, 1), UIColor(1, 0.58, 0, 1),   UIColor(1, 0.8, 0, 1),    UIColor(0.2, 0.78, 0.35, 1),
        UIColor(0, 0.78, 0.75, 1), UIColor(0, 0.48, 1, 1),   UIColor(0.35, 0.34, 0.84, 1), UIColor(1, 0.18, 0.33, 1)};
    return colors;
}

const std::vector<double>& UIColorPickerViewController::opacities() {
    static const std::vector<double> values{0, 0.25, 0.5, 0.75, 1};
    return values;
}

// The colour is stored before the delegate is called, so a delegate that reads selectedColor sees
// the new one. With no delegate alive the colour is still stored.
void UIColorPickerViewController::select(const UIColor& color, bool continuously) {
    selectedColor = supportsAlpha ? color : color.withAlphaComponent(1);
    if (auto d = delegate.lock()) d->colorPickerViewControllerDidSelectColor(*this, selectedColor, continuously);
}

void UIColorPickerViewController::loadView() {
    auto root = UIView::make({{0, 0}, preferredContentSize});
    root->setBackgroundColor(UIColor::secondarySystemBackground());
    // The view's buttons keep their handlers, so a strong pointer here would make the controller
    // and its view hold each other.
    std::weak_ptr<UIColorPickerViewController> weak =
        std::static_pointer_cast<UIColorPickerViewController>(shared());
    const double cell = 44, gap = 12, left = 18;
    const auto& colors = swatches();
    for (size_t i = 0; i < colors.size(); ++i) {
        auto swatch = UIButton::make(UIButton::ButtonType::custom);
        // Four columns 70 points apart and rows 56 apart: swatch 5 is in column 1, row 1, at x =
        // 18 + 70 = 88, y = 16 + 56 = 72. The third row ends at 172, above the opacity row at 200.
        double x = left + (i % 4) * (cell + gap + 14), y = 16 + (i / 4) * (cell + gap);
        swatch->setFrame({{x, y}, {cell, cell}});
        swatch->setBackgroundColor(colors[i]);
        swatch->layer().cornerRadius = cell / 2;
        swatch->layer().borderWidth = 1;
        swatch->layer().borderColor = UIColor(0.5, 0.5);
        swatch->accessibilityIdentifier = "swatch" + std::to_string(i);
        UIColor color = colors[i];
        swatch->addTarget(
            [weak, color](UIControl&) {
                // The opacity is read at the tap, not when the button is made, so the latest
                // choice counts; until one is made it is 1.
                if (auto self = weak.lock()) self->select(color.withAlphaComponent(self->pendingAlpha_));
            },
            UIControlEvents::touchUpInside);
        root->addSubview(swatch);
    }
    // Checked once, as the view is built: turning supportsAlpha on later adds no opacity row.
    if (!supportsAlpha) return setView(root);
    const auto& alphas = opacities();
    for (size_t i = 0; i < alphas.size(); ++i) {
        auto button = UIButton::make(UIButton::ButtonType::system);
        char title[8];
        // The longest title, "100%", takes five bytes with its terminator. The same text ends the
        // button's identifier, as in "opacity25%".
        std::snprintf(title, sizeof title, "%d%%", static_cast<int>(alphas[i] * 100));
        button->setTitle(std::string(title));
        button->setFrame({{left + i * 54.0, 200}, {50, 36}});
        button->accessibilityIdentifier = std::string("opacity") + title;
        double alpha = alphas[i];
        button->addTarget(
            [weak, alpha](UIControl&) {
                if (auto self = weak.lock()) self->pendingAlpha_ = alpha;
            },
            UIControlEvents::touchUpInside);
        root->addSubview(button);
    }
    setView(root);
}
