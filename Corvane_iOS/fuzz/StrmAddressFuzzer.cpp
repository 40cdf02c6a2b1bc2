// A link file's text, as a share or a drive hands it over, before a player opens it: only one
// network address passes, never a local file or a second line.
#include "Corvane_iOS/Accounts/SharedUtils+StrmAddress.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!SharedUtils::isPlayableStrmAddress(text)) return 0;
    auto first = text.find_first_not_of(" \t\r\n\f\v");
    auto last = text.find_last_not_of(" \t\r\n\f\v");
    std::string address = text.substr(first, last - first + 1);
    if (address.find_first_of("\r\n") != std::string::npos) std::abort();
    std::string lower = address;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.starts_with("file:")) std::abort();
    return 0;
}
