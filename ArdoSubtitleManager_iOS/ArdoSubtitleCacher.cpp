/*
 * Keeps lists of subtitle paths by key in a map and writes the whole map to the user defaults
 * after a change. The public operations take the mutex and then work on the map, while load and
 * save take no lock themselves and rely on their caller. Paths are compared through samePath, so
 * two Unicode spellings of one name count as a single entry.
 */
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace {

// Paths compare as Unicode texts: a decomposed "é" names the same file as a composed one.
std::string canonical(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted. On failure the text comes back as
    // it is and the comparison is by bytes.
    auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    auto normalized = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

bool samePath(const std::string& a, const std::string& b) {
    // Equal bytes settle most of the work cheaply; normalizing is left for texts that differ.
    return a == b || canonical(a) == canonical(b);
}

bool listed(const std::vector<std::string>& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& p) { return samePath(p, path); });
}

} // namespace

ArdoSubtitleCacher& ArdoSubtitleCacher::shared() {
    // Created on first use and never destroyed, so it stays usable while other static objects are
    // torn down at exit.
    static ArdoSubtitleCacher* cacher = new ArdoSubtitleCacher();
    return *cacher;
}

ArdoSubtitleCacher::ArdoSubtitleCacher() {
    // No lock is needed here, since no other thread can reach the object before its constructor
    // returns.
    load();
}

void ArdoSubtitleCacher::load() {
    store_.clear();
    auto stored = UserDefaults::standard()->dictionary(storeKey);
    if (!stored) return;
    // Read into a local map first, so that a malformed element halfway through leaves the store
    // empty and not half filled.
    std::map<std::string, std::vector<std::string>> read;
    for (auto& [key, value] : *stored) {
        auto array = value.arrayValue();
        if (!array) return;  // a value of another shape: start empty
        std::vector<std::string> paths;
        for (auto& element : *array) {
            auto path = element.stringValue();
            if (!path) return;
            paths.push_back(*path);
        }
        read[key] = std::move(paths);
    }
    store_ = std::move(read);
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

std::optional<std::vector<std::string>> ArdoSubtitleCacher::cachedSubtitles(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = store_.find(key);
    if (found == store_.end()) return std::nullopt;
    return found->second;
}

void ArdoSubtitleCacher::addSubtitles(const std::vector<std::string>& paths, const std::string& key) {
    std::lock_guard lock(mutex_);
    auto list = store_.count(key) ? store_[key] : std::vector<std::string>{};
    for (auto& path : paths) {
        if (path.rfind("http", 0) == 0) continue;
        // Checked against the growing list, so a path given twice in one call is also added once.
        if (listed(list, path)) continue;
        list.push_back(path);
    }
    store_[key] = std::move(list);
    save();
}

void ArdoSubtitleCacher::moveSubtitles(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    auto found = store_.find(from);
    if (from == to || found == store_.end()) return;
    // Copied before the erase, which destroys the list. Moving [a, b] onto [a] gives [a, b], with
    // the target's order kept.
    auto moved = found->second;
    store_.erase(found);
    auto& list = store_[to];
    for (auto& path : moved)
        if (!listed(list, path)) list.push_back(path);
    save();
}

void ArdoSubtitleCacher::removeSubtitle(const std::string& path, const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = store_.find(key);
    if (found != store_.end()) {
        auto& list = found->second;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const std::string& p) { return samePath(p, path); }),
                   list.end());
    }
    save();
}

void ArdoSubtitleCacher::clearAll() {
    std::lock_guard lock(mutex_);
    store_.clear();
    save();
}
