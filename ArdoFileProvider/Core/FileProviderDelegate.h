#pragma once
// What a provider tells the objects that watch it. Providers hold both
// delegates weakly.

#include "ArdoFileProvider/Core/FileOperationType.h"
#include "Platform/Foundation/NSError.h"

#include <memory>

class FileProviderOperations;

// Called on the main queue, asynchronously, in the order the provider
// reported (see FileProviderOperations::notifyDelegate).
class FileProviderDelegate {
public:
    virtual ~FileProviderDelegate() = default;
    virtual void fileProviderDidSucceed(std::shared_ptr<FileProviderOperations> fileProvider,
                                        const FileOperationType& operation) = 0;
    virtual void fileProviderDidFail(std::shared_ptr<FileProviderOperations> fileProvider,
                                     const FileOperationType& operation, const NSError& error) = 0;
    // Normally 0...1.
    virtual void fileProviderDidProgress(std::shared_ptr<FileProviderOperations> fileProvider,
                                         const FileOperationType& operation, float progress) = 0;
};

// Asked by the provider on its own queues while an operation runs.
class FileOperationDelegate {
public:
    virtual ~FileOperationDelegate() = default;
    // false cancels the operation (or, for the local provider, skips the item).
    virtual bool fileProviderShouldDo(std::shared_ptr<FileProviderOperations> fileProvider,
                                      const FileOperationType& operation) = 0;
    // true goes on with the remaining items after `error`.
    virtual bool fileProviderShouldProceed(std::shared_ptr<FileProviderOperations> fileProvider,
                                           const NSError& error, const FileOperationType& operation) = 0;
};
