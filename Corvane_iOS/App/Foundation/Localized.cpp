/*
 * Looks the key up in the main bundle, ignoring the comment.
 */
#include "Corvane_iOS/App/Foundation/Localized.h"

#include "Platform/Foundation/Bundle.h"

std::string localized(std::string_view key, std::string_view /*comment*/) {
    return Bundle::main().localizedString(key, "");
}
