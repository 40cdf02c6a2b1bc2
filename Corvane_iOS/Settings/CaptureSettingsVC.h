#pragma once
// The classic player's captures: the screenshot format and the GIF frame rate and height, read
// by the capture when it runs. A stored value that is no choice marks none and leaves the
// button's title as it was. Main thread only.

#include "Corvane_iOS/Settings/SettingsTableVC.h"

class CaptureSettingsVC : public SettingsTableVC {
public:
    static std::shared_ptr<CaptureSettingsVC> make();

    std::weak_ptr<UIButton> imageFormatBtn;
    std::weak_ptr<UIButton> imageFPSBtn;
    std::weak_ptr<UIButton> imageResolutionBtn;

    void viewWillAppear(bool animated) override;

    virtual std::shared_ptr<UIMenu> imageFormatMenu();
    virtual std::shared_ptr<UIMenu> imageFPSMenu();
    virtual std::shared_ptr<UIMenu> imageResolutionMenu();
    virtual void updateImageFormatBtn();
    virtual void updateImageFPSBtn();
    virtual void updateImageResolutionBtn();
};
