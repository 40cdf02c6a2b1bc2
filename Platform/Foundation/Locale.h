#pragma once
// A locale by identifier ("en_US", "zh-Hans_CN"), with ICU display names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Locale {
public:
    // en_US_POSIX: fixed formats that must not follow the user's locale.
    Locale();
    explicit Locale(std::string identifier);

    // From LC_ALL, LC_MESSAGES or LANG ("zh_CN.UTF-8" -> "zh_CN"); "C"/"POSIX"
    // or unset give "en_US". setCurrent() overrides it (nullopt restores).
    static Locale current();
    static void setCurrent(std::optional<Locale> locale);
    // Counts setCurrent() calls: a reader that keeps what it built for the current locale
    // builds it again only when this moves (the environment is read once per process start).
    static uint64_t currentGeneration();
    // The region of the user's locale: setCurrent()'s, else the environment's (LC_ALL,
    // LC_MESSAGES, LANG); none for "C", "POSIX", unset or a locale without a region.
    static std::optional<std::string> currentRegionCode();
    // BCP 47 tags in order of preference ("zh-Hans-CN", "en-US"): LANGUAGE's
    // list, then the current locale. Chinese always carries its script.
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

    const std::string& identifier() const { return identifier_; }
    std::optional<std::string> languageCode() const;
    std::optional<std::string> scriptCode() const;
    std::optional<std::string> regionCode() const;

    // Names in this locale's language: Locale("en").localizedString(forLanguageCode: "zh")
    // is "Chinese". nullopt when ICU knows no name for the code.
    std::optional<std::string> localizedString(std::string_view forLanguageCode) const;
    std::optional<std::string> localizedStringForLanguageCode(std::string_view code) const {
        return localizedString(code);
    }
    std::optional<std::string> localizedStringForRegionCode(std::string_view code) const;
    std::optional<std::string> localizedStringForIdentifier(std::string_view identifier) const;

    bool operator==(const Locale& other) const { return identifier_ == other.identifier_; }

private:
    std::string identifier_;
};

#include "Platform/Foundation/StringCompare.h"
