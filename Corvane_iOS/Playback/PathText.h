// Small text helpers the player's track and adjustment code share.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace PathText {

inline std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

inline std::string uppercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The lower-cased extension of a path's last component; empty when it has none.
inline std::string extensionOf(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lowercased(path.substr(dot + 1));
}

}  // namespace PathText
