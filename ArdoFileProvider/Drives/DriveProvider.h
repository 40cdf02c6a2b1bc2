#pragma once
// The common ground of the cloud drives: the answers to the calls a drive does not serve, said
// once. Each of them completes once, on dispatch_queue, with NSFeatureUnsupportedError and sends
// nothing; storage completes with none and copy() gives none. A drive replaces only the calls it
// serves.
//
// A drive made with a source name refuses with "Unimplemented operation <Name> in <source>" (the
// operation's source as the error's path) and "Unimplemented search in <source>"; one made
// without names only the path it was given.

#include "ArdoFileProvider/Core/FileProviderSharing.h"
#include "ArdoFileProvider/Drives/DriveOpenAPI.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class DriveProvider : public HTTPFileProvider, public FileProviderSharing {
public:
    void storageProperties(StorageCompletion completionHandler) override;
    using FileProviderBasic::searchFiles;
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    std::shared_ptr<FileProvider> copy() const override { return nullptr; }
    std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                     OperationCompletion completionHandler) override;
    using FileProviderOperations::copyItem;
    using FileProviderOperations::moveItem;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const URL& toLocalURL,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> deleteItem(const std::string& path,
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

protected:
    DriveProvider(const std::string& type, std::optional<std::string> refusalSource,
                  std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache);

    // The refusal of `operation`; `path` is what a drive without a source name reports.
    NSError unsupportedError(const FileOperationType& operation, const std::string& path) const;
    NSError unsupportedError(const FileOperationType& operation) const {
        return unsupportedError(operation, operation.source());
    }
    // Completes with the refusal on dispatch_queue; always none.
    std::shared_ptr<Progress> refuse(const FileOperationType& operation, const std::string& path,
                                     OperationCompletion completionHandler) const;
    std::shared_ptr<Progress> refuse(const FileOperationType& operation,
                                     OperationCompletion completionHandler) const {
        return refuse(operation, operation.source(), std::move(completionHandler));
    }
    const std::optional<std::string>& refusalSource() const { return refusalSource_; }

    // A file operation of the open APIs (115, 123): once the delegate allows it, its request
    // goes out at `permit`'s pace; no request refuses it as unsupported. A refusal inside a 2xx
    // answer ({"code" not 0}) is `record(operation's path, the server's words)`.
    using RefusalRecord = std::function<NSError(const std::string& path, std::optional<std::string> text)>;
    std::shared_ptr<Progress> runPacedOperation(const FileOperationType& operation, DriveOpenAPI::PermitTaker permit,
                                                std::optional<URLRequest> request, RefusalRecord record,
                                                OperationCompletion completionHandler);

    // isReachable of the open APIs: `request` judged by its HTTP status alone, a known status
    // of 400 or more as `record`; no request is NSURLErrorBadURL.
    void judgeReachable(std::optional<URLRequest> request, DriveOpenAPI::ErrorRecord record,
                        ReachabilityCompletion completionHandler);

private:
    std::optional<std::string> refusalSource_;
};
