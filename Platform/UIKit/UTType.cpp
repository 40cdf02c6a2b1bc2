/*
 * Makes a content type from a bare file extension: "MKV" under plain data becomes
 * "public.data.ext.mkv" with the extension "mkv", so case makes no difference.
 */
#include "Platform/UIKit/UTType.h"

#include <algorithm>
#include <cctype>

std::optional<UTType> UTType::fromFilenameExtension(const std::string& extension, const UTType& conformingTo) {
    if (extension.empty() || extension.find_first_of("/.\\ ") != std::string::npos) return std::nullopt;
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return UTType{conformingTo.identifier + ".ext." + lower, lower};
}
