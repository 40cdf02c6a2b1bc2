/*
 * Resolves the application's identity values, resource files and localized texts from one resource
 * root. Text lookups settle on a language once, load JSON string tables on first use and keep both
 * under a mutex until a reload drops them. Info dictionary reads go through the same text lookup
 * first, so a translated value wins over the built-in one. File lookups bypass the cache and check
 * the disk on each call.
 */
#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/Locale.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#ifndef LUMORA_RESOURCE_DIR
// A relative path like this one resolves against the process's working directory.
#define LUMORA_RESOURCE_DIR "Resources"
#endif
#ifndef LUMORA_VERSION
#define LUMORA_VERSION "1.0.0"
#endif
#ifndef LUMORA_BUILD_NUMBER
#define LUMORA_BUILD_NUMBER "1"
#endif

// These must point to real strings, since the constructor dereferences them unchecked; an empty
// string means the value is unknown.
extern const char* const lumoraBuildBranch;
extern const char* const lumoraBuildCommit;
extern const char* const lumoraBuildConfiguration;
extern const char* const lumoraBuildDate;

namespace {

std::string resourceRoot() {
    // A variable that is set but empty counts as unset.
    const char* env = std::getenv("LUMORA_RESOURCES");
    return env && *env ? env : LUMORA_RESOURCE_DIR;
}

std::string tablePath(const std::string& root, const std::string& table, const std::string& language) {
    if (table.empty()) return root + "/Strings/" + language + ".json";
    return root + "/Strings/" + table + "/" + language + ".json";
}

// "zh-Hans-CN" -> {"zh-Hans-CN", "zh-Hans", "zh"}.
std::vector<std::string> fallbacks(const std::string& tag) {
    std::vector<std::string> out{tag};
    std::string t = tag;
    for (size_t dash; (dash = t.rfind('-')) != std::string::npos;) {
        t.erase(dash);
        out.push_back(t);
    }
    return out;
}

} // namespace

Bundle& Bundle::main() {
    // Never destroyed: work still running on a queue at exit may read its texts.
    static Bundle& bundle = *new Bundle;
    return bundle;
}

Bundle::Bundle()
    : bundleIdentifier_("com.lumora.app"), shortVersion_(LUMORA_VERSION), bundleVersion_(LUMORA_BUILD_NUMBER),
      resourcePath_(resourceRoot()) {
    infoDictionary_ = {
        {"CFBundleIdentifier", bundleIdentifier_},
        {"CFBundleShortVersionString", shortVersion_},
        {"CFBundleVersion", bundleVersion_},
        {"CFBundleName", displayName()},
        {"CFBundleDisplayName", displayName()},
        {"NSHumanReadableCopyright", std::string("Copyright \u00A9 The Lumora developers")},
    };
    const std::string build = bundleIdentifier_ + ".build.";
    // Keys come out as "com.lumora.app.build.branch" and so on.
    for (auto [key, value] : {std::pair{"branch", lumoraBuildBranch}, std::pair{"commit", lumoraBuildCommit},
                              std::pair{"configuration", lumoraBuildConfiguration}, std::pair{"date", lumoraBuildDate}})
        if (*value) infoDictionary_[build + key] = std::string(value);
}

std::optional<PropertyListValue> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    // The table gives the key back when it has no text for it.
    std::string text = localizedString(key, {}, "InfoPlist");
    // Text equal to the key counts as missing, so a translation that repeats its key falls through
    // to the dictionary.
    if (text != key) return PropertyListValue(text);
    auto found = infoDictionary_.find(std::string(key));
    if (found == infoDictionary_.end()) return std::nullopt;
    return found->second;
}

// Clearing the language makes the next lookup choose again. The info dictionary stays as the
// constructor built it.
void Bundle::reload() {
    std::lock_guard lock(mutex_);
    tables_.clear();
    language_.reset();
    resourcePath_ = resourceRoot();
}

std::optional<std::string> Bundle::path(std::string_view forResource, std::string_view ofType,
                                        std::string_view inDirectory) const {
    std::string p = resourcePath_;
    if (!inDirectory.empty()) p += "/" + std::string(inDirectory);
    p += "/" + std::string(forResource);
    // "lua" and ".lua" give the same path.
    if (!ofType.empty()) p += (ofType.front() == '.' ? "" : ".") + std::string(ofType);
    std::error_code ec;
    // With the error code overload, a failed check reads as absent instead of throwing.
    if (!std::filesystem::exists(p, ec)) return std::nullopt;
    return p;
}

std::optional<URL> Bundle::url(std::string_view forResource, std::string_view withExtension,
                               std::string_view subdirectory) const {
    auto p = path(forResource, withExtension, subdirectory);
    if (!p) return std::nullopt;
    return URL::fileURLWithPath(*p);
}

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> out;
    std::error_code ec;
    // A missing Strings folder gives an empty loop, hence an empty list. Named tables sit in
    // subfolders, which the extension test passes over.
    for (auto& entry : std::filesystem::directory_iterator(resourcePath_ + "/Strings", ec)) {
        if (entry.path().extension() == ".json") out.push_back(entry.path().stem().string());
    }
    // Directory order is unspecified; sorting makes the result stable.
    std::sort(out.begin(), out.end());
    return out;
}

// Exhausts one tag's fallbacks before trying the next. With en and zh-Hans available and fr-CA,
// zh-Hans-CN preferred, fr-CA and fr miss, then zh-Hans matches. Takes no lock, because
// localizedString calls it while holding the mutex.
std::string Bundle::preferredLocalization() const {
    auto available = localizations();
    for (const std::string& tag : Locale::preferredLanguages()) {
        for (const std::string& candidate : fallbacks(tag)) {
            if (std::find(available.begin(), available.end(), candidate) != available.end()) return candidate;
        }
    }
    return "en";
}

const StringTable& Bundle::table(const std::string& table, const std::string& language) const {
    std::lock_guard lock(mutex_);
    // The default table has an empty name, so its English key is "/en".
    std::string key = table + "/" + language;
    auto it = tables_.find(key);
    if (it != tables_.end()) return *it->second;
    auto loaded = StringTable::load(tablePath(resourcePath_, table, language));
    // A malformed table reads as empty: texts fall back to English or the key.
    auto entry = std::make_unique<StringTable>(loaded ? std::move(*loaded) : StringTable());
    // Adding further tables leaves this reference valid; reload ends it.
    return *tables_.emplace(key, std::move(entry)).first->second;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view tableName) const {
    std::string name(tableName);
    if (name == "Localizable") name.clear();
    std::string language;
    {
        std::lock_guard lock(mutex_);
        if (!language_) language_ = preferredLocalization();
        language = *language_;
    }
    std::string k(key);
    if (auto text = table(name, language).lookup(k)) return *text;
    if (language != "en") {
        if (auto text = table(name, "en").lookup(k)) return *text;
    }
    if (!value.empty()) return std::string(value);
    return k;
}
