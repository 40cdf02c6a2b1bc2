/*
 * Holds no parsing of its own: the body goes through DriveRequests::serverDescription once, in
 * make, and description and nsError later reuse that stored text when they build their
 * FileProviderHTTPError.
 */
#include "ArdoFileProvider/Drives/FileProviderPremiumizeDriveError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"

FileProviderPremiumizeDriveError FileProviderPremiumizeDriveError::make(FileProviderHTTPErrorCode code, std::string path, const std::optional<Data>& body) {
    return {code, std::move(path), DriveRequests::serverDescription(body)};
}

std::string FileProviderPremiumizeDriveError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProviderPremiumizeDriveError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
