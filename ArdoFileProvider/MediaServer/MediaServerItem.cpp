#include "ArdoFileProvider/MediaServer/MediaServerItem.h"

#include "ArdoFileProvider/MediaServer/MediaServerRecordCoding.h"
#include "Platform/Foundation/UUID.h"

namespace {
auto fields() {
    return std::tuple{MEDIA_SERVER_FIELD(MediaServerItem, id),
                      MEDIA_SERVER_FIELD(MediaServerItem, name),
                      MEDIA_SERVER_FIELD(MediaServerItem, plexGuid),
                      MEDIA_SERVER_FIELD(MediaServerItem, plexParentGuid),
                      MEDIA_SERVER_FIELD(MediaServerItem, playlistItemID),
                      MEDIA_SERVER_FIELD(MediaServerItem, key),
                      MEDIA_SERVER_FIELD(MediaServerItem, parentKey),
                      MEDIA_SERVER_FIELD(MediaServerItem, originalTitle),
                      MEDIA_SERVER_FIELD(MediaServerItem, serverId),
                      MEDIA_SERVER_FIELD(MediaServerItem, prefix),
                      MEDIA_SERVER_FIELD(MediaServerItem, productionYear),
                      MEDIA_SERVER_FIELD(MediaServerItem, isFolder),
                      MEDIA_SERVER_FIELD(MediaServerItem, canDelete),
                      MEDIA_SERVER_FIELD(MediaServerItem, sectionTitle),
                      MEDIA_SERVER_FIELD(MediaServerItem, sectionKey),
                      MEDIA_SERVER_FIELD(MediaServerItem, container),
                      MEDIA_SERVER_FIELD(MediaServerItem, duration),
                      MEDIA_SERVER_FIELD(MediaServerItem, size),
                      MEDIA_SERVER_FIELD(MediaServerItem, bitRate),
                      MEDIA_SERVER_FIELD(MediaServerItem, type),
                      MEDIA_SERVER_FIELD(MediaServerItem, mediaType),
                      MEDIA_SERVER_FIELD(MediaServerItem, collectionType),
                      MEDIA_SERVER_FIELD(MediaServerItem, parentId),
                      MEDIA_SERVER_FIELD(MediaServerItem, creationDate),
                      MEDIA_SERVER_FIELD(MediaServerItem, modifiedDate),
                      MEDIA_SERVER_FIELD(MediaServerItem, endDate),
                      MEDIA_SERVER_FIELD(MediaServerItem, premiereDate),
                      MEDIA_SERVER_FIELD(MediaServerItem, path),
                      MEDIA_SERVER_FIELD(MediaServerItem, fileName),
                      MEDIA_SERVER_FIELD(MediaServerItem, primaryImage),
                      MEDIA_SERVER_FIELD(MediaServerItem, backdropImages),
                      MEDIA_SERVER_FIELD(MediaServerItem, thumbImage),
                      MEDIA_SERVER_FIELD(MediaServerItem, logoImage),
                      MEDIA_SERVER_FIELD(MediaServerItem, isPlayed),
                      MEDIA_SERVER_FIELD(MediaServerItem, playCount),
                      MEDIA_SERVER_FIELD(MediaServerItem, unplayedItemCount),
                      MEDIA_SERVER_FIELD(MediaServerItem, lastPlayedDate),
                      MEDIA_SERVER_FIELD(MediaServerItem, progress),
                      MEDIA_SERVER_FIELD(MediaServerItem, playbackPositionTicks),
                      MEDIA_SERVER_FIELD(MediaServerItem, isFavorite),
                      MEDIA_SERVER_FIELD(MediaServerItem, seriesName),
                      MEDIA_SERVER_FIELD(MediaServerItem, seriesId),
                      MEDIA_SERVER_FIELD(MediaServerItem, seriesPrimaryImage),
                      MEDIA_SERVER_FIELD(MediaServerItem, parentBackdropItemId),
                      MEDIA_SERVER_FIELD(MediaServerItem, parentBackdropImages),
                      MEDIA_SERVER_FIELD(MediaServerItem, seasonId),
                      MEDIA_SERVER_FIELD(MediaServerItem, seasonName),
                      MEDIA_SERVER_FIELD(MediaServerItem, indexNumber),
                      MEDIA_SERVER_FIELD(MediaServerItem, parentIndexNumber),
                      MEDIA_SERVER_FIELD(MediaServerItem, parentThumbItemId),
                      MEDIA_SERVER_FIELD(MediaServerItem, parentThumbImage),
                      MEDIA_SERVER_FIELD(MediaServerItem, genres),
                      MEDIA_SERVER_FIELD(MediaServerItem, genresParentItemId),
                      MEDIA_SERVER_FIELD(MediaServerItem, childCount),
                      MEDIA_SERVER_FIELD(MediaServerItem, officialRating),
                      MEDIA_SERVER_FIELD(MediaServerItem, mediaStreams),
                      MEDIA_SERVER_FIELD(MediaServerItem, mediaSources),
                      MEDIA_SERVER_FIELD(MediaServerItem, externalUrls),
                      MEDIA_SERVER_FIELD(MediaServerItem, criticRating),
                      MEDIA_SERVER_FIELD(MediaServerItem, communityRating),
                      MEDIA_SERVER_FIELD(MediaServerItem, productionLocations),
                      MEDIA_SERVER_FIELD(MediaServerItem, overview),
                      MEDIA_SERVER_FIELD(MediaServerItem, taglines),
                      MEDIA_SERVER_FIELD(MediaServerItem, people),
                      MEDIA_SERVER_FIELD(MediaServerItem, canDownload),
                      MEDIA_SERVER_FIELD(MediaServerItem, mediaSourceSubtitleURLDict),
                      MEDIA_SERVER_FIELD(MediaServerItem, studios),
                      MEDIA_SERVER_FIELD(MediaServerItem, librarySectionID),
                      MEDIA_SERVER_FIELD(MediaServerItem, minYear),
                      MEDIA_SERVER_FIELD(MediaServerItem, maxYear),
                      MEDIA_SERVER_FIELD(MediaServerItem, introTime),
                      MEDIA_SERVER_FIELD(MediaServerItem, endCreditTime),
                      MEDIA_SERVER_FIELD(MediaServerItem, partCount)};
}
} // namespace

void to_json(nlohmann::json& j, const MediaServerItem& value) {
    MediaServerCoding::encode(j, value, fields());
}
void from_json(const nlohmann::json& j, MediaServerItem& value) {
    MediaServerCoding::decode(j, value, fields());
}

MediaServerItem MediaServerItem::fromPlexSection(const PlexServerSection& section) {
    MediaServerItem item(section.key, section.title);
    item.type = MediaServerItemType::PlexSection;
    if (section.scannerType) {
        switch (*section.scannerType) {
        case PlexServerScanerType::TVShow:
        case PlexServerScanerType::TVSeries:
            item.collectionType = MediaServerItemCollectionType::TVShows;
            break;
        case PlexServerScanerType::Movie:
        case PlexServerScanerType::MovieScanner:
            item.collectionType = MediaServerItemCollectionType::Movies;
            break;
        case PlexServerScanerType::Video:
            item.collectionType = MediaServerItemCollectionType::HomeVideos;
            break;
        default:
            break;
        }
    }
    return item;
}

MediaServerItem MediaServerItem::fromPlexPlaylistsTitle(const std::string& title) {
    MediaServerItem item(UUID().uuidString(), title);
    item.type = MediaServerItemType::PlexPlaylists;
    return item;
}
