/*
 * Gives typed access to settings kept under string keys in CXDefaults. Sort and display choices
 * are stored as raw integers, switches as booleans, and languages and the remembered server sorts
 * as property-list bytes. Getters turn missing or unreadable values into a default, so callers
 * need no error handling. A getter and its setter must use the same key, and changing a key or a
 * raw value loses or alters what users have already saved.
 */
#include "Corvane_iOS/Model/CXSettings.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleFinder.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/PropertyList.h"

#include <algorithm>
#include <iostream>

namespace {

void storeFlag(bool value, const char* key) {
    CXDefaults::set(value, key);
}

// Meant for ASCII codes such as regions. The unsigned char parameter keeps tolower defined for
// bytes above 127.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Two fallbacks are kept apart: with nothing stored the device's locale decides, while a stored
// value that is not data, does not parse or does not decode gives subtitleLanguageIdChi().
ArdoSubtitleLanguage storedLanguage(const char* key) {
    auto stored = CXDefaults::object(key);
    if (!stored) return CXSettings::languageFromLocale();
    auto data = stored->dataValue();
    if (!data) return subtitleLanguageIdChi();
    auto plist = PropertyListSerialization::propertyList(*data);
    if (!plist) return subtitleLanguageIdChi();
    return ArdoSubtitleLanguage::decode(*plist).value_or(subtitleLanguageIdChi());
}

// Writes the encoded language as property-list bytes, the form that storedLanguage() unpacks in
// reverse.
void storeLanguage(const ArdoSubtitleLanguage& language, const char* key) {
    CXDefaults::set(std::optional<PropertyListValue>(PropertyListSerialization::data(language.encoded())), key);
}

} // namespace

// Undoes the setter's steps in reverse: bytes, property list, JSON, dictionary. A failure at any
// of them gives an empty dictionary.
MediaServerDefaultSortDict CXSettings::embyDefaultSortDict() {
    auto stored = CXDefaults::object("embyDefaultSortDict");
    if (!stored || !stored->dataValue()) return {};
    auto plist = PropertyListSerialization::propertyList(*stored->dataValue());
    if (!plist) return {};
    auto json = plist->toJSON();
    if (!json) return {};
    auto sorts = JSONCoding::decode<MediaServerDefaultSortDict>(*json);
    return sorts ? *sorts : MediaServerDefaultSortDict{};
}

// Goes through JSON to reach a property-list form. When either conversion fails it prints the
// error and returns before storing, so the earlier value stays.
void CXSettings::setEmbyDefaultSortDict(const MediaServerDefaultSortDict& sorts) {
    auto json = JSONCoding::encode(sorts);
    if (!json) {
        std::cout << "err : " << json.error().localizedDescription() << std::endl;
        return;
    }
    auto plist = PropertyListValue::fromJSON(*json);
    if (!plist) {
        std::cout << "err : the remembered sorts have no property-list form" << std::endl;
        return;
    }
    CXDefaults::set(std::optional<PropertyListValue>(PropertyListSerialization::data(*plist)), "embyDefaultSortDict");
}

int64_t CXSettings::integer(const std::string& key, int64_t defaultValue) {
    return CXDefaults::integer(key, defaultValue);
}

void CXSettings::setInteger(int64_t value, const std::string& key) {
    CXDefaults::set(value, key);
}

// A number that matches no sort type falls back to dateAdded, as does a missing one.
MediaSortType CXSettings::mediaSortType() {
    return settingsEnumFromRawValue<MediaSortType>(integer("mediaSortType", 0))
        .value_or(MediaSortType::dateAdded);
}
void CXSettings::setMediaSortType(MediaSortType type) {
    setInteger(rawValue(type), "mediaSortType");
}

// Only a stored 0 means ascending. A missing value reads as 1, and an unknown one such as 7 also
// gives descending.
MediaSortOrderType CXSettings::mediaSortOrderType() {
    return integer("mediaSortOrderType", 1) == 0 ? MediaSortOrderType::ascending
                                                 : MediaSortOrderType::descending;
}
void CXSettings::setMediaSortOrderType(MediaSortOrderType order) {
    setInteger(rawValue(order), "mediaSortOrderType");
}

EpisodeSortType CXSettings::episodeSortType() {
    return settingsEnumFromRawValue<EpisodeSortType>(integer("episodeSortType", 0))
        .value_or(EpisodeSortType::resourceName);
}
void CXSettings::setEpisodeSortType(EpisodeSortType type) {
    setInteger(rawValue(type), "episodeSortType");
}

// The opposite default to the media order: only a stored 1 means descending, so a missing or
// unknown value gives ascending.
EpisodeSortOrderType CXSettings::episodeSortOrderType() {
    return integer("episodeSortOrderType", 0) == 1 ? EpisodeSortOrderType::descending
                                                   : EpisodeSortOrderType::ascending;
}
void CXSettings::setEpisodeSortOrderType(EpisodeSortOrderType order) {
    setInteger(rawValue(order), "episodeSortOrderType");
}

// The default of -1 keeps a missing choice from being taken for a stored one. In that case
// "listDisplayType" decides, with 1 for the list and anything else for the grid. The setter writes
// only "mediaListDisplayType", which is looked at first.
ListDisplayType CXSettings::mediaListDisplayType() {
    if (auto type = settingsEnumFromRawValue<ListDisplayType>(integer("mediaListDisplayType", -1)))
        return *type;
    return integer("listDisplayType", 0) == 1 ? ListDisplayType::list : ListDisplayType::grid;
}
void CXSettings::setMediaListDisplayType(ListDisplayType type) {
    setInteger(rawValue(type), "mediaListDisplayType");
}

FileSourceSortType CXSettings::fileSourceSortType() {
    return settingsEnumFromRawValue<FileSourceSortType>(integer("fileSourceSortType", 0))
        .value_or(FileSourceSortType::dateAdded);
}
void CXSettings::setFileSourceSortType(FileSourceSortType type) {
    setInteger(rawValue(type), "fileSourceSortType");
}

FileSourceSortOrderType CXSettings::fileSourceSortOrderType() {
    return integer("fileSourceSortOrderType", 0) == 1 ? FileSourceSortOrderType::descending
                                                      : FileSourceSortOrderType::ascending;
}
void CXSettings::setFileSourceSortOrderType(FileSourceSortOrderType order) {
    setInteger(rawValue(order), "fileSourceSortOrderType");
}

bool CXSettings::useLocalScrapperNfoFirst() {
    return CXDefaults::boolForKey("useLocalScrapperNfoFirst", false);
}
void CXSettings::setUseLocalScrapperNfoFirst(bool on) {
    storeFlag(on, "useLocalScrapperNfoFirst");
}
// The stored key differs from the method's name and has to stay as it is in both the getter and
// the setter. Reporting is on until it is switched off.
bool CXSettings::reportManualMatches() {
    return CXDefaults::boolForKey("enableHashScrapeReport", true);
}
void CXSettings::setReportManualMatches(bool on) {
    storeFlag(on, "enableHashScrapeReport");
}
bool CXSettings::useLocalScrapperImagesFirst() {
    return CXDefaults::boolForKey("useLocalScrapperImagesFirst", true);
}
void CXSettings::setUseLocalScrapperImagesFirst(bool on) {
    storeFlag(on, "useLocalScrapperImagesFirst");
}

// The region is checked before the language, so a device set to English in "HK" still gets
// subtitleLanguageIdZht(). Elsewhere the language code decides: "fr" in "FR" takes the first
// loaded language whose iso639Language is "fr". English is the last resort.
ArdoSubtitleLanguage CXSettings::languageFromLocale() {
    std::string region = lowercased(Locale::currentRegionCode().value_or("us"));
    if (region == "cn") return subtitleLanguageIdChi();
    if (region == "hk" || region == "tw") return subtitleLanguageIdZht();
    std::string code = Locale::current().languageCode().value_or("en");
    auto all = ArdoSubtitleFinder::loadLanguages();
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const ArdoSubtitleLanguage& l) { return l.iso639Language == code; });
    if (found != all.end()) return *found;
    // Reached only when the loaded list has no entry with this exact code.
    if (lowercased(code) == "zh") return subtitleLanguageIdChi();
    return {"eng", "English", "en"};
}

// Reading does not store the fallback, so the answer follows the device's locale until a language
// is set.
ArdoSubtitleLanguage CXSettings::defaultAudioTrackLanguage() {
    return storedLanguage("defaultAudioTrackLanguage");
}
void CXSettings::setDefaultAudioTrackLanguage(const ArdoSubtitleLanguage& language) {
    storeLanguage(language, "defaultAudioTrackLanguage");
}
ArdoSubtitleLanguage CXSettings::autoloadInternalLanguage() {
    return storedLanguage("autoloadInternalLanguage");
}
void CXSettings::setAutoloadInternalLanguage(const ArdoSubtitleLanguage& language) {
    storeLanguage(language, "autoloadInternalLanguage");
}
// Has its own key, so setting the audio or internal subtitle language leaves this one unchanged.
ArdoSubtitleLanguage CXSettings::searchLanguageFirstly() {
    return storedLanguage("searchLanguageFirstly");
}
void CXSettings::setSearchLanguageFirstly(const ArdoSubtitleLanguage& language) {
    storeLanguage(language, "searchLanguageFirstly");
}
