#pragma once
// Symbolic links inside a provider.

#include "ArdoFileProvider/Core/FileProviderBasic.h"

class FileProviderSymbolicLink {
public:
    virtual ~FileProviderSymbolicLink() = default;
    virtual void createSymbolicLink(const std::string& at, const std::string& withDestinationPath,
                                    OperationCompletion completionHandler) = 0;
    // The destination as a FileObject, or the error.
    virtual void destinationOfSymbolicLink(const std::string& at, ItemCompletion completionHandler) = 0;
};
