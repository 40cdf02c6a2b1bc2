/*
 * Picks the sort of a sub-view, works out the sort that follows a menu choice and builds the
 * menu's entries. Sorts are held as raw strings, so enum values are turned into raw values before
 * they are compared or returned. No state is kept here: the caller has to store what chooseSort
 * returns.
 */
#include "ArdoFileProvider/MediaServer/MediaServerDefaultSort.h"

#include "ArdoFileProvider/MediaServer/MediaServerSortOrder.h"

std::optional<MediaServerDefaultSort> effectiveSort(MediaServerSubViewType view,
                                                    const MediaServerDefaultSortDict& remembered) {
    // Returned as stored: if its item is not among the view's sort items, sortMenu marks no entry.
    if (auto it = remembered.find(rawValue(view)); it != remembered.end()) return it->second;
    auto item = defaultSortItem(view);
    if (!item) return std::nullopt;
    auto order = isDescendingByDefault(*item) ? MediaServerSortOrder::Descending : MediaServerSortOrder::Ascending;
    return MediaServerDefaultSort{rawValue(*item), rawValue(order)};
}

MediaServerDefaultSort chooseSort(MediaServerSortItem chosen, const std::optional<MediaServerDefaultSort>& current) {
    const auto raw = rawValue(chosen);
    const auto descending = rawValue(MediaServerSortOrder::Descending);
    // Any stored order other than "Descending" counts as ascending, so choosing the same item
    // again gives "Descending".
    if (current && current->item == raw)
        return {raw, current->order == descending ? rawValue(MediaServerSortOrder::Ascending) : descending};
    return {raw, isDescendingByDefault(chosen) ? descending : rawValue(MediaServerSortOrder::Ascending)};
}

std::vector<MediaServerSortMenuEntry> sortMenu(MediaServerSubViewType view,
                                               const std::optional<MediaServerDefaultSort>& current) {
    std::vector<MediaServerSortMenuEntry> entries;
    for (auto item : sortItems(view)) {
        MediaServerSortMenuEntry entry{item, titleKey(item)};
        if (current && current->item == rawValue(item)) {
            entry.chosen = true;
            entry.suffix = current->order == rawValue(MediaServerSortOrder::Descending) ? " ↓" : " ↑";
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
