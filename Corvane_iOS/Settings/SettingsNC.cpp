/*
 * Builds the settings stack: the storyboard's screens are registered first, since the root is then
 * instantiated by name, and the bar is styled once the view has loaded.
 */
#include "Corvane_iOS/Settings/SettingsNC.h"

#include "Corvane_iOS/Settings/SettingsInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/AppNavigationBarAppearance.h"
#include "Platform/UIKit/UIStoryboard.h"

std::shared_ptr<SettingsNC> SettingsNC::make() {
    registerSettingsInterfaceFiles();
    return std::make_shared<SettingsNC>(UIStoryboard::named("Settings")->instantiateViewController("SettingsVC"));
}

void SettingsNC::viewDidLoad() {
    UINavigationController::viewDidLoad();
    applyAppNavigationBarAppearance(*navigationBar());
}
