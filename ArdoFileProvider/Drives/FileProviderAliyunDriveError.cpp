/*
 * Digs the server's words out of an error body, trying JSON fields before raw text, and leaves the
 * wording and the NSError to FileProviderHTTPError.
 */
#include "ArdoFileProvider/Drives/FileProviderAliyunDriveError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "Platform/Foundation/UTF8.h"

FileProviderAliyunDriveError FileProviderAliyunDriveError::make(FileProviderHTTPErrorCode code, std::string path,
                                                                const std::optional<Data>& body) {
    FileProviderAliyunDriveError error{code, std::move(path), std::nullopt};
    if (!body) return error;
    auto answer = AliyunJSON::parse(body);
    // A JSON object ends the search even when it has neither text, so a body like {"a":1} gives no
    // description instead of raw JSON.
    if (answer.is_object()) {
        error.serverDescription = AliyunJSON::text(answer, "message");
        if (!error.serverDescription) error.serverDescription = AliyunJSON::text(answer, "code");
        return error;
    }
    // Plain text, an HTML page or a JSON array gets here.
    std::string text = body->toString();
    if (utf8::valid(text)) error.serverDescription = std::move(text);
    return error;
}

std::string FileProviderAliyunDriveError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProviderAliyunDriveError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
