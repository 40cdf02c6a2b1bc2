/*
 * Offers two ways to fill the record, one that looks for a message inside JSON and one that takes
 * the body as it is; both share utf8Text, and FileProviderHTTPError renders the result.
 */
#include "ArdoFileProvider/Drives/FileProviderOneDriveError.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "Platform/Foundation/UTF8.h"

namespace {

// None means either no body or bytes that are not UTF-8; callers cannot tell the two apart.
std::optional<std::string> utf8Text(const std::optional<Data>& body) {
    if (!body) return std::nullopt;
    std::string text = body->toString();
    if (!utf8::valid(text)) return std::nullopt;
    return text;
}

} // namespace

FileProviderOneDriveError FileProviderOneDriveError::make(FileProviderHTTPErrorCode code, std::string path,
                                                          const std::optional<Data>& body) {
    FileProviderOneDriveError error{code, std::move(path), std::nullopt};
    if (!body) return error;
    auto answer = AliyunJSON::parse(body);
    if (answer.is_object()) {
        // The type check on "error" guards the nested lookup: {"error":{"message":"Gone"}} gives
        // "Gone", but {"error":"Gone"} gives none, and the raw JSON is not used in its place.
        if (auto inner = answer.find("error"); inner != answer.end() && inner->is_object())
            error.serverDescription = AliyunJSON::text(*inner, "message");
        return error;
    }
    error.serverDescription = utf8Text(body);
    return error;
}

// Skips the JSON step, so an object body is kept whole here where make would reduce it to its
// message.
FileProviderOneDriveError FileProviderOneDriveError::withBodyText(FileProviderHTTPErrorCode code,
                                                                  std::string path,
                                                                  const std::optional<Data>& body) {
    return {code, std::move(path), utf8Text(body)};
}

std::string FileProviderOneDriveError::description() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.description();
}

NSError FileProviderOneDriveError::nsError() const {
    return FileProviderHTTPError{domain, code, path, serverDescription}.nsError();
}
