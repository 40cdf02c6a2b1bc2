#pragma once
// What the Aliyun provider's sources share and nobody else needs.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"

#include <string>
#include <vector>

namespace AliyunDriveDetail {

// The path split at every "@".
std::vector<std::string> idParts(const std::string& path);
// The status as an error code; one the table does not name keeps its number.
FileProviderHTTPErrorCode statusCode(int status);

} // namespace AliyunDriveDetail
