/*
 * An interface with one asynchronous operation that hands back a link for a path, or an error.
 */
#pragma once
// Shareable links of items.

#include "ArdoFileProvider/Core/FileProviderBasic.h"

class FileProviderSharing {
public:
    virtual ~FileProviderSharing() = default;
    virtual void shareLink(
        const std::string& path,
        std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) = 0;
};
