#pragma once
// A benchmark program's own container: a fresh LUMORA_HOME under /tmp, no sound device, and the
// calling thread as the main queue's; the folder's removal at the end; the peers it needs.

#include "Platform/Dispatch/MainLoop.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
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

// Removes the folder, and all in it, when the program leaves the scope.
struct RemovedAtExit {
    std::filesystem::path path;
    ~RemovedAtExit() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Runs `check` (the peers' require calls); false, with its reason on stderr after `program`,
// when it throws.
template <class Check> bool requirePeers(const char* program, Check check) {
    try {
        check();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return false;
    }
}

} // namespace bench
