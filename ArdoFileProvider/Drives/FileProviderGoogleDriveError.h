#pragma once
// The Google Drive provider's error record of a refused request. It travels as an NSError
// (FileProviderHTTPError): domain "FileProviderGoogleDriveError", the status as code, the path
// and the server's body in the user info, "Status 401: Unauthorized" as description.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

struct FileProviderGoogleDriveError {
    static constexpr const char* domain = "FileProviderGoogleDriveError";

    FileProviderHTTPErrorCode code;
    std::string path;
    std::optional<std::string> serverDescription;

    // The body as UTF-8 text; none without a body or for one that is not UTF-8.
    static FileProviderGoogleDriveError make(FileProviderHTTPErrorCode code, std::string path,
                                             const std::optional<Data>& body);

    std::string description() const;
    NSError nsError() const;
};
