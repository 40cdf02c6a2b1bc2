// Lumora's entry point: a second invocation hands its URLs to the running app and exits;
// otherwise the application delegate runs the launch sequence and the desktop window opens
// with the tab-bar root.
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/SingleInstance.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<URL> urls;
    for (int i = 1; i < argc; ++i)
        if (auto url = URL::string(argv[i]); url && url->scheme()) urls.push_back(*url);
    SingleInstance instance;
    if (instance.handOver(urls)) {
        std::printf("Lumora is already running: handed over %zu URL(s)\n", urls.size());
        return 0;
    }
    instance.listen([](const URL& url) {
        auto& app = UIApplication::shared();
        if (app.delegate) app.delegate->openURL(app, url);
    });

    registerKitInterfaceFiles();
    registerLaunchStandInInterfaceFiles();
    return UIApplicationMain(
        argc, argv, [] { return std::make_shared<AppDelegate>(); },
        [] { return UIStoryboard::named("Main")->instantiateInitialViewController(); });
}
