#pragma once
// The common ground of the drives whose items are addressed by id and whose file browser only
// renames and deletes (189, 139, Premiumize). Rename and delete take the item id with "@folder"
// or "@file" appended; each drive builds their requests and says how it refuses one inside a
// 2xx answer. Everything else that changes or transfers files is refused without a request,
// with "Unimplemented operation <Name> in <source>".
//
// Threads: completions run on the URL session's delegate queue; refusals made before any
// request on dispatch_queue. Every completion is called once.

#include "ArdoFileProvider/Core/FileProviderSharing.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"

#include <memory>
#include <optional>
#include <string>

class IdAddressedDriveProvider : public HTTPFileProvider, public FileProviderSharing {
public:
    // Splits "<id>@<kind>" at "@": the first and the last piece (both the whole path without "@").
    static std::pair<std::string, std::string> idAndKind(const std::string& path);

    // The request of an operation, or the error it is refused with; nothing is sent for a refusal.
    virtual Result<URLRequest> operationRequest(const FileOperationType& operation) = 0;
    // Builds operationRequest(); a refused operation gives a request without method.
    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override;

    using FileProviderOperations::copyItem;
    using FileProviderOperations::moveItem;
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
    using FileProviderReadWrite::contents;
    using FileProviderReadWrite::writeContents;
    using FileProviderReadWriteProgressive::contents;
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       DataCompletion completionHandler) override;
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       ResponseHandler responseHandler, ChunkHandler progressHandler,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            bool atomically, bool overwrite,
                                            OperationCompletion completionHandler) override;
    // Not offered by these drives: storage completes with none, a search with the refusal.
    void storageProperties(StorageCompletion completionHandler) override;
    using FileProviderBasic::searchFiles;
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    std::shared_ptr<FileProvider> copy() const override { return nullptr; }

protected:
    IdAddressedDriveProvider(const std::string& type, std::string sourceName,
                             std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache);

    // The refusal a drive writes into a 2xx answer of a file operation; none when it was done.
    virtual std::optional<NSError> operationRefusal(const FileOperationType& operation,
                                                    const std::optional<Data>& body,
                                                    const HTTPURLResponse& response) = 0;
    NSError unsupportedError(const FileOperationType& operation) const;
    std::shared_ptr<Progress> runFileOperation(const FileOperationType& operation,
                                               OperationCompletion completionHandler);
    const std::string& sourceName() const { return sourceName_; }
    std::string accessToken() const;

private:
    std::string sourceName_;
};
