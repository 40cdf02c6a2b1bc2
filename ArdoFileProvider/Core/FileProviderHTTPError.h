#pragma once
// The error record of a web provider: the HTTP status, the path the failed
// request addressed and the server's own message. Completion handlers carry
// NSError, so the record travels as one: domain = the provider's record name
// ("FileProviderWebDavError", ...), code = the status number, the path and
// the server's message in the user info, and "Status 404: Not Found" as the
// localized description.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

struct FileProviderHTTPError {
    static constexpr const char* pathKey = "FileProviderHTTPErrorPath";
    static constexpr const char* serverDescriptionKey = "FileProviderHTTPErrorServerDescription";

    std::string recordName; // the adopting record, e.g. "FileProviderWebDavError"
    FileProviderHTTPErrorCode code;
    std::string path;
    std::optional<std::string> serverDescription;

    // "Status ", the number, ": ", the code's text.
    std::string description() const;
    NSError nsError() const;
    // The record back from an error made by nsError(); none for other errors.
    static std::optional<FileProviderHTTPError> from(const NSError& error);
};
