/*
 * Makes an error record from a failed drive call's code, path and body, and renders it as text or
 * NSError through the shared HTTP error type.
 */
#include "ArdoFileProvider/Drives/FileProvider115DriveError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/DriveOpenAPIAnswer.h"

// The server's text is extracted once, here; the body itself is not kept.
FileProvider115DriveError FileProvider115DriveError::make(FileProviderHTTPErrorCode code, std::string path,
                                                          const std::optional<Data>& body) {
    return {code, std::move(path), DriveOpenAPI::serverDescription(body)};
}

std::string FileProvider115DriveError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProvider115DriveError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
