// Apart from the link files' readers so that the check can be tried on any text alone.
#include "Corvane_iOS/Accounts/SharedUtils+StrmAddress.h"

#include "Corvane_iOS/Model/OpenWithParams.h"

namespace SharedUtils {

bool isPlayableStrmAddress(const std::string& content) {
    const char* space = " \t\r\n\f\v";
    auto first = content.find_first_not_of(space);
    if (first == std::string::npos) return false;
    auto last = content.find_last_not_of(space);
    std::string address = content.substr(first, last - first + 1);
    // One address per file: a text with a line break inside is not one.
    if (address.find_first_of("\r\n") != std::string::npos) return false;
    return OpenWithParams::isPlayableAddress(address);
}

} // namespace SharedUtils
