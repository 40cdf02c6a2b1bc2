/*
 * Settles which locale and languages the process uses, and asks ICU for codes and display names. A
 * value set by the program wins; failing that, the POSIX environment variables are read afresh at
 * each call and turned into ICU identifiers or BCP 47 tags. The two overrides share one mutex,
 * held just long enough to copy or replace a value. The const lookups touch none of this state:
 * they parse the stored identifier with ICU each time and give nullopt for a part or name that is
 * absent.
 */
#include "Platform/Foundation/Locale.h"

#include "Platform/Foundation/ICUSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
std::optional<Locale>& currentOverride() {
    static std::optional<Locale> l;
    return l;
}
// Moves with setCurrent() alone; setPreferredLanguages() leaves it as it is.
std::atomic<uint64_t> overrideGeneration{0};
std::optional<std::vector<std::string>>& languagesOverride() {
    static std::optional<std::vector<std::string>> l;
    return l;
}

// "zh_CN.UTF-8@euro" -> "zh_CN"; "C"/"POSIX" -> "".
std::string fromPosix(std::string_view value) {
    std::string id(value.substr(0, value.find_first_of(".@")));
    if (id == "C" || id == "POSIX") return {};
    return id;
}

// The first variable that is set and not empty decides, even when it names no language: LC_ALL=C
// with LANG=de_DE.UTF-8 gives "", not "de_DE".
std::string envLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return fromPosix(v);
    }
    return {};
}

// A BCP 47 tag; Chinese gains its script (zh_TW -> zh-Hant-TW) as the
// platform reports it, since string tables are split by script.
std::string languageTag(std::string_view identifier) {
    icu::Locale loc = icusupport::locale(identifier);
    if (std::string_view(loc.getLanguage()) == "zh" && !*loc.getScript()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale maximized = loc;
        maximized.addLikelySubtags(status);
        if (U_SUCCESS(status)) {
            // Only the script comes from the maximized locale; the region stays the caller's. So
            // zh_TW becomes zh_Hant_TW, while a bare zh becomes zh_Hans with no region added.
            std::string id = std::string("zh_") + maximized.getScript();
            if (*loc.getCountry()) id += std::string("_") + loc.getCountry();
            loc = icu::Locale(id.c_str());
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = loc.toLanguageTag<std::string>(status);
    if (U_FAILURE(status) || tag.empty() || tag == "und") return {};
    return tag;
}

std::optional<std::string> nonEmpty(const icu::UnicodeString& s, std::string_view code) {
    std::string out = icusupport::toUTF8(s);
    // ICU echoes the code back when it has no name for it.
    if (out.empty() || out == code) return std::nullopt;
    return out;
}

} // namespace

Locale::Locale() : identifier_("en_US_POSIX") {}
Locale::Locale(std::string identifier) : identifier_(std::move(identifier)) {}

Locale Locale::current() {
    {
        std::lock_guard lock(overrideMutex());
        if (currentOverride()) return *currentOverride();
    }
    std::string id = envLocale();
    return Locale(id.empty() ? "en_US" : id);
}

std::optional<std::string> Locale::currentRegionCode() {
    {
        std::lock_guard lock(overrideMutex());
        // An override without a region answers nullopt here; the environment is not asked in its
        // place.
        if (currentOverride()) return currentOverride()->regionCode();
    }
    std::string id = envLocale();
    if (id.empty()) return std::nullopt;
    return Locale(id).regionCode();
}

void Locale::setCurrent(std::optional<Locale> locale) {
    std::lock_guard lock(overrideMutex());
    currentOverride() = std::move(locale);
    // Counted after the new value is stored, so a reader that sees the new number also gets the
    // new locale. A reader should take the number before calling current(): a change in between
    // then costs it one more rebuild, not a stale result.
    overrideGeneration.fetch_add(1, std::memory_order_release);
}

uint64_t Locale::currentGeneration() {
    return overrideGeneration.load(std::memory_order_acquire);
}

std::vector<std::string> Locale::preferredLanguages() {
    {
        std::lock_guard lock(overrideMutex());
        // Handed back exactly as set, even when empty: no tag conversion, no removal of
        // duplicates.
        if (languagesOverride()) return *languagesOverride();
    }
    std::vector<std::string> out;
    auto add = [&](std::string_view id) {
        std::string tag = languageTag(id);
        // A repeated tag keeps its first, more preferred place.
        if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
    };
    const char* list = std::getenv("LANGUAGE");
    // LANGUAGE only counts when a real locale is set, as gettext does.
    if (list && *list && !envLocale().empty()) {
        std::string_view rest(list);
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            // With "de:en_GB" the first pass adds "de" and the second, finding no colon, takes the
            // whole rest and adds "en-GB".
            add(fromPosix(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // current() takes the same non-recursive mutex, so the lock above must already be released
    // here.
    add(current().identifier());
    if (out.empty()) out.push_back("en-US");
    return out;
}

void Locale::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
    std::lock_guard lock(overrideMutex());
    languagesOverride() = std::move(languages);
}

std::optional<std::string> Locale::languageCode() const {
    icu::Locale loc = icusupport::locale(identifier_);
    if (!*loc.getLanguage()) return std::nullopt;
    return std::string(loc.getLanguage());
}

std::optional<std::string> Locale::scriptCode() const {
    icu::Locale loc = icusupport::locale(identifier_);
    if (!*loc.getScript()) return std::nullopt;
    return std::string(loc.getScript());
}

std::optional<std::string> Locale::regionCode() const {
    icu::Locale loc = icusupport::locale(identifier_);
    if (!*loc.getCountry()) return std::nullopt;
    return std::string(loc.getCountry());
}

std::optional<std::string> Locale::localizedString(std::string_view forLanguageCode) const {
    if (forLanguageCode.empty()) return std::nullopt;
    icu::Locale subject = icusupport::locale(forLanguageCode);
    icu::UnicodeString name;
    subject.getDisplayLanguage(icusupport::locale(identifier_), name);
    // Compared with the code as ICU parsed it, since that is the form ICU echoes, not the caller's
    // spelling.
    return nonEmpty(name, subject.getLanguage());
}

std::optional<std::string> Locale::localizedStringForRegionCode(std::string_view code) const {
    if (code.empty()) return std::nullopt;
    // The "und_" puts the code in the region's place; "TW" alone would be parsed as a language.
    std::string id = "und_" + std::string(code);
    icu::Locale subject(id.c_str());
    icu::UnicodeString name;
    subject.getDisplayCountry(icusupport::locale(identifier_), name);
    return nonEmpty(name, subject.getCountry());
}

std::optional<std::string> Locale::localizedStringForIdentifier(std::string_view identifier) const {
    if (identifier.empty()) return std::nullopt;
    icu::Locale subject = icusupport::locale(identifier);
    icu::UnicodeString name;
    subject.getDisplayName(icusupport::locale(identifier_), name);
    return nonEmpty(name, subject.getName());
}
