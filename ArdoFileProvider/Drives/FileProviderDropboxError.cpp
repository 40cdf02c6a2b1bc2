/*
 * Reads the most readable text a Dropbox error body offers into the record, which
 * FileProviderHTTPError then turns into a description or an NSError.
 */
#include "ArdoFileProvider/Drives/FileProviderDropboxError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "Platform/Foundation/UTF8.h"

FileProviderDropboxError FileProviderDropboxError::make(FileProviderHTTPErrorCode code, std::string path,
                                                        const std::optional<Data>& body) {
    FileProviderDropboxError error{code, std::move(path), std::nullopt};
    if (!body) return error;
    auto answer = AliyunJSON::parse(body);
    if (answer.is_object()) {
        error.serverDescription = AliyunJSON::text(answer, "user_message");
        // The tag is the fallback: {"error":{".tag":"path"}} gives "path", while an "error" that
        // is a plain string gives none.
        if (!error.serverDescription)
            if (auto inner = answer.find("error"); inner != answer.end() && inner->is_object())
                error.serverDescription = AliyunJSON::text(*inner, ".tag");
        return error;
    }
    // A discarded value is nlohmann's mark for input that did not parse, so valid JSON of another
    // kind, such as [1], leaves the description unset.
    if (answer.is_discarded()) {
        std::string text = body->toString();
        if (utf8::valid(text)) error.serverDescription = std::move(text);
    }
    return error;
}

std::string FileProviderDropboxError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProviderDropboxError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
