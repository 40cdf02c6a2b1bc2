#pragma once
// The colour picker: a grid of swatches (and, with alpha offered, an opacity row). A tap on a
// swatch is a final choice; the delegate hears it with continuously false. Main thread only.

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>

class UIColorPickerViewController;

class UIColorPickerViewControllerDelegate {
public:
    virtual ~UIColorPickerViewControllerDelegate() = default;
    virtual void colorPickerViewControllerDidSelectColor(UIColorPickerViewController& picker, const UIColor& color,
                                                         bool continuously) = 0;
    virtual void colorPickerViewControllerDidFinish(UIColorPickerViewController&) {}
};

class UIColorPickerViewController : public UIViewController {
public:
    UIColorPickerViewController();

    bool supportsAlpha = true;
    UIColor selectedColor = UIColor::white();
    std::weak_ptr<UIColorPickerViewControllerDelegate> delegate;

    // What the user's choice does: sets the colour and tells the delegate. Without alpha
    // offered the colour is made opaque first.
    void select(const UIColor& color, bool continuously = false);
    // The swatches offered, as the grid shows them.
    static const std::vector<UIColor>& swatches();
    // The opacities offered when alpha is.
    static const std::vector<double>& opacities();

    void loadView() override;

private:
    double pendingAlpha_ = 1;
};
