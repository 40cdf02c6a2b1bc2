/*
 * Builds the titles, thumbnail address and version labels that need more than one field, falling
 * back to plainer text when data is missing.
 */
#include "Corvane_iOS/PlayLauncher/PlayerListItems.h"

#include "Corvane_iOS/Model/PlayableMediaItem.h"

#include <algorithm>

std::string MediaServerListItem::listItemTitle() const {
    if (item.type != MediaServerItemType::Episode) return item.name;
    // A missing number becomes -1 and gives the plain name; season 0 still counts as a number.
    int64_t season = item.parentIndexNumber.value_or(-1);
    int64_t episode = item.indexNumber.value_or(-1);
    if (season < 0 || episode < 0) return item.name;
    return item.seriesName.value_or("") + " " + PlayableMediaItem::seasonEpisodeText(season, episode) +
           " - " + item.name;
}

std::optional<URL> MediaServerListItem::listItemThumbnail() const {
    // The first address present decides, even if it does not parse.
    for (auto* image : {&item.thumbImage, &item.primaryImage, &item.seriesPrimaryImage})
        if (*image) return URL::string(**image);
    return std::nullopt;
}

std::string CloudDriveVersion::displayName() const {
    std::string text = source.name.value_or("");
    // 1920x1080 and 1080x1920 both give "1080P".
    if (!source.width || !source.height) return text;
    if (!text.empty()) text += " ";
    return text + std::to_string(std::min(*source.width, *source.height)) + "P";
}
