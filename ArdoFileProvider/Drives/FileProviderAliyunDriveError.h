#pragma once
// The Aliyun provider's error record of a refused request. It travels as an NSError
// (FileProviderHTTPError): domain "FileProviderAliyunDriveError", the status as code, the
// path and the drive's own message in the user info, "Status 404: Not Found" as description.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

struct FileProviderAliyunDriveError {
    static constexpr const char* domain = "FileProviderAliyunDriveError";

    FileProviderHTTPErrorCode code;
    std::string path;
    std::optional<std::string> serverDescription;

    // The server's description from the body: its "message", else its "code" when the body is
    // a JSON object; else the body as UTF-8 text; none without a body.
    static FileProviderAliyunDriveError make(FileProviderHTTPErrorCode code, std::string path,
                                             const std::optional<Data>& body);

    std::string description() const;
    NSError nsError() const;
};
