#pragma once
// A benchmark program's own container: a fresh LUMORA_HOME under /tmp, no sound device, and the
// calling thread as the main queue's.

#include "Platform/Dispatch/MainLoop.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace bench {

// The folder, or empty when it cannot be made. `name` becomes part of the folder's name.
inline std::string enterOwnHome(const std::string& name) {
    std::string path = "/tmp/lumora-bench-" + name + "-XXXXXX";
    if (!mkdtemp(path.data())) return {};
    setenv("LUMORA_HOME", path.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    MainLoop::adoptCurrentThreadAsMain();
    return path;
}

} // namespace bench
