#pragma once
// The ZIP archive of the app's logs that the about page shares: files go in under their names,
// a folder under its name with everything below it. Deflate at zlib's default level, no
// password. An archive already at the destination is replaced. Any thread.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <string>
#include <vector>

Status packZipArchive(const std::vector<URL>& items, const std::string& destination);
