#pragma once
// The 123 drive provider's error record of a refused request. It travels as an NSError
// (FileProviderHTTPError): domain "FileProvider123DriveError", the status as code, the path and
// the server's words in the user info, "Status 401: Unauthorized" as description. A refusal
// inside a 200 answer carries status 200 and the API's "message".

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

struct FileProvider123DriveError {
    static constexpr const char* domain = "FileProvider123DriveError";

    FileProviderHTTPErrorCode code;
    std::string path;
    std::optional<std::string> serverDescription;

    // The description read from the body: its "message", else a text "code", else the body as
    // UTF-8 when it is no JSON object.
    static FileProvider123DriveError make(FileProviderHTTPErrorCode code, std::string path,
                                          const std::optional<Data>& body);

    std::string description() const;
    NSError nsError() const;
};
