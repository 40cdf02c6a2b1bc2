#pragma once
// Watching items for changes.

#include "ArdoFileProvider/Core/FileProviderBasic.h"

class FileProviderMonitor : public virtual FileProviderBasic {
public:
    // `eventHandler` runs on a background queue on every change of the item
    // (for a folder: of its direct contents). A second registration of the
    // same path replaces the first.
    virtual void registerPath(const std::string& path, std::function<void()> eventHandler) = 0;
    virtual void unregister(const std::string& path) = 0;
    virtual bool isRegistered(const std::string& path) const = 0;
};
