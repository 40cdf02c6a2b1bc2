#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "Platform/Foundation/UTF8.h"

FileProviderWebDavError FileProviderWebDavError::make(int status, std::string path,
                                                      const std::optional<Data>& body, URL url) {
    FileProviderWebDavError error{FileProviderHTTPErrorCode::internalServerError, std::move(path), std::nullopt,
                                  std::move(url), std::nullopt, std::nullopt};
    if (auto code = fileProviderHTTPErrorCode(status))
        error.code = *code;
    else
        error.serverStatus = status;
    if (body && !body->empty()) {
        std::string text = body->toString();
        if (utf8::valid(text)) error.serverDescription = std::move(text);
    }
    return error;
}

FileProviderWebDavError FileProviderWebDavError::unreadable(int status, std::string path,
                                                            const std::optional<Data>& body, URL url) {
    auto error = make(500, std::move(path), body, std::move(url));
    error.serverStatus = status;
    error.reason = "the answer is not a WebDAV multistatus document";
    return error;
}

std::string FileProviderWebDavError::description() const {
    std::string text = FileProviderHTTPError{domain, code, path, serverDescription}.description();
    if (serverStatus) text += " (the server answered " + std::to_string(*serverStatus) + ")";
    if (reason) text += ": " + *reason;
    return text;
}

NSError FileProviderWebDavError::nsError() const {
    NSError error = FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
    error.userInfo[NSLocalizedDescriptionKey] = description();
    error.userInfo[NSURLErrorKey] = url.absoluteString();
    if (serverStatus) error.userInfo[serverStatusKey] = std::to_string(*serverStatus);
    return error;
}
