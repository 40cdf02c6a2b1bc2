#pragma once
// The sort remembered for one sub-view, and the rules that pick and change it. The stored map
// goes from the sub-view's raw value to its sort; the settings store keeps it.

#include "ArdoFileProvider/MediaServer/MediaServerSubViewType.h"

#include <map>

struct MediaServerDefaultSort {
    std::string item;  // a sort item's raw value (the server sort key)
    std::string order; // "Ascending" or "Descending"
    bool operator==(const MediaServerDefaultSort&) const = default;
};

inline auto jsonFields(const MediaServerDefaultSort*) {
    using R = MediaServerDefaultSort;
    return std::tuple{JSONCoding::field("item", &R::item), JSONCoding::field("order", &R::order)};
}
JSON_CODABLE_RECORD(MediaServerDefaultSort)

using MediaServerDefaultSortDict = std::map<std::string, MediaServerDefaultSort>;

// The stored sort of the sub-view, else its default item in its starting direction, else none.
std::optional<MediaServerDefaultSort> effectiveSort(MediaServerSubViewType view,
                                                    const MediaServerDefaultSortDict& remembered);
// Choosing the current item flips the direction; another item starts in its own direction.
MediaServerDefaultSort chooseSort(MediaServerSortItem chosen, const std::optional<MediaServerDefaultSort>& current);

// One entry of the sort menu: the item's title key, whether it is the current sort, and the
// arrow (" ↓" descending, " ↑" otherwise) appended to a chosen entry's title.
struct MediaServerSortMenuEntry {
    MediaServerSortItem item;
    std::string titleKey;
    bool chosen = false;
    std::string suffix;
};
inline constexpr const char* MediaServerSortMenuTitleKey = "MediaServerSort.SortBy";
// Empty for a sub-view that offers no sort, so the browser shows no sort button.
std::vector<MediaServerSortMenuEntry> sortMenu(MediaServerSubViewType view,
                                               const std::optional<MediaServerDefaultSort>& current);
