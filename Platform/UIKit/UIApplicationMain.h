#pragma once
// The app's life: the delegate is made and launched, the desktop window opens with the root
// that `rootBuilder` makes, and when the window closes the delegate hears termination.
// State changes go through the transition functions so that the delegate and the default
// notification centre hear them in the platform's order. Main thread only.

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

#include <functional>
#include <memory>
#include <vector>

// Launches `delegate` (willFinish..., didFinish..., then didFinishLaunching is posted). Returns
// false when either callback refuses. Used by UIApplicationMain and by tests that boot the app
// without a window.
bool UIApplicationLaunch(const std::shared_ptr<UIApplicationDelegate>& delegate,
                         const UIApplicationDelegate::LaunchOptions& options = {});

// The files and URLs on the command line, as a file manager or a shell passes them: an argument
// naming an existing file, or without a scheme, is a file path (made absolute against the
// working folder) handed over as a file URL; any other argument with a scheme is a URL.
std::vector<URL> UIApplicationCommandLineURLs(int argc, char** argv);

// Runs the app; returns the process exit code.
int UIApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                      const std::function<std::shared_ptr<UIViewController>()>& rootBuilder);

// Moves the application to `state`, telling the delegate and posting the notifications of each
// step (active → inactive → background and back). Nothing happens when already there.
void UIApplicationTransition(UIApplicationState state);
// The delegate's applicationWillTerminate, then the termination notification.
void UIApplicationTerminate();
