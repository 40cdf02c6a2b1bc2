// The writing side: which request each file operation sends.

#include "ArdoFileProvider/Drives/DropboxFileProvider.h"

#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace {

using json = nlohmann::json;

bool isFileURLText(const std::optional<std::string>& text) {
    if (!text || text->size() < 7) return false;
    std::string head = text->substr(0, 7);
    // Takes unsigned char because tolower is undefined for negative values, which bytes of UTF-8
    // text can be as plain char.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head == "file://";
}

} // namespace

// Builds everything but the body, which is to be the file's bytes; that is why the JSON argument
// travels in a header. With "add" the server does not replace an existing file, with "overwrite"
// it does.
URLRequest DropboxFileProvider::uploadRequest(const std::string& path, bool overwrite) const {
    auto url = URL::string("files/upload", contentURL_);
    URLRequest request(url ? *url : contentURL_, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    setContentType(request, ContentMIMEType::stream);
    setDropboxArg(request, json{{"path", normalizedPath(path)}, {"mode", overwrite ? "overwrite" : "add"}});
    return request;
}

// Sets neither method nor content type, as there is no body to describe: the path goes in the
// argument header.
URLRequest DropboxFileProvider::downloadRequest(const std::string& path) const {
    auto url = URL::string("files/download", contentURL_);
    URLRequest request(url ? *url : contentURL_, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    setDropboxArg(request, json{{"path", normalizedPath(path)}});
    return request;
}

// Picks the endpoint by kind, but shapes the argument by whether the operation has a destination:
// a from/to pair with one, a single path without.
URLRequest DropboxFileProvider::operationRequest(const FileOperationType& operation) const {
    using Kind = FileOperationType::Kind;
    const char* endpoint = nullptr;
    bool shared = false;
    switch (operation.kind) {
    case Kind::create:
        endpoint = "files/create_folder_v2";
        break;
    case Kind::copy:
        endpoint = "files/copy_v2", shared = true;
        break;
    case Kind::move:
        endpoint = "files/move_v2", shared = true;
        break;
    case Kind::remove:
        endpoint = "files/delete_v2";
        break;
    default:
        return URLRequest(); // no request for this kind
    }
    json argument;
    if (operation.destination()) {
        argument = {{"from_path", normalizedPath(operation.source())},
                    {"to_path", normalizedPath(*operation.destination())}};
        // Only copy and move accept this argument, so it is not sent with the other kinds.
        if (shared) argument["allow_shared_folder"] = true;
    } else {
        argument = {{"path", normalizedPath(operation.source())}};
    }
    return rpcRequest(endpoint, argument);
}

// Sorts operations into transfers on the content host and calls on the API host. `overwrite`
// reaches uploads only.
URLRequest DropboxFileProvider::request(const FileOperationType& operation, bool overwrite,
                                        const ResourceValues&) {
    using Kind = FileOperationType::Kind;
    switch (operation.kind) {
    case Kind::fetch:
        return downloadRequest(operation.source());
    case Kind::modify:
        return uploadRequest(operation.source(), overwrite);
    case Kind::copy:
        if (isFileURLText(operation.destination())) return downloadRequest(operation.source());
        if (isFileURLText(operation.source()) && operation.destination())
            return uploadRequest(*operation.destination(), overwrite);
        return operationRequest(operation);
    default:
        return operationRequest(operation);
    }
}

// Answers through the queue, so the handler never runs inside this call. The returned progress is
// null, and callers must allow for that.
std::shared_ptr<Progress> DropboxFileProvider::deleteItem(const std::string& path,
                                                          OperationCompletion completionHandler) {
    dispatch_queue()->async([path, completionHandler] {
        auto error = cocoaError(NSFeatureUnsupportedError, path);
        error.userInfo[NSLocalizedDescriptionKey] =
            "Unimplemented operation Delete in ArdoFileProvider/DropboxFileProvider";
        if (completionHandler) completionHandler(error);
    });
    return nullptr;
}
