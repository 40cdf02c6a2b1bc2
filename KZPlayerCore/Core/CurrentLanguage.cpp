/*
 * Takes a code from the current locale and has that same locale name it; nothing is cached, so
 * each call asks afresh.
 */
#include "KZPlayerCore/Core/CurrentLanguage.h"

#include "Platform/Foundation/Locale.h"

std::optional<std::string> currentLanguage() {
    Locale locale = Locale::current();
    auto code = locale.languageCode();
    if (!code) return std::nullopt;
    return locale.localizedString(*code);
}

std::optional<std::string> currentLanguageRegion() {
    Locale locale = Locale::current();
    auto code = locale.regionCode();
    if (!code) return std::nullopt;
    return locale.localizedStringForRegionCode(*code);
}
