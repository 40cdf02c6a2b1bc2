/*
 * Keeps lists of subtitle paths by key in memory with a copy in the user defaults, and turns
 * language records into property-list dictionaries and back. The store is filled when the shared
 * cacher is first built and again on reload; lookups are answered from memory, while changes go to
 * memory first and are then saved. load and save take no lock of their own, so after construction
 * the caller must already hold the mutex. That mutex is not recursive, so one locking operation
 * must not call another.
 */
#include "ArdoSubtitleManager_iOS/SubtitleStoreStandIns.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>

namespace {

// A missing key and a value of another type give the same result, none, so decode needs only one
// test per field.
std::optional<std::string> text(const PropertyListValue& dictionary, const char* key) {
    auto entry = dictionary.find(key);
    if (!entry || !entry->stringValue()) return std::nullopt;
    return *entry->stringValue();
}

} // namespace

PropertyListValue ArdoSubtitleLanguage::encoded() const {
    return PropertyListValue::Dictionary{
        {"id", id}, {"localizedName", localizedName}, {"iso639Language", iso639Language}};
}

std::optional<ArdoSubtitleLanguage> ArdoSubtitleLanguage::decode(const PropertyListValue& value) {
    auto id = text(value, "id");
    auto name = text(value, "localizedName");
    auto iso = text(value, "iso639Language");
    if (!id || !name || !iso) return std::nullopt;
    return ArdoSubtitleLanguage{*id, *name, *iso};
}

const std::vector<ArdoSubtitleLanguage>& ArdoSubtitleLanguage::allLanguages() {
    // Built once on the first call, so the returned reference and the order of the entries stay
    // the same for the life of the process.
    static const std::vector<ArdoSubtitleLanguage> languages{
        {"chi", "Chinese (simplified)", "zh-hans"},
        {"zht", "Chinese (traditional)", "zh-hant"},
        {"eng", "English", "en"},
        {"jpn", "Japanese", "ja"},
        {"kor", "Korean", "ko"},
        {"fre", "French", "fr"},
        {"ger", "German", "de"},
        {"spa", "Spanish", "es"},
        {"ita", "Italian", "it"},
        {"por", "Portuguese", "pt"},
        {"rus", "Russian", "ru"},
        {"ara", "Arabic", "ar"},
        {"tha", "Thai", "th"},
        {"vie", "Vietnamese", "vi"},
    };
    return languages;
}

const ArdoSubtitleLanguage& subtitleLanguageIdChi() {
    static const ArdoSubtitleLanguage language{"chi", "Chinese (simplified)", "zh-hans"};
    return language;
}

const ArdoSubtitleLanguage& subtitleLanguageIdZht() {
    static const ArdoSubtitleLanguage language{"zht", "Chinese (traditional)", "zh-hant"};
    return language;
}

ArdoSubtitleCacher& ArdoSubtitleCacher::shared() {
    // Allocated once and not deleted, so the cacher can still be used while other static objects
    // are destroyed at exit.
    static ArdoSubtitleCacher* cacher = new ArdoSubtitleCacher();
    return *cacher;
}

ArdoSubtitleCacher::ArdoSubtitleCacher() {
    load();
}

void ArdoSubtitleCacher::load() {
    // Cleared before the defaults are read, so a reload also drops keys that are no longer stored
    // there.
    store_.clear();
    auto stored = UserDefaults::standard()->dictionary(storeKey);
    if (!stored) return;
    for (auto& [key, value] : *stored) {
        auto array = value.arrayValue();
        // A value that is not an array loses its whole key; inside an array only the elements that
        // are not texts are dropped.
        if (!array) continue;
        std::vector<std::string> paths;
        for (auto& element : *array)
            if (auto path = element.stringValue()) paths.push_back(*path);
        store_[key] = std::move(paths);
    }
}

void ArdoSubtitleCacher::save() const {
    PropertyListValue::Dictionary dictionary;
    for (auto& [key, paths] : store_)
        dictionary[key] = PropertyListValue(paths);
    auto defaults = UserDefaults::standard();
    defaults->set(dictionary, storeKey);
    defaults->synchronize();
}

void ArdoSubtitleCacher::reload() {
    std::lock_guard lock(mutex_);
    load();
}

std::optional<std::vector<std::string>> ArdoSubtitleCacher::subtitlePaths(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = store_.find(key);
    if (found == store_.end()) return std::nullopt;
    return found->second;
}

void ArdoSubtitleCacher::addSubtitles(const std::vector<std::string>& paths, const std::string& key) {
    std::lock_guard lock(mutex_);
    // Works on a copy, so an unknown key given only web addresses returns below without leaving an
    // empty entry behind. With "a.srt" listed, adding "a.srt" and "b.srt" gives "a.srt", "b.srt".
    auto list = store_.count(key) ? store_[key] : std::vector<std::string>{};
    for (auto& path : paths) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (path.rfind("http", 0) == 0) continue;
        if (std::find(list.begin(), list.end(), path) != list.end()) continue;
        list.push_back(path);
    }
    if (list.empty()) return;
    store_[key] = std::move(list);
    save();
}

void ArdoSubtitleCacher::moveSubtitles(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    auto found = store_.find(from);
    // Equal keys must stop here: the merge would add nothing and the erase below would then delete
    // the list.
    if (from == to || found == store_.end()) return;
    // This may insert a new key, but inserting into a std::map leaves `found` valid.
    auto& list = store_[to];
    for (auto& path : found->second)
        if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    store_.erase(from);
    save();
}

void ArdoSubtitleCacher::removeSubtitle(const std::string& path, const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = store_.find(key);
    if (found != store_.end()) {
        auto& list = found->second;
        // The key stays even when its last path goes, so subtitlePaths then gives an empty list
        // and not none.
        list.erase(std::remove(list.begin(), list.end(), path), list.end());
    }
    save();
}
