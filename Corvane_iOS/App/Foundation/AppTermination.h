#pragma once
// The app's orderly quit from inside the app: the delegate hears termination (which waits for
// pending saves, bounded) before the process ends with the given status. Main thread only.

#include <functional>

namespace AppTermination {

void quit(int status);
// Tests install a hook that hears the status in place of the quit; empty restores it.
void setQuitHookForTesting(std::function<void(int)> hook);

} // namespace AppTermination
