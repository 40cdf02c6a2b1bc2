/*
 * Maps locale identifiers to the search's language codes, names and sorts those codes for display,
 * and holds the current choice. Names come from the current locale, while their order comes from
 * one fixed collator. The choice lives in a single optional guarded by a mutex; both accessors
 * first make sure that the default has been filled in, so reading it never meets an empty value.
 */
#include "KZPlayerCore/Subtitles/SearchLanguage.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>
#include <mutex>

namespace {

bool orderedBefore(const std::string& a, const std::string& b) {
    static const Locale collation("zh-Hans");
    return compare(a, b, 0, &collation) == ComparisonResult::orderedAscending;
}

std::string lowercased(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "zh-ca" (Cantonese) is named as the locale names Hong Kong Chinese.
std::string nameLookupCode(const std::string& code) {
    return code == "zh-ca" ? "zh-hk" : code;
}

std::string nameOf(const Locale& locale, const std::string& code) {
    // A code the locale cannot name is shown as the code itself, so a default language always has
    // a name to display.
    return locale.localizedStringForIdentifier(nameLookupCode(code)).value_or(code);
}

// Must be held around every use of currentStorage(), which hands out a bare reference.
std::mutex currentMutex;
std::optional<SearchLanguage>& currentStorage() {
    static std::optional<SearchLanguage> value;
    return value;
}

void ensureDefault() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Worked out before the lock is taken, so the mutex is held only for the store.
        auto language = SubtitleLanguageHelper::defaultLanguage(Locale::current().identifier());
        std::lock_guard lock(currentMutex);
        if (!currentStorage()) currentStorage() = language;
    });
}

} // namespace

bool operator<(const SearchLanguage& a, const SearchLanguage& b) {
    return orderedBefore(a.localizedName, b.localizedName);
}
bool operator<=(const SearchLanguage& a, const SearchLanguage& b) {
    // Written as "b does not come before a", so languages with equal names satisfy both <= and >=
    // even when their codes differ and == is false.
    return !orderedBefore(b.localizedName, a.localizedName);
}
bool operator>=(const SearchLanguage& a, const SearchLanguage& b) {
    return !orderedBefore(a.localizedName, b.localizedName);
}
bool operator>(const SearchLanguage& a, const SearchLanguage& b) {
    return orderedBefore(b.localizedName, a.localizedName);
}

const std::vector<std::string>& SubtitleLanguageHelper::languageCodes() {
    static const std::vector<std::string> codes = {
        "zh-ca", "az-az", "af",    "be", "my", "ab", "ar",    "hy", "as", "eu", "bn", "br", "bg",
        "ca",    "zh-cn", "fr",    "ka", "de", "gd", "ga",    "gl", "el", "he", "hi", "hr", "hu",
        "ig",    "is",    "ia",    "kk", "lv", "lt", "ml",    "it", "ja", "km", "ko", "ku", "mk",
        "mr",    "nv",    "no",    "oc", "fa", "pl", "pt-pt", "ps", "ru", "sr", "sk", "sl", "ta",
        "sd",    "es",    "sw",    "sv", "tt", "te", "th",    "tk", "tr", "uk", "uz", "vi", "cy",
        "ro",    "pt-br", "zh-tw", "am", "sq", "an", "bs",    "cs", "da", "nl", "en", "eo", "et",
        "fi",    "id",    "kn",    "lb", "ms", "mn", "ne",    "or", "si", "se", "so", "tl", "ur",
    };
    return codes;
}

std::vector<SearchLanguage> SubtitleLanguageHelper::allLanguages() {
    Locale locale = Locale::current();
    std::vector<SearchLanguage> languages;
    for (const auto& code : languageCodes()) {
        auto name = locale.localizedStringForIdentifier(nameLookupCode(code));
        // Unlike nameOf(), an unnamed code is left out of the list instead of being shown raw.
        if (!name) continue;
        languages.emplace_back(code, *name);
    }
    std::stable_sort(languages.begin(), languages.end(),
                     [](const SearchLanguage& a, const SearchLanguage& b) { return a < b; });
    return languages;
}

SearchLanguage SubtitleLanguageHelper::defaultLanguage(const std::string& localeIdentifier) {
    Locale current = Locale::current();
    std::string identifier = lowercased(localeIdentifier);
    // "pt_PT" becomes "pt-pt" and matches the table directly. "en_US" becomes "en-us", which is
    // not in the table, and falls through to the bare "en".
    std::replace(identifier.begin(), identifier.end(), '_', '-');
    const auto& codes = languageCodes();
    auto known = [&](const std::string& code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    if (known(identifier)) return SearchLanguage(identifier, nameOf(current, identifier));

    Locale locale(localeIdentifier);
    std::string bare = lowercased(locale.languageCode().value_or(""));
    if (!bare.empty() && known(bare)) return SearchLanguage(bare, nameOf(current, bare));

    // Reached when neither form is in the table. "zh_HK" gets here because bare "zh" is no table
    // code, and yields "zh-ca". The region decides alone, whatever the language: an unlisted
    // language with region CN also gets "zh-cn".
    std::string region = lowercased(locale.regionCode().value_or(""));
    if (region == "hk") return SearchLanguage("zh-ca", nameOf(current, "zh-ca"));
    if (region == "cn") return SearchLanguage("zh-cn", nameOf(current, "zh-cn"));
    if (region == "tw") return SearchLanguage("zh-tw", nameOf(current, "zh-tw"));
    return SearchLanguage("en", nameOf(current, "en"));
}

SearchLanguage SubtitleLanguageHelper::currenLanguage() {
    ensureDefault();
    // The value is copied while the lock is held, so a later write cannot change what the caller
    // received.
    std::lock_guard lock(currentMutex);
    return *currentStorage();
}

void SubtitleLanguageHelper::setCurrenLanguage(SearchLanguage language) {
    // Uses up the one-time default before the write, so a later first read cannot compute it over
    // the chosen language.
    ensureDefault();
    std::lock_guard lock(currentMutex);
    currentStorage() = std::move(language);
}
