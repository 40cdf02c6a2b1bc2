#pragma once
// The Dropbox provider's error record of a refused request. It travels as an NSError
// (FileProviderHTTPError): domain "FileProviderDropboxError", the status as code, the path and
// the server's own text in the user info, "Status 409: Conflict" as description.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

struct FileProviderDropboxError {
    static constexpr const char* domain = "FileProviderDropboxError";

    FileProviderHTTPErrorCode code;
    std::string path;
    std::optional<std::string> serverDescription;

    // The server's text: a JSON object's "user_message", else its "error" object's ".tag";
    // a body that is no JSON as UTF-8 text; none without a body.
    static FileProviderDropboxError make(FileProviderHTTPErrorCode code, std::string path,
                                         const std::optional<Data>& body);

    std::string description() const;
    NSError nsError() const;
};
