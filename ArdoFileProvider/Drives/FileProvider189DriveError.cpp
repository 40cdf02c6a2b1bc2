/*
 * Splits the work in two: DriveRequests::serverDescription picks the server's text out of the
 * body, and a FileProviderHTTPError built afresh on each call yields the description or the
 * NSError.
 */
#include "ArdoFileProvider/Drives/FileProvider189DriveError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"

FileProvider189DriveError FileProvider189DriveError::make(FileProviderHTTPErrorCode code, std::string path, const std::optional<Data>& body) {
    return {code, std::move(path), DriveRequests::serverDescription(body)};
}

std::string FileProvider189DriveError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProvider189DriveError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
