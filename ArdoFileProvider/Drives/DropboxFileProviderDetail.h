#pragma once
// What the Dropbox provider's sources share and nobody else needs.

#include "ArdoFileProvider/Drives/FileProviderDropboxError.h"
#include "Platform/Foundation/HTTPURLResponse.h"

#include <optional>
#include <string>

namespace DropboxDetail {

// A status of 400 or more as the provider's error record; one the code table does not name
// keeps its number, so that it still fails.
inline std::optional<NSError> refusal(const std::optional<HTTPURLResponse>& response, const std::string& path,
                                      const std::optional<Data>& data) {
    if (!response || response->statusCode < 400) return std::nullopt;
    auto code = fileProviderHTTPErrorCode(response->statusCode)
                    .value_or(static_cast<FileProviderHTTPErrorCode>(response->statusCode));
    return FileProviderDropboxError::make(code, path, data).nsError();
}

} // namespace DropboxDetail
