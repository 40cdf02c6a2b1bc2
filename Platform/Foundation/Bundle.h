#pragma once
// The application bundle: identity, version and resources.
// Resources live in $LUMORA_RESOURCES, else the source tree's Resources/.
// Texts: Resources/Strings/<language>.json (the default table) or
// Resources/Strings/<table>/<language>.json. Lookup tries the preferred
// language, then English, then the given value, then the key itself.
// Thread-safe; tables are loaded on first use and cached.

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StringTable.h"
#include "Platform/Foundation/URL.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Bundle {
public:
    static Bundle& main();

    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    const std::string& shortVersionString() const { return shortVersion_; }  // "1.0.0"
    const std::string& bundleVersion() const { return bundleVersion_; }      // build number
    std::string displayName() const { return "Lumora"; }
    const std::string& resourcePath() const { return resourcePath_; }

    // "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion", and what the build
    // wrote of itself under "<identifier>.build.branch", ".commit", ".configuration" and ".date"
    // (ISO 8601); a build key is absent when the build did not know it (no git).
    // Also "CFBundleName", "CFBundleDisplayName" and "NSHumanReadableCopyright".
    const PropertyListValue::Dictionary& infoDictionary() const { return infoDictionary_; }
    // A value of the info dictionary by key, the current language's text (the "InfoPlist" string
    // table) first; nothing when neither has the key.
    std::optional<PropertyListValue> objectForInfoDictionaryKey(std::string_view key) const;

    // A file under the resource root, e.g. ("sfic", "lua", "Scripts"); nullopt if absent.
    std::optional<std::string> path(std::string_view forResource, std::string_view ofType,
                                    std::string_view inDirectory = {}) const;
    std::optional<URL> url(std::string_view forResource, std::string_view withExtension,
                           std::string_view subdirectory = {}) const;

    // Languages that have a default table, e.g. {"en", "zh-Hans"}.
    std::vector<std::string> localizations() const;
    // The language texts come from: the first preferred language with a table, else "en".
    std::string preferredLocalization() const;

    std::string localizedString(std::string_view key, std::string_view value = {},
                                std::string_view table = {}) const;

    // Drops cached tables and re-reads the resource root (tests that change
    // LUMORA_RESOURCES or the preferred languages).
    void reload();

private:
    Bundle();
    const StringTable& table(const std::string& table, const std::string& language) const;

    std::string bundleIdentifier_;
    std::string shortVersion_;
    std::string bundleVersion_;
    std::string resourcePath_;
    PropertyListValue::Dictionary infoDictionary_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::unique_ptr<StringTable>> tables_;
    mutable std::optional<std::string> language_;
};

inline std::string NSLocalizedString(std::string_view key, std::string_view /*comment*/ = {}) {
    return Bundle::main().localizedString(key);
}
