#pragma once
// Settings shared across the app, kept in the standard user defaults. Every write is
// followed by a synchronize. Thread-safe (user defaults are).

#include "Corvane_iOS/Model/CachedPlayedItems.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

class SharedSettings {
public:
    SharedSettings() = delete;

    static constexpr const char* lastCorvaneUpdateDateKey = "lastCorvaneUpdateDate";
    static constexpr const char* lastCloudSyncDateKey = "lastCloudSyncDate";
    static constexpr const char* customIntroCreditTimeKey = "customIntroCreditTime";
    static constexpr const char* customEndCreditTimeKey = "customEndCreditTime";
    static constexpr const char* playedMediaServerItemsKey = "PlayedMediaServerItems";
    static constexpr const char* playedTVItemsKey = "PlayedTVItems";

    // The metadata language of requests, "languageCode-appRegion" of the "localLanguageType"
    // choice (auto: the device language and its region in lower case). Read anew each time.
    static std::string localLanguageCode();

    // When the last library update finished; none when never, or when the value is no date.
    static std::optional<Date> lastCorvaneUpdateDate();
    static void setLastCorvaneUpdateDate(std::optional<Date> date);
    // When the last zone fetch of the cloud sync completed; none removes the key.
    static std::optional<Date> lastCloudSyncDate();
    static void setLastCloudSyncDate(std::optional<Date> date);
    // The user's cloud sync switch, in the account's key-value store: an absent key means on.
    static bool isCloudSyncEnabled();
    // Whether the former scheme's first upload happened ("hasInitRecords", key-value store).
    static bool hasInitRecords();
    static void setHasInitRecords(bool value);

    // The user's intro and end-credit times, in seconds. After storing, the running player
    // is told through the observer (the playback subsystem installs it).
    static std::optional<double> customIntroCreditTime();
    static void setCustomIntroCreditTime(double seconds);
    static std::optional<double> customEndCreditTime();
    static void setCustomEndCreditTime(double seconds);
    static void setCreditTimeObserver(std::function<void(const std::string& key)> observer);

    // A list stored as an array of data values, each the JSON of one record. Reading leaves
    // out elements that do not decode, and gives an empty list when nothing is stored or the
    // value is not an array of data; writing
    // leaves out (and prints) records that cannot be encoded. The played-items lists
    // ("PlayedMediaServerItems", "PlayedTVItems") are kept this way by the playback subsystem.
    template <class T> static std::vector<T> jsonDataList(const std::string& key);

    template <class T>
    static void setJSONDataList(const std::string& key, const std::vector<T>& items,
                                const std::string& recordName);

    // The remembered track choices ("PlayedMediaServerItems", "PlayedTVItems"), in stored order.
    static std::vector<CachedPlayedMediaServerItem> playedMediaServerItems();
    static void setPlayedMediaServerItems(const std::vector<CachedPlayedMediaServerItem>& items);
    static std::vector<CachedPlayedTVItem> playedTVItems();
    static void setPlayedTVItems(const std::vector<CachedPlayedTVItem>& items);
    // Saving one record: the first stored record of the same identity (the key text; the season
    // identity) is replaced where it stands, else the record is appended.
    static void savePlayedMediaServerItem(const CachedPlayedMediaServerItem& item);
    static void savePlayedTVItem(const CachedPlayedTVItem& item);
    // One choice as one step: the stored record of the same identity (or `fresh` when there is
    // none) is changed by `change` and saved, under the lock every save above also takes, so
    // choices made at once on several threads (both players, the main and the engine queue)
    // never lose each other's updates.
    static void updatePlayedMediaServerItem(const CachedPlayedMediaServerItem& fresh,
                                            const std::function<void(CachedPlayedMediaServerItem&)>& change);
    static void updatePlayedTVItem(const CachedPlayedTVItem& fresh,
                                   const std::function<void(CachedPlayedTVItem&)>& change);
    // Drops the records of deleted media servers from both lists.
    static void removePlayedItems(const std::vector<UUID>& mediaServerIds);
    // Drops the season records of deleted file sources.
    static void removePlayedTVItems(const std::vector<UUID>& fileSourceIds);

private:
    static void store(const PropertyListValue& value, const std::string& key);
};

template <class T> std::vector<T> SharedSettings::jsonDataList(const std::string& key) {
    std::vector<T> items;
    auto array = UserDefaults::standard()->array(key);
    if (!array) return items;
    // Only an array of data values is such a list; anything else reads as empty.
    for (const auto& element : *array)
        if (!element.isData()) return items;
    for (const auto& element : *array) {
        auto item = ModelJSON::decode<T>(element.dataValue()->toString());
        if (item) items.push_back(std::move(*item));
    }
    return items;
}

template <class T>
void SharedSettings::setJSONDataList(const std::string& key, const std::vector<T>& items,
                                     const std::string& recordName) {
    PropertyListValue::Array array;
    for (const auto& item : items) {
        auto text = ModelJSON::encode(item);
        if (!text) {
            std::cout << recordName << " JSONEncoder encode error : " << text.error().localizedDescription()
                      << std::endl;
            continue;
        }
        array.emplace_back(Data(*text));
    }
    store(PropertyListValue(std::move(array)), key);
}
