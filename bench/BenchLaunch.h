#pragma once
// Where the play-launch benchmarks start from: a 1280x720 window whose root is a navigation
// controller over a plain screen, the one the launcher presents the player from, and the launcher
// made. The programs link the app library.

#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <filesystem>
#include <memory>
#include <string>

namespace bench {

struct LaunchWindow {
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> from;
    std::shared_ptr<UINavigationController> root;
};

inline LaunchWindow openLaunchWindow() {
    LaunchWindow shown;
    shown.scene = UIWindowScene::make({1280, 720});
    UIApplication::shared().connect(shown.scene);
    shown.window = UIWindow::make(shown.scene);
    shown.window->makeKeyAndVisible();
    shown.from = UIViewController::make();
    shown.root = std::make_shared<UINavigationController>(shown.from);
    shown.window->setRootViewController(shown.root);
    PlayLauncher::shared();
    MainLoop::drain();
    return shown;
}

// A copy of `file` in the home's Documents under `name`, as a local source holds it; its path.
inline std::string copyIntoDocuments(const std::string& home, const std::string& file, const std::string& name) {
    const std::string documents = home + "/Documents";
    std::filesystem::create_directories(documents);
    const std::string local = documents + "/" + name;
    std::filesystem::copy_file(file, local);
    return local;
}

} // namespace bench
