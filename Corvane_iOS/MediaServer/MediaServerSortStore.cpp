/*
 * Keeps one sort per sub-view type in the settings' dictionary: reads resolve the sort in effect,
 * and writes replace one entry of it.
 */
#include "Corvane_iOS/MediaServer/MediaServerSortStore.h"

#include "Corvane_iOS/Model/CXSettings.h"

std::optional<MediaServerDefaultSort> currentSort(MediaServerSubViewType view) {
    return effectiveSort(view, CXSettings::embyDefaultSortDict());
}

void saveSort(MediaServerSubViewType view, const std::string& item, const std::string& order) {
    // Works on a copy, so the other sub-views' entries survive the write-back.
    auto sorts = CXSettings::embyDefaultSortDict();
    sorts[rawValue(view)] = MediaServerDefaultSort{item, order};
    CXSettings::setEmbyDefaultSortDict(sorts);
}

MediaServerSortChoice sortChoice(const std::optional<MediaServerDefaultSort>& sort) {
    if (!sort) return {};
    return {MediaServerSortItemFromRawValue(sort->item), MediaServerSortOrderFromRawValue(sort->order)};
}
