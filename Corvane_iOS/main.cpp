// Lumora's entry point: a second invocation hands its URLs to the running app and exits;
// otherwise the application delegate runs the launch sequence and the desktop window opens
// with the tab-bar root.
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Launch/ContainerPermissions.h"
#include "Corvane_iOS/App/Launch/SingleInstance.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/UIKit/DesktopFileChooser.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <cstdio>

int main(int argc, char** argv) {
    retainFreedHeapMemory();
    ContainerPermissions::secure();
    std::vector<URL> urls = UIApplicationCommandLineURLs(argc, argv);
    SingleInstance instance;
    switch (instance.handOver(urls)) {
    case SingleInstance::HandOver::taken:
        std::printf("Lumora is already running: handed over %zu URL(s)\n", urls.size());
        return 0;
    case SingleInstance::HandOver::unanswered:
        // Starting a second app on the same container would take the running one's socket.
        std::fprintf(stderr, "Lumora is running but did not take the URL(s) in time\n");
        return 1;
    case SingleInstance::HandOver::nobodyListens:
        break;
    }
    instance.listen([](const URL& url) {
        auto& app = UIApplication::shared();
        if (app.delegate) app.delegate->openURL(app, url);
    });

    registerAppInterfaceFiles();
    // Pickers ask the desktop's own file chooser, where its portal runs.
    DesktopFileChooser::setEnabled(true);
    return UIApplicationMain(
        argc, argv, [] { return std::make_shared<AppDelegate>(); },
        [] { return UIStoryboard::named("Main")->instantiateInitialViewController(); });
}
