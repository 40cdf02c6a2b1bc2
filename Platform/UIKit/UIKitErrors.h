#pragma once
// Programming errors the layer recovers from instead of stopping the app (a batch update that
// leaves counts its data source denies, for one): printed on stderr and handed to the installed
// handler. Test programs install one that fails the running test. Any thread.

#include <functional>
#include <string>

using UIKitErrorHandler = std::function<void(const std::string& message)>;

void reportUIKitError(const std::string& message);
// Returns the handler it replaces.
UIKitErrorHandler setUIKitErrorHandler(UIKitErrorHandler handler);
