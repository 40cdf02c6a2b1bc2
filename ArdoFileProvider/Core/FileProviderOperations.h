#pragma once
// Changing a file source: folders, moves, copies, removal, uploads and
// downloads. Every operation returns a Progress tagged with its
// FileOperationType (ProgressUserInfoKeys::fileProviderOperationTypeKey), or
// none when it did not start.

#include "ArdoFileProvider/Core/FileOperationType.h"
#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "ArdoFileProvider/Core/FileProviderDelegate.h"

class FileProviderOperations : public virtual FileProviderBasic {
public:
    std::shared_ptr<FileOperationDelegate> fileOperationDelegate() const;
    void setFileOperationDelegate(std::weak_ptr<FileOperationDelegate> delegate);

    // Makes the folder `folder` inside `at`.
    virtual std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                             OperationCompletion completionHandler) = 0;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to,
                                       OperationCompletion completionHandler);
    virtual std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                               OperationCompletion completionHandler) = 0;
    std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to,
                                       OperationCompletion completionHandler);
    virtual std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to, bool overwrite,
                                               OperationCompletion completionHandler) = 0;
    // Drives with a recycle bin move the item there.
    virtual std::shared_ptr<Progress> removeItem(const std::string& path,
                                                 OperationCompletion completionHandler) = 0;
    // For good.
    virtual std::shared_ptr<Progress> deleteItem(const std::string& path,
                                                 OperationCompletion completionHandler) = 0;
    // Upload of a local file.
    std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to,
                                       OperationCompletion completionHandler);
    virtual std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to, bool overwrite,
                                               OperationCompletion completionHandler) = 0;
    // Download into a local file.
    virtual std::shared_ptr<Progress> copyItem(const std::string& path, const URL& toLocalURL,
                                               OperationCompletion completionHandler) = 0;

    // Tell the delegate, asynchronously on the main queue, that `operation`
    // ended (fileProviderDidFail with an error, else fileProviderDidSucceed)
    // or how far it is. From any queue; calls arrive in the order made.
    void notifyDelegate(const FileOperationType& operation, std::optional<NSError> error);
    void notifyDelegate(const FileOperationType& operation, double progress);

protected:
    // The operation's Progress: total `totalUnitCount`, the operation under
    // its key, the start time and kind "file".
    static std::shared_ptr<Progress> makeOperationProgress(const FileOperationType& operation,
                                                           int64_t totalUnitCount = 1);
    std::shared_ptr<FileProviderOperations> sharedOperations();

private:
    mutable std::mutex operationsMutex_;
    std::weak_ptr<FileOperationDelegate> fileOperationDelegate_;
};
