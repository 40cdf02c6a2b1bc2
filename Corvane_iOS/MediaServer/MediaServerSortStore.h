#pragma once
// The sort remembered per media-server sub-view type, for every server alike and across
// launches (the settings' "embyDefaultSortDict"). The browser reads and writes it; the home
// reads the Plex playlists' sort for its Playlists row.

#include "ArdoFileProvider/MediaServer/MediaServerDefaultSort.h"
#include "ArdoFileProvider/MediaServer/MediaServerSortItem.h"
#include "ArdoFileProvider/MediaServer/MediaServerSortOrder.h"
#include "ArdoFileProvider/MediaServer/MediaServerSubViewType.h"

#include <optional>
#include <string>

// The stored (server sort key, order) of the sub-view, else its default item in that item's
// default order, else none.
std::optional<MediaServerDefaultSort> currentSort(MediaServerSubViewType view);
// Replaces the sub-view's entry and writes the whole dictionary back.
void saveSort(MediaServerSubViewType view, const std::string& item, const std::string& order);

// A pair as the clients take it; a key or an order text that names nothing gives none.
struct MediaServerSortChoice {
    std::optional<MediaServerSortItem> item;
    std::optional<MediaServerSortOrder> order;
};
MediaServerSortChoice sortChoice(const std::optional<MediaServerDefaultSort>& sort);
