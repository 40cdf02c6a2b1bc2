#include "ArdoFileProvider/Drives/IdAddressedDriveProvider.h"

#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"

IdAddressedDriveProvider::IdAddressedDriveProvider(const std::string& type, std::string sourceName,
                                                   std::optional<URLCredential> credential,
                                                   std::shared_ptr<URLCache> cache)
    : DriveProvider(type, std::move(sourceName), std::move(credential), std::move(cache)) {}

std::pair<std::string, std::string> IdAddressedDriveProvider::idAndKind(const std::string& path) {
    auto first = path.find('@');
    if (first == std::string::npos) return {path, path};
    return {path.substr(0, first), path.substr(path.rfind('@') + 1)};
}

std::string IdAddressedDriveProvider::accessToken() const {
    auto login = credential();
    return login && login->password ? *login->password : std::string();
}

URLRequest IdAddressedDriveProvider::request(const FileOperationType& operation, bool, const ResourceValues&) {
    auto built = operationRequest(operation);
    if (built) return built.value();
    URLRequest none(URL::fileURLWithPath("/"));
    none.httpMethod.clear();
    return none;
}

std::shared_ptr<Progress> IdAddressedDriveProvider::runFileOperation(const FileOperationType& operation,
                                                                     OperationCompletion completionHandler) {
    auto provider = self();
    if (auto refuser = fileOperationDelegate())
        if (!refuser->fileProviderShouldDo(provider, operation)) return nullptr;
    auto built = operationRequest(operation);
    std::optional<URLRequest> request;
    std::optional<NSError> refused;
    if (built)
        request = built.value();
    else
        refused = built.error();
    auto progress = makeOperationProgress(operation, 1);
    std::weak_ptr<IdAddressedDriveProvider> weak = std::static_pointer_cast<IdAddressedDriveProvider>(provider);
    DriveRequests::runOperation(
        provider, operation, progress, std::move(request), refused.value_or(NSError("", 0)),
        [weak, operation](const std::optional<Data>& body, const HTTPURLResponse& response) -> std::optional<NSError> {
            auto owner = weak.lock();
            return owner ? owner->operationRefusal(operation, body, response) : std::nullopt;
        },
        std::move(completionHandler));
    return refused ? nullptr : progress;
}

std::shared_ptr<Progress> IdAddressedDriveProvider::moveItem(const std::string& path, const std::string& to, bool,
                                                             OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::move(path, to), std::move(completionHandler));
}

std::shared_ptr<Progress> IdAddressedDriveProvider::removeItem(const std::string& path,
                                                               OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::remove(path), std::move(completionHandler));
}

std::shared_ptr<Progress> IdAddressedDriveProvider::deleteItem(const std::string& path,
                                                               OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::delete_(path), std::move(completionHandler));
}

std::shared_ptr<Progress> IdAddressedDriveProvider::create(const std::string& folder, const std::string& at,
                                                           OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::create(at + "/" + folder), std::move(completionHandler));
}

std::shared_ptr<Progress> IdAddressedDriveProvider::copyItem(const std::string& path, const std::string& to, bool,
                                                             OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::copy(path, to), std::move(completionHandler));
}

std::shared_ptr<Progress> IdAddressedDriveProvider::copyItem(const URL& localFile, const std::string& to, bool,
                                                             OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::copy(localFile.absoluteString(), to), std::move(completionHandler));
}

std::shared_ptr<Progress> IdAddressedDriveProvider::copyItem(const std::string& path, const URL& toLocalURL,
                                                             OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::copy(path, toLocalURL.absoluteString()),
                            std::move(completionHandler));
}

std::shared_ptr<Progress> IdAddressedDriveProvider::contents(const std::string& path, int64_t, int64_t,
                                                             ResponseHandler, ChunkHandler,
                                                             OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::fetch(path), std::move(completionHandler));
}

std::shared_ptr<Progress> IdAddressedDriveProvider::writeContents(const std::string& path, std::optional<Data>,
                                                                  bool, bool,
                                                                  OperationCompletion completionHandler) {
    return runFileOperation(FileOperationType::modify(path), std::move(completionHandler));
}
