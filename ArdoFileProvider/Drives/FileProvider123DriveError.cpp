/*
 * Fills the record with the text DriveOpenAPI::serverDescription finds in the body; description
 * and nsError each build a temporary FileProviderHTTPError from the same four values, so the
 * readable text and the NSError agree.
 */
#include "ArdoFileProvider/Drives/FileProvider123DriveError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/DriveOpenAPIAnswer.h"

FileProvider123DriveError FileProvider123DriveError::make(FileProviderHTTPErrorCode code, std::string path,
                                                          const std::optional<Data>& body) {
    return {code, std::move(path), DriveOpenAPI::serverDescription(body)};
}

std::string FileProvider123DriveError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProvider123DriveError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
