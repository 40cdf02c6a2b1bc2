#pragma once
// The root of the window on an external display: one container filling the screen, into which
// the player screen moves its render view while the display is connected. Main thread only.

#include "Platform/UIKit/UIViewController.h"

class ExternalDisplayController : public UIViewController {
public:
    std::weak_ptr<UIView> videoContainerView;
    void loadView() override;

private:
    std::shared_ptr<UIView> container_;
};
