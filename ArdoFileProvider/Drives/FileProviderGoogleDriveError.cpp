/*
 * Keeps the whole error body as the description without parsing it, so a JSON answer reaches the
 * NSError in full.
 */
#include "ArdoFileProvider/Drives/FileProviderGoogleDriveError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "Platform/Foundation/UTF8.h"

FileProviderGoogleDriveError FileProviderGoogleDriveError::make(FileProviderHTTPErrorCode code,
                                                                std::string path,
                                                                const std::optional<Data>& body) {
    FileProviderGoogleDriveError error{code, std::move(path), std::nullopt};
    if (body) {
        std::string text = body->toString();
        // The check comes before the move, since text is spent afterwards; bytes that are not
        // UTF-8 leave the description unset and the status and path still stand.
        if (utf8::valid(text)) error.serverDescription = std::move(text);
    }
    return error;
}

std::string FileProviderGoogleDriveError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProviderGoogleDriveError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
