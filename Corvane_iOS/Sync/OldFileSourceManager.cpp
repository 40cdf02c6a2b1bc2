/*
 * Turns two legacy JSON files into sorted lists in memory. Each list call reads its file through
 * LegacyJSONList::read and passes an absent result straight on, so a caller can tell an empty list
 * from a file that gave none. Providers have one fixed order, while sources go through sortByKey
 * with the key that the sort type picks. The list calls share no state, so they can come in any
 * order.
 */
#include "Corvane_iOS/Sync/OldFileSourceManager.h"

#include "Corvane_iOS/Database/LegacyJSONList.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>
#include <utility>

namespace {

// Stable sort on a key computed once per record; descending reverses the comparison only, so
// equal keys keep the file's order both ways.
template <class Key, class KeyOf>
void sortByKey(std::vector<FileSource>& sources, bool isDescending, KeyOf keyOf) {
    std::vector<std::pair<Key, FileSource>> keyed;
    keyed.reserve(sources.size());
    for (auto& source : sources) {
        // The key is taken in its own statement because the next one moves the source away, and a
        // key read afterwards would come from an emptied record.
        Key key = keyOf(source);
        keyed.emplace_back(std::move(key), std::move(source));
    }
    // With keys 1, 2, 1 for A, B, C, ascending gives A, C, B and descending gives B, A, C.
    // Negating the ascending test instead would call equal keys unordered and break the sort's
    // contract.
    std::stable_sort(keyed.begin(), keyed.end(), [isDescending](const auto& a, const auto& b) {
        return isDescending ? b.first < a.first : a.first < b.first;
    });
    sources.clear();
    for (auto& [key, source] : keyed)
        sources.push_back(std::move(source));
}

} // namespace

OldFileSourceManager& OldFileSourceManager::shared() {
    // Never destroyed: the first upload, which reads it, may still run at exit.
    static auto& manager = *new OldFileSourceManager;
    return manager;
}

URL OldFileSourceManager::providersFileURL() {
    return SyncEngine::legacyFileURL("FileSourceProvider.json");
}

URL OldFileSourceManager::sourcesFileURL() {
    return SyncEngine::legacyFileURL("FileSource.json");
}

std::optional<std::vector<FileSourceProvider>> OldFileSourceManager::listAllFileSourceProviders() const {
    auto providers = LegacyJSONList::read<FileSourceProvider>(
        providersFileURL(), "FileSourceProvider file not exists",
        "listAllFileSourceProviders Failed to decode file source provider with Json: ");
    if (!providers) return std::nullopt;
    // One instant stands in for each absent date, so undated accounts tie with one another.
    // Reading the clock inside the comparison could change its answer in the middle of the sort.
    const Date now = Date::now();
    std::stable_sort(providers->begin(), providers->end(), [&](const auto& a, const auto& b) {
        return a.createDate.value_or(now) < b.createDate.value_or(now);
    });
    return providers;
}

std::optional<std::vector<FileSource>> OldFileSourceManager::listAllFileSources(FileSourceSortType sortType,
                                                                                bool isDescending) const {
    auto sources = LegacyJSONList::read<FileSource>(sourcesFileURL(), "FileSource file not exists",
                                        "listAllFileSources Failed to decode file source with Json: ");
    if (!sources) return std::nullopt;
    const Date now = Date::now();
    switch (sortType) {
    case FileSourceSortType::dateAdded:
        sortByKey<Date>(*sources, isDescending,
                        [&](const FileSource& s) { return s.createDate.value_or(now); });
        break;
    case FileSourceSortType::dataModified:
        sortByKey<Date>(*sources, isDescending,
                        [&](const FileSource& s) { return s.updateDate.value_or(now); });
        break;
    case FileSourceSortType::name:
        // UTF-8 bytes of the composed forms compare as their code points: case counts, no locale.
        sortByKey<std::string>(*sources, isDescending, [](const FileSource& s) {
            return precomposedStringWithCanonicalMapping(s.name);
        });
        break;
    case FileSourceSortType::providerType:
        // Orders by the text of the raw value, not by the order in which the enum declares its
        // cases.
        sortByKey<std::string>(*sources, isDescending,
                               [](const FileSource& s) { return rawValue(s.providerType); });
        break;
    case FileSourceSortType::state:
        // False compares below true, so ascending puts disabled folders first.
        sortByKey<bool>(*sources, isDescending, [](const FileSource& s) { return s.isEnable; });
        break;
    }
    return sources;
}
