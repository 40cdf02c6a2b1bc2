#pragma once
// What the Baidu provider's sources share and nobody else needs.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>

namespace BaiduDriveDetail {

// The status as an error code; one the table does not name keeps its number.
FileProviderHTTPErrorCode statusCode(int status);
// The text without its "access_token" query items, and without the token itself.
std::string withoutToken(std::string text, const std::string& token);
// The error (and those under it) with every user-info text passed through withoutToken().
NSError scrubbed(NSError error, const std::string& token);
std::optional<NSError> scrubbed(std::optional<NSError> error, const std::string& token);
// Why a page that gave no list failed: the transport's error, the record of a status above
// 299, the drive's error number, else NSURLErrorBadServerResponse.
NSError pageFailure(const std::optional<HTTPURLResponse>& response, const std::optional<NSError>& error,
                    const std::optional<Data>& data, const std::string& path, const std::string& token,
                    const std::optional<URL>& url);

} // namespace BaiduDriveDetail
