// Lumora's entry point: the desktop window with the tab-bar root. The app foundation's launch
// sequence will run before the window opens once it lands.
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIStoryboard.h"

int main() {
    registerKitInterfaceFiles();
    return UIApplication::run([] { return UIStoryboard::named("Main")->instantiateInitialViewController(); });
}
