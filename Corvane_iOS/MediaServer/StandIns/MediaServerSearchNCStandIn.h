#pragma once
// A stand-in for the Search tab's own navigation controller until it lands: a plain navigation
// controller. The real controller replaces it under the same class name. Main queue only.

#include "Platform/UIKit/UINavigationController.h"

class MediaServerSearchNC : public UINavigationController {
public:
    static constexpr const char* className = "MediaServerSearchNC";
    using UINavigationController::UINavigationController;
};
