#include "Corvane_iOS/Model/CXSettings.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Model/ModelSupport.h"

namespace {

void storeFlag(bool value, const char* key) {
    CXDefaults::set(value, key);
}

} // namespace

int64_t CXSettings::integer(const std::string& key, int64_t defaultValue) {
    return CXDefaults::integer(key, defaultValue);
}

void CXSettings::setInteger(int64_t value, const std::string& key) {
    CXDefaults::set(value, key);
}

MediaSortType CXSettings::mediaSortType() {
    return settingsEnumFromRawValue<MediaSortType>(integer("mediaSortType", 0))
        .value_or(MediaSortType::dateAdded);
}
void CXSettings::setMediaSortType(MediaSortType type) {
    setInteger(rawValue(type), "mediaSortType");
}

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

EpisodeSortOrderType CXSettings::episodeSortOrderType() {
    return integer("episodeSortOrderType", 0) == 1 ? EpisodeSortOrderType::descending
                                                   : EpisodeSortOrderType::ascending;
}
void CXSettings::setEpisodeSortOrderType(EpisodeSortOrderType order) {
    setInteger(rawValue(order), "episodeSortOrderType");
}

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
bool CXSettings::useLocalScrapperImagesFirst() {
    return CXDefaults::boolForKey("useLocalScrapperImagesFirst", true);
}
void CXSettings::setUseLocalScrapperImagesFirst(bool on) {
    storeFlag(on, "useLocalScrapperImagesFirst");
}
