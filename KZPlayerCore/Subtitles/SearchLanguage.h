#pragma once
// The languages the online subtitle search offers, with OpenSubtitles' language codes and
// their names in the user's language, and the language picked for this run.

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A language offered to the online search. Equality and hashing use the code alone; order
// follows the names as a Chinese (Simplified) collator orders them, so the list reads the same
// for every user.
struct SearchLanguage {
    SearchLanguage() = default;
    SearchLanguage(std::string languageCode, std::string localizedName)
        : languageCode(std::move(languageCode)), localizedName(std::move(localizedName)) {}

    std::string languageCode;
    std::string localizedName;

    const std::string& description() const { return localizedName; }
    bool operator==(const SearchLanguage& other) const { return languageCode == other.languageCode; }
};

bool operator<(const SearchLanguage& a, const SearchLanguage& b);
bool operator<=(const SearchLanguage& a, const SearchLanguage& b);
bool operator>=(const SearchLanguage& a, const SearchLanguage& b);
bool operator>(const SearchLanguage& a, const SearchLanguage& b);

template <> struct std::hash<SearchLanguage> {
    size_t operator()(const SearchLanguage& language) const {
        return std::hash<std::string>()(language.languageCode);
    }
};

struct SubtitleLanguageHelper {
    using SearchLanguage = ::SearchLanguage;

    // Every language of the table the current locale can name, sorted by name (stable). Built
    // on every call, so it follows the current locale.
    static std::vector<SearchLanguage> allLanguages();
    // The language picked for searching. The first access, read or write, computes the
    // default from the current locale; a write replaces it for the rest of the run. Main
    // thread (the default itself is computed once, thread-safely).
    static SearchLanguage currenLanguage();
    static void setCurrenLanguage(SearchLanguage language);

    // The default for a locale identifier ("pt_PT", "zh-Hans_CN"): the table code equal to
    // the identifier with "-" for "_", else its bare language, else Chinese by the region (HK,
    // CN, TW), else English.
    static SearchLanguage defaultLanguage(const std::string& localeIdentifier);

    // The 91 codes in table order.
    static const std::vector<std::string>& languageCodes();
};
