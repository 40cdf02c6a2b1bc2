#pragma once
// The WebDAV provider's error record. It travels as an NSError (FileProviderHTTPError): domain
// "FileProviderWebDavError", the status as code, the path and the server's answer in the user
// info, the address under NSURLErrorKey, and "Status 404: Not Found" as its description.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>

struct FileProviderWebDavError {
    static constexpr const char* domain = "FileProviderWebDavError";
    // The status the server really sent, when it has no case of its own.
    static constexpr const char* serverStatusKey = "FileProviderWebDavErrorServerStatus";

    FileProviderHTTPErrorCode code;
    std::string path;
    std::optional<std::string> serverDescription;
    URL url;
    std::optional<int> serverStatus;
    // Why an answer with a good status still failed.
    std::optional<std::string> reason;

    // A status without a case reads as 500 (Internal Server Error), its real number kept in
    // the description and under serverStatusKey.
    static FileProviderWebDavError make(int status, std::string path, const std::optional<Data>& body, URL url);
    // An answer whose body is no multistatus document: 500, with the status it came with.
    static FileProviderWebDavError unreadable(int status, std::string path, const std::optional<Data>& body, URL url);

    std::string description() const;
    NSError nsError() const;
};
