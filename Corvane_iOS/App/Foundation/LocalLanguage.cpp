/*
 * Turns a stored integer into a language choice, and a choice into the titles and codes for the
 * list and for metadata requests. A stored number passes a range check before it becomes an enum
 * value, so the lookup by raw value stays inside the table. The automatic choice skips the table
 * and reads the locale.
 */
#include "Corvane_iOS/App/Foundation/LocalLanguage.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/Foundation/Locale.h"

#include <algorithm>
#include <cctype>

std::optional<LocalLanguageType> LocalLanguageTypeFromRawValue(int64_t raw) {
    // The bound is the size of LocalLanguageTypeAllCases: with 13 cases, 12 is accepted while 13
    // and -1 give nullopt.
    if (raw < 0 || raw >= static_cast<int64_t>(LocalLanguageTypeAllCases.size())) return std::nullopt;
    return static_cast<LocalLanguageType>(raw);
}

namespace {

// One row per enum case, in enum order: a new language needs its case, its entry in
// LocalLanguageTypeAllCases and a row at the same position.
struct Row {
    const char* title;
    const char* localizedTitle;
    const char* languageCode;
    const char* appRegion;
};

// Indexed by raw value; row 0 (auto) is filled from the locale.
constexpr Row kRows[] = {
    {"", "", "", ""},
    {"English", "", "en", "US"},
    {"Chinese(Simplified)", "简体中文", "zh", "CN"},
    {"Chinese(Traditional)", "繁體中文", "zh", "HK"},
    {"French", "Français", "fr", "FR"},
    {"German", "Deutsch", "de", "DE"},
    {"Italian", "Italiano", "it", "IT"},
    {"Japanese", "日本語", "ja", "JP"},
    {"Korean", "한국어", "ko", "KR"},
    {"Portuguese", "Português", "pt", "PT"},
    {"Russian", "Русский", "ru", "RU"},
    {"Spanish", "Español", "es", "ES"},
    {"Turkish", "Türkçe", "tr", "TR"},
};

} // namespace

LocalLanguage::LocalLanguage(LocalLanguageType type) {
    if (type == LocalLanguageType::autoLanguage) {
        Locale locale = Locale::current();
        title = localized("Preferences.Language.Auto");
        languageCode = locale.languageCode().value_or("en");
        // value_or covers a missing code, this test one that is present but empty.
        if (languageCode.empty()) languageCode = "en";
        appRegion = locale.regionCode().value_or("us");
        if (appRegion.empty()) appRegion = "us";
        std::transform(appRegion.begin(), appRegion.end(), appRegion.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return;
    }
    const Row& row = kRows[rawValue(type)];
    title = row.title;
    localizedTitle = row.localizedTitle;
    languageCode = row.languageCode;
    appRegion = row.appRegion;
}

std::string LocalLanguage::listTitle() const {
    return localizedTitle.empty() ? title : title + " - " + localizedTitle;
}

LocalLanguageType storedLocalLanguageType() {
    return LocalLanguageTypeFromRawValue(CXDefaults::integer(kLocalLanguageTypeKey, 0))
        .value_or(LocalLanguageType::autoLanguage);
}
