#pragma once
// The Premiumize provider's error record of a refused request. It travels as an NSError
// (FileProviderHTTPError): domain "FileProviderPremiumizeDriveError", the status as code, the path and the server's
// text in the user info, "Status 401: Unauthorized" as description.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

struct FileProviderPremiumizeDriveError {
    static constexpr const char* domain = "FileProviderPremiumizeDriveError";

    FileProviderHTTPErrorCode code;
    std::string path;
    std::optional<std::string> serverDescription;

    // The server text of an error body (DriveRequests::serverDescription).
    static FileProviderPremiumizeDriveError make(FileProviderHTTPErrorCode code, std::string path, const std::optional<Data>& body);

    std::string description() const;
    NSError nsError() const;
};
