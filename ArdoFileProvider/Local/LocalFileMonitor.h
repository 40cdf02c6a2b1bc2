#pragma once
// Watches one file or folder with inotify and calls its handler on the
// global queue after each batch of changes (for a folder: entries created,
// removed, renamed, written or changed in attributes; for both: the item
// itself removed or moved). Owns its inotify descriptor and reader thread;
// the destructor stops both before it returns, and no handler call starts
// after that.

#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <string>

class LocalFileMonitor {
public:
    static Result<std::unique_ptr<LocalFileMonitor>> make(const std::string& absolutePath,
                                                          std::function<void()> eventHandler);
    ~LocalFileMonitor();
    LocalFileMonitor(const LocalFileMonitor&) = delete;
    LocalFileMonitor& operator=(const LocalFileMonitor&) = delete;

    const std::string& path() const;

    struct Impl;

private:
    explicit LocalFileMonitor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
