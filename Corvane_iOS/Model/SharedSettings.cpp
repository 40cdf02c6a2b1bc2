/*
 * Reads and writes the app's shared settings in the user defaults, with the cloud sync switch and
 * the first-upload mark in the iCloud key-value store. Credit times are stored and then announced
 * to an observer. The played-items lists are changed by reading the whole list, editing the copy
 * and writing it back, so the save, update and remove methods hold one mutex across those steps;
 * the plain list getters and setters do not take it.
 */
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"

#include "Corvane_iOS/App/Foundation/LocalLanguage.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex observerMutex;
// Built at first use; the code that reads or replaces the observer must hold observerMutex.
std::function<void(const std::string&)>& creditTimeObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

std::optional<double> storedDouble(const char* key) {
    auto value = UserDefaults::standard()->object(key);
    // A value of another type reads as absent, while a stored 0 stays distinct from no value.
    if (!value || !value->isNumber()) return std::nullopt;
    return value->doubleValue();
}

void notifyCreditTime(const std::string& key) {
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(observerMutex);
        // Copied under the lock and called after it, so an observer may install another one
        // without a deadlock on this non-recursive mutex.
        observer = creditTimeObserver();
    }
    if (observer) observer(key);
}

} // namespace

void SharedSettings::store(const PropertyListValue& value, const std::string& key) {
    auto defaults = UserDefaults::standard();
    defaults->set(value, key);
    defaults->synchronize();
}

std::string SharedSettings::localLanguageCode() {
    return LocalLanguage(storedLocalLanguageType()).requestLanguage();
}

std::optional<Date> SharedSettings::lastCorvaneUpdateDate() {
    return UserDefaults::standard()->date(lastCorvaneUpdateDateKey);
}

void SharedSettings::setLastCorvaneUpdateDate(std::optional<Date> date) {
    auto defaults = UserDefaults::standard();
    // Without a date the key is removed, so the getter gives nothing again.
    if (date)
        defaults->set(*date, lastCorvaneUpdateDateKey);
    else
        defaults->removeObject(lastCorvaneUpdateDateKey);
    defaults->synchronize();
}

bool SharedSettings::isCloudSyncEnabled() {
    // The optional read keeps a stored false apart from a missing value; only the missing one
    // becomes true.
    return NSUbiquitousKeyValueStore::defaultStore()->optionalBool("isCloudSyncEnabled").value_or(true);
}

bool SharedSettings::hasInitRecords() { return NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitRecords"); }

void SharedSettings::setHasInitRecords(bool value) {
    auto store = NSUbiquitousKeyValueStore::defaultStore();
    store->set(value, "hasInitRecords");
    store->synchronize();
}

std::optional<Date> SharedSettings::lastCloudSyncDate() {
    return UserDefaults::standard()->date(lastCloudSyncDateKey);
}

void SharedSettings::setLastCloudSyncDate(std::optional<Date> date) {
    auto defaults = UserDefaults::standard();
    if (date)
        defaults->set(*date, lastCloudSyncDateKey);
    else
        defaults->removeObject(lastCloudSyncDateKey);
    defaults->synchronize();
}

std::optional<double> SharedSettings::customIntroCreditTime() {
    return storedDouble(customIntroCreditTimeKey);
}

void SharedSettings::setCustomIntroCreditTime(double seconds) {
    // Stored before the notice, since the observer gets only the key and has to read the new value
    // back.
    store(PropertyListValue(seconds), customIntroCreditTimeKey);
    notifyCreditTime(customIntroCreditTimeKey);
}

std::optional<double> SharedSettings::customEndCreditTime() {
    return storedDouble(customEndCreditTimeKey);
}

void SharedSettings::setCustomEndCreditTime(double seconds) {
    store(PropertyListValue(seconds), customEndCreditTimeKey);
    notifyCreditTime(customEndCreditTimeKey);
}

void SharedSettings::setCreditTimeObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard lock(observerMutex);
    creditTimeObserver() = std::move(observer);
}

std::vector<CachedPlayedMediaServerItem> SharedSettings::playedMediaServerItems() {
    return jsonDataList<CachedPlayedMediaServerItem>(playedMediaServerItemsKey);
}

// Takes no lock, because the saving methods call it while they hold playedItemsMutex. To edit a
// list that was read earlier, go through those methods, or a change made in between is
// overwritten.
void SharedSettings::setPlayedMediaServerItems(const std::vector<CachedPlayedMediaServerItem>& items) {
    setJSONDataList(playedMediaServerItemsKey, items, "CachedPlayedMediaServerItem");
}

std::vector<CachedPlayedTVItem> SharedSettings::playedTVItems() {
    return jsonDataList<CachedPlayedTVItem>(playedTVItemsKey);
}

void SharedSettings::setPlayedTVItems(const std::vector<CachedPlayedTVItem>& items) {
    setJSONDataList(playedTVItemsKey, items, "CachedPlayedTVItem");
}

namespace {
// With A and B stored, saving B again keeps the order A, B, and saving C gives A, B, C.
template <class T, class Same> void replaceOrAppend(std::vector<T>& list, const T& item, Same same) {
    auto found = std::find_if(list.begin(), list.end(), [&](const T& stored) { return same(stored, item); });
    if (found != list.end())
        *found = item;
    else
        list.push_back(item);
}

std::mutex& playedItemsMutex() {
    static std::mutex mutex;
    return mutex;
}

bool sameServerItem(const CachedPlayedMediaServerItem& a, const CachedPlayedMediaServerItem& b) {
    return a.mediaServerItemKey == b.mediaServerItemKey;
}
} // namespace

void SharedSettings::savePlayedMediaServerItem(const CachedPlayedMediaServerItem& item) {
    // The lock has to cover the read as well as the write: two threads that read the same list
    // would each write it back without the other's record.
    std::lock_guard lock(playedItemsMutex());
    auto list = playedMediaServerItems();
    replaceOrAppend(list, item, sameServerItem);
    setPlayedMediaServerItems(list);
}

void SharedSettings::savePlayedTVItem(const CachedPlayedTVItem& item) {
    std::lock_guard lock(playedItemsMutex());
    auto list = playedTVItems();
    replaceOrAppend(list, item, [](const auto& a, const auto& b) { return a == b; });
    setPlayedTVItems(list);
}

void SharedSettings::updatePlayedMediaServerItem(const CachedPlayedMediaServerItem& fresh,
                                                 const std::function<void(CachedPlayedMediaServerItem&)>& change) {
    std::lock_guard lock(playedItemsMutex());
    auto list = playedMediaServerItems();
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& stored) { return sameServerItem(stored, fresh); });
    auto record = found != list.end() ? *found : fresh;
    // Runs with the mutex held, so change must not call a method that saves, updates or removes
    // played items, which would lock it again. It edits a copy, not the list.
    change(record);
    // The record is looked up again by its key, so change must leave mediaServerItemKey alone; a
    // new key would append a second record or overwrite another one.
    replaceOrAppend(list, record, sameServerItem);
    setPlayedMediaServerItems(list);
}

void SharedSettings::updatePlayedTVItem(const CachedPlayedTVItem& fresh,
                                        const std::function<void(CachedPlayedTVItem&)>& change) {
    std::lock_guard lock(playedItemsMutex());
    auto list = playedTVItems();
    // Identity here is the record's own equality, so change must keep the fields that it compares.
    auto found = std::find(list.begin(), list.end(), fresh);
    auto record = found != list.end() ? *found : fresh;
    change(record);
    replaceOrAppend(list, record, [](const auto& a, const auto& b) { return a == b; });
    setPlayedTVItems(list);
}

namespace {
// The returned test keeps a reference to ids, so the vector must outlive it. An absent id never
// matches, which keeps records that have none.
auto isOneOf(const std::vector<UUID>& ids) {
    return [&ids](const std::optional<UUID>& id) {
        return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
    };
}
} // namespace

void SharedSettings::removePlayedTVItems(const std::vector<UUID>& fileSourceIds) {
    std::lock_guard lock(playedItemsMutex());
    auto seasons = playedTVItems();
    // The leading :: picks the free filter function over the member of the same name.
    auto kept = ::playedTVItems(seasons, fileSourceIds);
    // An equal length means that nothing was dropped, so the write is skipped.
    if (kept.size() != seasons.size()) setPlayedTVItems(kept);
}

void SharedSettings::removePlayedItems(const std::vector<UUID>& mediaServerIds) {
    std::lock_guard lock(playedItemsMutex());
    auto deleted = isOneOf(mediaServerIds);
    auto servers = playedMediaServerItems();
    // Lists that lose nothing are not written again.
    if (std::erase_if(servers,
                      [&](const CachedPlayedMediaServerItem& item) { return deleted(item.mediaServerId); }))
        setPlayedMediaServerItems(servers);
    auto seasons = playedTVItems();
    // erase_if returns the number of records removed, so 0 skips the write.
    if (std::erase_if(seasons, [&](const CachedPlayedTVItem& item) { return deleted(item.mediaServerId); }))
        setPlayedTVItems(seasons);
}
