/*
 * Packs an HTTP failure into an NSError and unpacks it again, with the user info map carrying the
 * path and, if present, the server's message.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"

std::string FileProviderHTTPError::description() const {
    return "Status " + std::to_string(rawValue(code)) + ": " + ::description(code);
}

NSError FileProviderHTTPError::nsError() const {
    std::map<std::string, std::string> info{{NSLocalizedDescriptionKey, description()}, {pathKey, path}};
    if (serverDescription) info[serverDescriptionKey] = *serverDescription;
    return NSError(recordName, rawValue(code), std::move(info));
}

std::optional<FileProviderHTTPError> FileProviderHTTPError::from(const NSError& error) {
    auto pathIt = error.userInfo.find(pathKey);
    // The path key marks an error made by nsError(): a plain 404 without it yields none.
    if (pathIt == error.userInfo.end()) return std::nullopt;
    auto code = fileProviderHTTPErrorCode(int(error.code));
    if (!code) return std::nullopt;
    FileProviderHTTPError record{error.domain, *code, pathIt->second, std::nullopt};
    auto serverIt = error.userInfo.find(serverDescriptionKey);
    if (serverIt != error.userInfo.end()) record.serverDescription = serverIt->second;
    return record;
}
