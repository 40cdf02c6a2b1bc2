/*
 * Keeps the process-wide application state: the connected scenes, the windows it holds alive and
 * the hooks that replace default behaviour. Device queries answer from the first connected scene
 * and fall back to a fixed value when there is none. URLs go to an installed handler or else to
 * the desktop's opener in a child process. The run function opens the host window, installs the
 * root controller and hands control to the host's loop.
 */
#include "Platform/UIKit/UIApplication.h"

#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

UIDevice& UIDevice::current() {
    static UIDevice device;
    return device;
}

// The first connected scene decides; later scenes have no say.
UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    auto& scenes = UIApplication::shared().connectedScenes();
    return scenes.empty() ? idiomWithoutScene : scenes.front()->idiom;
}

std::optional<UUID> UIDevice::identifierForVendor() const {
    if (reportsNoIdentifierForVendor) return std::nullopt;
    // Two first reads on two threads must not make two identifiers.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto& files = FileManager::defaultManager();
    const std::string path = files.preferencesDirectory() + "/identifierForVendor";
    if (auto stored = files.contents(path))
        if (auto id = UUID::fromString(stored->toString())) return id;
    UUID made;
    files.createDirectory(files.preferencesDirectory(), true);
    // An identifier that could not be stored is not handed out, since the next call would make a
    // different one.
    if (!files.createFile(path, Data(made.uuidString()))) return std::nullopt;
    return made;
}

UIDeviceOrientation UIDevice::orientation() const {
    auto& scenes = UIApplication::shared().connectedScenes();
    if (scenes.empty()) return UIDeviceOrientation::unknown;
    // Interface landscape-right is the device turned to its left.
    return scenes.front()->interfaceOrientation() == UIInterfaceOrientation::landscapeRight ? UIDeviceOrientation::landscapeLeft
                                                                                           : UIDeviceOrientation::portrait;
}

UIApplication& UIApplication::shared() {
    static UIApplication app;
    return app;
}

void UIApplication::connect(const std::shared_ptr<UIWindowScene>& scene) {
    // Connecting the same scene twice keeps one entry, but the screen is told of a possible scale
    // change either way.
    if (std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end()) scenes_.push_back(scene);
    UIScreen::mainSceneScaleMayHaveChanged();
}

// Takes a plain pointer and compares addresses only; a scene that is not in the list leaves it
// unchanged.
void UIApplication::disconnect(const UIWindowScene* scene) {
    scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == scene; }), scenes_.end());
    UIScreen::mainSceneScaleMayHaveChanged();
}

// The list owns its windows: an entry keeps its window alive until releaseWindow() or a reset,
// even if the caller drops its own pointer. Adding a window twice keeps one entry, so one release
// is enough.
void UIApplication::retainWindow(const std::shared_ptr<UIWindow>& window) {
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}

void UIApplication::releaseWindow(const UIWindow* window) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == window; }),
                   windows_.end());
}

bool UIApplication::canOpenURL(const URL& url) const {
    // An installed handler decides alone; the scheme and opener checks below apply only without
    // one.
    if (canOpenURLHandler) return canOpenURLHandler(url);
    std::string scheme = url.scheme().value_or("");
    if (scheme != "http" && scheme != "https") return false;
    // The opener open() spawns; without it nothing would take the address.
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (::access((std::string(dir) + "xdg-open").c_str(), X_OK) == 0) return true;
    return false;
}

void UIApplication::open(const URL& url, std::function<void(bool)> completion) {
    bool handed = false;
    if (openURLHandler) {
        handed = openURLHandler(url);
    } else {
        // Hand the address to the desktop. The opener may outlive the call (it waits for a
        // browser on some desktops): a thread of its own reaps it, so no zombie stays.
        std::string text = url.absoluteString();
        // The address is passed as one argument with no shell in between, so characters such as &
        // or ; in it are not interpreted. The string must outlive the spawn call, which is why it
        // has a name.
        const char* argv[] = {"xdg-open", text.c_str(), nullptr};
        pid_t pid = 0;
        // Success means only that the opener was started. Whether it then managed to show the
        // address is not known here, and the completion still gets true.
        handed = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
        if (handed)
            std::thread([pid] {
                // The pid is captured by value because the detached thread outlives this call. A
                // wait broken off by a signal is repeated; any other failure ends the loop.
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        else
            std::fprintf(stderr, "[UIApplication] no desktop handler to open %s\n", text.c_str());
    }
    // A caller that passes a completion hears of the failure itself; unopenedURLHandler is the
    // fallback for calls without one.
    if (completion)
        completion(handed);
    else if (!handed && unopenedURLHandler)
        unopenedURLHandler(url);
}

unsigned UIApplication::supportedInterfaceOrientations(const UIWindow* window) const {
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return UIInterfaceOrientationMask::allButUpsideDown;
    // The topmost presented controller decides: if the root presents A and A presents B, B is
    // asked.
    auto top = root;
    while (top->presentedViewController()) top = top->presentedViewController();
    return top->supportedInterfaceOrientations();
}

// The first responder resigns while its window and controllers still exist, and the root
// controllers are detached before the windows are let go. The scale is looked at again once the
// scenes are gone.
void UIApplication::resetForTesting() {
    auto first = UIResponder::currentFirstResponder();
    if (first) first->resignFirstResponder();
    for (auto& w : windows_) w->setRootViewController(nullptr);
    windows_.clear();
    scenes_.clear();
    UIScreen::mainSceneScaleMayHaveChanged();
    keyWindow_.reset();
    openURLHandler = nullptr;
    unopenedURLHandler = nullptr;
    canOpenURLHandler = nullptr;
    bringWindowToFront = nullptr;
    softwareKeyboardHeight = 0;
    delegate.reset();
    applicationState = UIApplicationState::active;
    applicationIconBadgeNumber = 0;
    idleTimerDisabled_ = false;
}

int UIApplication::run(const std::function<std::shared_ptr<UIViewController>()>& rootBuilder, const std::string& title,
                       CGSize size) {
    SDLWindowHost host;
    // A failed open returns 1 before rootBuilder has been called, so no controller is made without
    // a window.
    if (auto error = host.open(title, size, windowSizeDefaultsKey)) {
        std::fprintf(stderr, "[UIApplication] cannot open the window: %s\n", error->localizedDescription().c_str());
        return 1;
    }
    auto window = UIWindow::make(host.scene());
    window->setRootViewController(rootBuilder());
    window->makeKeyAndVisible();
    // The hook refers to the local host, so it must be cleared before this function returns; left
    // in place it would call into a destroyed object.
    shared().bringWindowToFront = [&host] { host.raise(); };
    host.run();
    shared().bringWindowToFront = nullptr;
    return 0;
}
