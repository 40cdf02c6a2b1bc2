#pragma once
// The common ground of the drives whose items are addressed by id and whose file browser only
// renames and deletes (189, 139, Premiumize). Rename and delete take the item id with "@folder"
// or "@file" appended; each drive builds their requests and says how it refuses one inside a
// 2xx answer. Everything else that changes or transfers files is refused without a request,
// with "Unimplemented operation <Name> in <source>"; storage and search as DriveProvider says.
//
// Threads: completions run on the URL session's delegate queue; refusals made before any
// request on dispatch_queue. Every completion is called once.

#include "ArdoFileProvider/Drives/DriveProvider.h"

#include <memory>
#include <optional>
#include <string>

class IdAddressedDriveProvider : public DriveProvider {
public:
    // Splits "<id>@<kind>" at "@": the first and the last piece (both the whole path without "@").
    static std::pair<std::string, std::string> idAndKind(const std::string& path);

    // The request of an operation, or the error it is refused with; nothing is sent for a refusal.
    virtual Result<URLRequest> operationRequest(const FileOperationType& operation) = 0;
    // Builds operationRequest(); a refused operation gives a request without method.
    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override;

    using DriveProvider::copyItem;
    using DriveProvider::moveItem;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> deleteItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                     OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const URL& toLocalURL,
                                       OperationCompletion completionHandler) override;
    using DriveProvider::contents;
    using DriveProvider::writeContents;
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       ResponseHandler responseHandler, ChunkHandler progressHandler,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            bool atomically, bool overwrite,
                                            OperationCompletion completionHandler) override;

protected:
    IdAddressedDriveProvider(const std::string& type, std::string sourceName,
                             std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache);

    // The refusal a drive writes into a 2xx answer of a file operation; none when it was done.
    virtual std::optional<NSError> operationRefusal(const FileOperationType& operation,
                                                    const std::optional<Data>& body,
                                                    const HTTPURLResponse& response) = 0;
    std::shared_ptr<Progress> runFileOperation(const FileOperationType& operation,
                                               OperationCompletion completionHandler);
    const std::string& sourceName() const { return *refusalSource(); }
    std::string accessToken() const;
};
