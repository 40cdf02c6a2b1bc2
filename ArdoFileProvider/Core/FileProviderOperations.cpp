/*
 * Supplies the shared plumbing of file operations: short overloads, delegate notices and tagged
 * Progress objects. The short overloads forward to the virtual ones that concrete providers
 * implement. Notices hop to the main queue, and the delegate is looked up there, not when the
 * notice is made.
 */
#include "ArdoFileProvider/Core/FileProviderOperations.h"

#include "Platform/Dispatch/DispatchQueue.h"

std::shared_ptr<FileOperationDelegate> FileProviderOperations::fileOperationDelegate() const {
    std::lock_guard lock(operationsMutex_);
    // Yields a strong pointer that keeps the delegate alive while the caller uses it, or null when
    // none is set or it is already gone.
    return fileOperationDelegate_.lock();
}

void FileProviderOperations::setFileOperationDelegate(std::weak_ptr<FileOperationDelegate> delegate) {
    std::lock_guard lock(operationsMutex_);
    fileOperationDelegate_ = std::move(delegate);
}

std::shared_ptr<Progress> FileProviderOperations::moveItem(const std::string& path, const std::string& to,
                                                           OperationCompletion completionHandler) {
    // Without an explicit choice, overwrite is false.
    return moveItem(path, to, false, std::move(completionHandler));
}

std::shared_ptr<Progress> FileProviderOperations::copyItem(const std::string& path, const std::string& to,
                                                           OperationCompletion completionHandler) {
    return copyItem(path, to, false, std::move(completionHandler));
}

std::shared_ptr<Progress> FileProviderOperations::copyItem(const URL& localFile, const std::string& to,
                                                           OperationCompletion completionHandler) {
    return copyItem(localFile, to, false, std::move(completionHandler));
}

std::shared_ptr<FileProviderOperations> FileProviderOperations::sharedOperations() {
    // The virtual base rules out a static downcast, hence the dynamic one. The provider must
    // already be owned by a shared_ptr: shared_from_this() throws in a constructor or destructor.
    return std::dynamic_pointer_cast<FileProviderOperations>(shared_from_this());
}

void FileProviderOperations::notifyDelegate(const FileOperationType& operation,
                                            std::optional<NSError> error) {
    // The block keeps the provider, so a notice made just before release still arrives.
    auto self = sharedOperations();
    // The operation is captured by copy because the caller's reference may be gone when the block
    // runs.
    DispatchQueue::main()->async([self, operation, error = std::move(error)] {
        // A delegate replaced before this point means the new one gets the notice; with none left,
        // the notice is dropped.
        auto delegate = self->delegate();
        if (!delegate) return;
        if (error)
            delegate->fileProviderDidFail(self, operation, *error);
        else
            delegate->fileProviderDidSucceed(self, operation);
    });
}

void FileProviderOperations::notifyDelegate(const FileOperationType& operation, double progress) {
    auto self = sharedOperations();
    DispatchQueue::main()->async([self, operation, progress] {
        if (auto delegate = self->delegate())
            delegate->fileProviderDidProgress(self, operation, float(progress));
    });
}

std::shared_ptr<Progress> FileProviderOperations::makeOperationProgress(const FileOperationType& operation,
                                                                        int64_t totalUnitCount) {
    auto progress = Progress::make(totalUnitCount);
    // Stored on the Progress so that whoever holds it can tell which operation it belongs to.
    progress->setUserInfoObject(operation, ProgressUserInfoKeys::fileProviderOperationTypeKey);
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    progress->setKind(NSProgressKindFile);
    return progress;
}
