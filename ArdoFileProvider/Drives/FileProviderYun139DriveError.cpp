/*
 * Reads the body once, when make calls DriveRequests::serverDescription; after that the record
 * needs no Data, and description and nsError work from its stored code, path and text through
 * FileProviderHTTPError.
 */
#include "ArdoFileProvider/Drives/FileProviderYun139DriveError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"

FileProviderYun139DriveError FileProviderYun139DriveError::make(FileProviderHTTPErrorCode code, std::string path, const std::optional<Data>& body) {
    return {code, std::move(path), DriveRequests::serverDescription(body)};
}

std::string FileProviderYun139DriveError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProviderYun139DriveError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
