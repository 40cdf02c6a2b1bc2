#include "ArdoFileProvider/Drives/DriveProvider.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"

DriveProvider::DriveProvider(const std::string& type, std::optional<std::string> refusalSource,
                             std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache)
    : HTTPFileProvider(type, std::nullopt, std::move(credential), std::move(cache)),
      refusalSource_(std::move(refusalSource)) {}

NSError DriveProvider::unsupportedError(const FileOperationType& operation, const std::string& path) const {
    if (refusalSource_) return DriveRequests::unimplemented(operation, *refusalSource_);
    return cocoaError(NSFeatureUnsupportedError, path);
}

std::shared_ptr<Progress> DriveProvider::refuse(const FileOperationType& operation, const std::string& path,
                                                OperationCompletion completionHandler) const {
    dispatch_queue()->async([error = unsupportedError(operation, path), completionHandler] {
        if (completionHandler) completionHandler(error);
    });
    return nullptr;
}

void DriveProvider::storageProperties(StorageCompletion completionHandler) {
    dispatch_queue()->async([completionHandler] {
        if (completionHandler) completionHandler(nullptr);
    });
}

std::shared_ptr<Progress> DriveProvider::searchFiles(const std::string& path, bool, const FilePredicate&,
                                                     FoundItemHandler, ListingCompletion completionHandler) {
    auto error = refusalSource_ ? NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                                          {{NSLocalizedDescriptionKey, "Unimplemented search in " + *refusalSource_},
                                           {NSFilePathErrorKey, path}})
                                : cocoaError(NSFeatureUnsupportedError, path);
    dispatch_queue()->async([error, completionHandler] {
        if (completionHandler) completionHandler({}, error);
    });
    return nullptr;
}

std::shared_ptr<Progress> DriveProvider::create(const std::string& folder, const std::string& at,
                                                OperationCompletion completionHandler) {
    return refuse(FileOperationType::create(at + "/" + folder), std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::moveItem(const std::string& path, const std::string& to, bool,
                                                  OperationCompletion completionHandler) {
    return refuse(FileOperationType::move(path, to), std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::copyItem(const std::string& path, const std::string& to, bool,
                                                  OperationCompletion completionHandler) {
    return refuse(FileOperationType::copy(path, to), std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::copyItem(const URL& localFile, const std::string& to, bool,
                                                  OperationCompletion completionHandler) {
    // Without a source name the refusal names the destination: the local file is not the drive's.
    return refuse(FileOperationType::copy(localFile.absoluteString(), to), to, std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::copyItem(const std::string& path, const URL& toLocalURL,
                                                  OperationCompletion completionHandler) {
    return refuse(FileOperationType::copy(path, toLocalURL.absoluteString()), path,
                  std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::removeItem(const std::string& path, OperationCompletion completionHandler) {
    return refuse(FileOperationType::remove(path), std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::deleteItem(const std::string& path, OperationCompletion completionHandler) {
    return refuse(FileOperationType::delete_(path), std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::contents(const std::string& path, int64_t, int64_t,
                                                  DataCompletion completionHandler) {
    dispatch_queue()->async([error = unsupportedError(FileOperationType::fetch(path), path), completionHandler] {
        if (completionHandler) completionHandler(error);
    });
    return nullptr;
}

std::shared_ptr<Progress> DriveProvider::contents(const std::string& path, int64_t, int64_t, ResponseHandler,
                                                  ChunkHandler, OperationCompletion completionHandler) {
    return refuse(FileOperationType::fetch(path), path, std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::writeContents(const std::string& path, std::optional<Data>, bool, bool,
                                                       OperationCompletion completionHandler) {
    return refuse(FileOperationType::modify(path), path, std::move(completionHandler));
}

std::shared_ptr<Progress> DriveProvider::runPacedOperation(const FileOperationType& operation,
                                                           DriveOpenAPI::PermitTaker permit,
                                                           std::optional<URLRequest> request, RefusalRecord record,
                                                           OperationCompletion completionHandler) {
    auto provider = self();
    if (auto delegate = fileOperationDelegate())
        if (!delegate->fileProviderShouldDo(provider, operation)) return nullptr;
    auto progress = makeOperationProgress(operation, 1);
    // The API refuses inside a 2xx answer; the items are then as they were.
    auto refused = [path = operation.source(), record](const std::optional<Data>& data) -> std::optional<NSError> {
        if (!DriveOpenAPI::refusal(AliyunJSON::parse(data))) return std::nullopt;
        return record(path, DriveOpenAPI::serverDescription(data));
    };
    DriveOpenAPI::runOperationAtPace(provider, std::move(permit), operation, progress, std::move(request),
                                     unsupportedError(operation), refused, std::move(completionHandler));
    return progress;
}

void DriveProvider::judgeReachable(std::optional<URLRequest> request, DriveOpenAPI::ErrorRecord record,
                                   ReachabilityCompletion completionHandler) {
    if (!request) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(false, urlError(NSURLErrorBadURL, std::nullopt));
        });
        return;
    }
    session()
        ->dataTask(*request,
                   [record, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                               std::optional<NSError> error) {
                       if (!completionHandler) return;
                       DriveOpenAPI::judgeReachability(data, response, std::move(error), record, completionHandler);
                   })
        ->resume();
}
