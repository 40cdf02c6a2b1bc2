#pragma once
// The language online metadata is requested and shown in (not the interface language), stored
// as an integer under "localLanguageType".

#include <array>
#include <cstdint>
#include <optional>
#include <string>

enum class LocalLanguageType {
    autoLanguage, // "auto": follows the device locale
    lt_English,
    lt_ChineseSimplified,
    lt_ChineseTraditional,
    lt_French,
    lt_German,
    lt_Italian,
    lt_Japanese,
    lt_Korean,
    lt_Portuguese,
    lt_Russian,
    lt_Spanish,
    lt_Turkish,
};

inline constexpr std::array<LocalLanguageType, 13> LocalLanguageTypeAllCases{
    LocalLanguageType::autoLanguage,
    LocalLanguageType::lt_English,
    LocalLanguageType::lt_ChineseSimplified,
    LocalLanguageType::lt_ChineseTraditional,
    LocalLanguageType::lt_French,
    LocalLanguageType::lt_German,
    LocalLanguageType::lt_Italian,
    LocalLanguageType::lt_Japanese,
    LocalLanguageType::lt_Korean,
    LocalLanguageType::lt_Portuguese,
    LocalLanguageType::lt_Russian,
    LocalLanguageType::lt_Spanish,
    LocalLanguageType::lt_Turkish};

inline int64_t rawValue(LocalLanguageType type) {
    return static_cast<int64_t>(type);
}
// 0 to 12; anything else has no case.
std::optional<LocalLanguageType> LocalLanguageTypeFromRawValue(int64_t raw);

struct LocalLanguage {
    std::string title;          // English name shown in the language list
    std::string localizedTitle; // the language's own name; empty for auto and English
    std::string languageCode;
    std::string appRegion;

    // For auto, read from the current locale at each call: its language ("en" without one)
    // and its region in lower case ("us" without one).
    explicit LocalLanguage(LocalLanguageType type);

    // languageCode-appRegion, e.g. zh-CN, or en-us under auto.
    std::string requestLanguage() const { return languageCode + "-" + appRegion; }
    // A row of the language list: "title - localizedTitle", or the title alone.
    std::string listTitle() const;
};

inline constexpr const char* kLocalLanguageTypeKey = "localLanguageType";

// The stored choice; a missing or unknown value reads as auto.
LocalLanguageType storedLocalLanguageType();
