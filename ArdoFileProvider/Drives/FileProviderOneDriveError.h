#pragma once
// The OneDrive provider's error record of a refused request. It travels as an NSError
// (FileProviderHTTPError): domain "FileProviderOneDriveError", the status as code, the path and
// the server's message in the user info, "Status 404: Not Found" as description.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

struct FileProviderOneDriveError {
    static constexpr const char* domain = "FileProviderOneDriveError";

    FileProviderHTTPErrorCode code;
    std::string path;
    std::optional<std::string> serverDescription;

    // The server's text: a JSON object's "error"."message"; none for another JSON object; a body
    // that is no JSON object as UTF-8 text; none without a body.
    static FileProviderOneDriveError make(FileProviderHTTPErrorCode code, std::string path,
                                          const std::optional<Data>& body);
    // The body as UTF-8 text, whatever it holds (the reachability probe's form).
    static FileProviderOneDriveError withBodyText(FileProviderHTTPErrorCode code, std::string path,
                                                  const std::optional<Data>& body);

    std::string description() const;
    NSError nsError() const;
};
