// Lumora's entry point: the application delegate runs the launch sequence, then the desktop
// window opens with the tab-bar root.
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIStoryboard.h"

int main(int argc, char** argv) {
    registerKitInterfaceFiles();
    registerLaunchStandInInterfaceFiles();
    return UIApplicationMain(
        argc, argv, [] { return std::make_shared<AppDelegate>(); },
        [] { return UIStoryboard::named("Main")->instantiateInitialViewController(); });
}
