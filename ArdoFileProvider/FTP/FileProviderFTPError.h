#pragma once
// The FTP provider's error made from a server's reply: the reply code (-1 when the last line
// has none), the path the failed command named (empty for the login), and the reply's text
// after its code. It travels as an NSError of domain "FileProviderFTPError" whose code is the
// reply code and whose description is the server's text.

#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

struct FileProviderFTPError {
    static constexpr const char* domain = "FileProviderFTPError";
    static constexpr const char* pathKey = "FileProviderFTPErrorPath";

    int code = -1;
    std::string path;
    std::optional<std::string> serverDescription;

    // From the last line of `reply`.
    FileProviderFTPError(const std::string& reply, std::string path);

    NSError nsError() const;
    static std::optional<FileProviderFTPError> from(const NSError& error);

private:
    FileProviderFTPError() = default;
};
