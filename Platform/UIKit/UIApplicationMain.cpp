/*
 * Carries the app from launch to exit and hands what services deliver to its delegate.
 * UIApplicationMain launches the delegate, queues the step to active together with the
 * command-line URLs, then blocks in UIApplication::run until the window closes and steps down to
 * background and termination. State changes go through UIApplicationTransition, which calls step()
 * once for each neighbouring state. Push answers, silent pushes and URL-session events hop to the
 * main queue and look up the delegate there, so they reach the one installed at that moment.
 */
#include "Platform/UIKit/UIApplicationMain.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/MediaPlayer/MPRISBridge.h"

#include <SDL2/SDL.h>

#include <filesystem>
#include <mutex>

bool UIApplicationLaunch(const std::shared_ptr<UIApplicationDelegate>& delegate,
                         const UIApplicationDelegate::LaunchOptions& options) {
    auto& app = UIApplication::shared();
    // Stored before the callbacks, so launch code that goes through UIApplication::shared()
    // already finds it. It stays stored even when a callback refuses the launch.
    app.delegate = delegate;
    if (!delegate) return false;
    if (!delegate->willFinishLaunchingWithOptions(app, options)) return false;
    if (!delegate->didFinishLaunchingWithOptions(app, options)) return false;
    NotificationCenter::defaultCenter()->post(UIApplicationDidFinishLaunchingNotification);
    return true;
}

std::vector<URL> UIApplicationCommandLineURLs(int argc, char** argv) {
    std::vector<URL> urls;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.empty()) continue;
        auto url = URL::string(argument);
        std::error_code ec;
        // An existing file wins over a scheme, so a file in the working folder named "a:b" is
        // opened as a file. The error_code overload doesn't throw; a failed lookup counts as no
        // such file.
        if (url && url->scheme() && !std::filesystem::exists(argument, ec)) {
            urls.push_back(*url);
            continue;
        }
        // The file need not exist: "../c.txt" started from /a/b becomes /a/b/../c.txt and,
        // normalised, /a/c.txt. An argument that can't be made absolute is dropped.
        auto absolute = std::filesystem::absolute(argument, ec);
        if (!ec) urls.push_back(URL::fileURLWithPath(absolute.lexically_normal().string()));
    }
    return urls;
}

int UIApplicationMain(int argc, char** argv,
                      const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                      const std::function<std::shared_ptr<UIViewController>()>& rootBuilder) {
    // The desktop window is a large screen (SDLWindowHost); launch code already sees it so.
    UIDevice::current().idiomWithoutScene = UIUserInterfaceIdiom::pad;
    auto delegate = makeDelegate ? makeDelegate() : nullptr;
    // Without a delegate the window still runs; only a refused launch ends here, before any window
    // opens.
    if (delegate && !UIApplicationLaunch(delegate)) return 1;
    // URLs on the command line are opened once the app is active, as a hand-over would be.
    std::vector<URL> urls = UIApplicationCommandLineURLs(argc, argv);
    // The state starts out as active, so without this the queued transition would find nothing to
    // do and the delegate would never hear applicationDidBecomeActive.
    UIApplication::shared().applicationState = UIApplicationState::inactive;
    // Becoming active once the window shows: the first main-queue turn of the host.
    DispatchQueue::main()->async([urls] {
        UIApplicationTransition(UIApplicationState::active);
        auto& app = UIApplication::shared();
        for (auto& url : urls)
            if (app.delegate) app.delegate->openURL(app, url);
    });
    // The desktop's media keys and player widgets, as the system's media controls come with
    // every app; without a session bus the bridge says so once and stays idle.
    MPRISBridge::Identity identity;
    // Looks the function up at each call, because run() sets it only after the bridge has started.
    identity.raise = [] {
        if (auto bring = UIApplication::shared().bringWindowToFront) bring();
    };
    MPRISBridge::shared().start(identity);
    int status = UIApplication::run(rootBuilder);
    MPRISBridge::shared().stop();
    // From active this takes two steps, so the delegate hears resign-active, then
    // enter-background, and then termination.
    UIApplicationTransition(UIApplicationState::background);
    UIApplicationTerminate();
    return status;
}

namespace {

void post(const char* name) { NotificationCenter::defaultCenter()->post(name); }

// Makes one move between neighbouring states. The new state is written before anyone is told, so
// even the "will" callbacks read it, and the delegate hears each change before the notification's
// observers. The local delegate pointer keeps the object alive if a callback replaces
// app.delegate.
void step(UIApplicationState to) {
    auto& app = UIApplication::shared();
    auto delegate = app.delegate;
    auto from = app.applicationState;
    app.applicationState = to;
    if (from == UIApplicationState::active && to == UIApplicationState::inactive) {
        if (delegate) delegate->applicationWillResignActive(app);
        post(UIApplicationWillResignActiveNotification);
    } else if (to == UIApplicationState::background) {
        if (delegate) delegate->applicationDidEnterBackground(app);
        post(UIApplicationDidEnterBackgroundNotification);
    } else if (from == UIApplicationState::background) {
        if (delegate) delegate->applicationWillEnterForeground(app);
        post(UIApplicationWillEnterForegroundNotification);
    } else if (to == UIApplicationState::active) {
        if (delegate) delegate->applicationDidBecomeActive(app);
        post(UIApplicationDidBecomeActiveNotification);
    }
}

} // namespace

void UIApplicationTransition(UIApplicationState state) {
    auto& app = UIApplication::shared();
    // Reads the state again after each step. Active to background makes two passes: the first
    // lands on inactive, the second on background.
    while (app.applicationState != state) {
        // Every path passes through inactive: active ↔ inactive ↔ background.
        if (app.applicationState != UIApplicationState::inactive) step(UIApplicationState::inactive);
        else step(state);
    }
}

void UIApplicationTerminate() {
    auto& app = UIApplication::shared();
    if (app.delegate) app.delegate->applicationWillTerminate(app);
    post(UIApplicationWillTerminateNotification);
}

void UIApplication::setIdleTimerDisabled(bool disabled) {
    // Recorded even when SDL isn't told, so isIdleTimerDisabled() reports the last request.
    idleTimerDisabled_ = disabled;
    // Only meaningful while SDL video runs; without it there is no screen saver to hold off.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (disabled) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
    }
}

namespace {
std::mutex& registrarMutex() {
    static std::mutex m;
    return m;
}
// Touch this only with registrarMutex() held. Being a function-local static, it is built on first
// use, whatever the order of static initialisation.
UIApplication::RemoteNotificationRegistrar& registrarSlot() {
    static UIApplication::RemoteNotificationRegistrar registrar;
    return registrar;
}
} // namespace

// Replaces an earlier registrar; an empty function uninstalls it, and registering then fails with
// code 3010.
void UIApplication::setRemoteNotificationRegistrar(RemoteNotificationRegistrar registrar) {
    std::lock_guard lock(registrarMutex());
    registrarSlot() = std::move(registrar);
}

void UIApplication::registerForRemoteNotifications() {
    RemoteNotificationRegistrar registrar;
    {
        // Copied under the lock and called outside it, so a registrar that installs another one
        // doesn't deadlock on the mutex.
        std::lock_guard lock(registrarMutex());
        registrar = registrarSlot();
    }
    // Captures nothing, so the service may keep it and answer long after this method has returned.
    // A token wins over an error when both come; with neither, the delegate gets the 3000 error.
    auto answer = [](std::optional<std::string> token, std::optional<NSError> error) {
        DispatchQueue::main()->async([token = std::move(token), error = std::move(error)] {
            auto& app = UIApplication::shared();
            if (!app.delegate) return;
            if (token) app.delegate->didRegisterForRemoteNotifications(app, *token);
            else
                app.delegate->didFailToRegisterForRemoteNotifications(
                    app, error.value_or(NSError{"UIApplication", 3000, {{NSLocalizedDescriptionKey, "no valid push service"}}, {}}));
        });
    };
    if (!registrar)
        return answer(std::nullopt, NSError{"UIApplication", 3010,
                                            {{NSLocalizedDescriptionKey, "remote notifications are not available on this system"}}, {}});
    registrar(answer);
}

void UIApplication::deliverRemoteNotification(
    nlohmann::json userInfo, std::function<void(UIBackgroundFetchResult)> completionHandler) {
    // The block owns the payload and the handler. Without a delegate it answers noData itself, so
    // the sender still gets its completion.
    DispatchQueue::main()->async(
        [userInfo = std::move(userInfo), completionHandler = std::move(completionHandler)] {
            auto& app = UIApplication::shared();
            if (app.delegate)
                app.delegate->didReceiveRemoteNotification(app, userInfo, completionHandler);
            else if (completionHandler)
                completionHandler(UIBackgroundFetchResult::noData);
        });
}

void UIApplication::deliverBackgroundURLSessionEvents(std::string identifier,
                                                      std::function<void()> completionHandler) {
    // As with a silent push, the handler is called even without a delegate, so the session isn't
    // left waiting.
    DispatchQueue::main()->async(
        [identifier = std::move(identifier), completionHandler = std::move(completionHandler)] {
            auto& app = UIApplication::shared();
            if (app.delegate)
                app.delegate->handleEventsForBackgroundURLSession(app, identifier, completionHandler);
            else if (completionHandler)
                completionHandler();
        });
}
