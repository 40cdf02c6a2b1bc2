#pragma once
// One object of a media server (Emby, Jellyfin, fnOS, Plex): a view, folder, series, season,
// episode, movie, video, playlist, collection, genre or person. A plain value; two records are
// equal when their id and type are (a fresh copy from the server equals an older one).
// Durations, resume positions and marker times are seconds; images are absolute URL texts.

#include "ArdoFileProvider/MediaServer/MediaServerExternalUrl.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemCollectionType.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemType.h"
#include "ArdoFileProvider/MediaServer/MediaServerMediaSource.h"
#include "ArdoFileProvider/MediaServer/MediaServerMediaStream.h"
#include "ArdoFileProvider/MediaServer/MediaServerPeople.h"
#include "ArdoFileProvider/MediaServer/MediaServerStudio.h"
#include "ArdoFileProvider/MediaServer/PlexServerSection.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct MediaServerItem {
    std::string id; // for Plex objects their rating key
    std::string name;
    std::optional<std::string> plexGuid;
    std::optional<std::string> plexParentGuid;
    std::optional<int64_t> playlistItemID; // Plex: the entry's id inside its playlist
    std::optional<std::string> key;
    std::optional<std::string> parentKey;
    std::optional<std::string> originalTitle;
    std::optional<std::string> serverId;
    std::optional<std::string> prefix;
    std::optional<int64_t> productionYear;
    std::optional<bool> isFolder;
    std::optional<bool> canDelete;
    std::optional<std::string> sectionTitle;
    std::optional<std::string> sectionKey;
    std::optional<std::string> container;
    std::optional<int64_t> duration; // seconds
    std::optional<int64_t> size;     // bytes
    std::optional<int64_t> bitRate;
    std::optional<MediaServerItemType> type;
    std::optional<std::string> mediaType;
    std::optional<MediaServerItemCollectionType> collectionType;
    std::optional<std::string> parentId;
    std::optional<Date> creationDate;
    std::optional<Date> modifiedDate;
    std::optional<Date> endDate;
    std::optional<Date> premiereDate;
    std::optional<std::string> path;
    std::optional<std::string> fileName;
    std::optional<std::string> primaryImage;
    std::vector<std::string> backdropImages;
    std::optional<std::string> thumbImage;
    std::optional<std::string> logoImage;
    std::optional<bool> isPlayed; // absent when the server did not say
    std::optional<int64_t> playCount;
    std::optional<int64_t> unplayedItemCount;
    std::optional<Date> lastPlayedDate;
    std::optional<double> progress; // fraction played, 0...1
    // Whole seconds despite the name (the servers' field counts ticks).
    std::optional<int64_t> playbackPositionTicks;
    std::optional<bool> isFavorite;
    std::optional<std::string> seriesName;
    std::optional<std::string> seriesId;
    std::optional<std::string> seriesPrimaryImage;
    std::optional<std::string> parentBackdropItemId;
    std::vector<std::string> parentBackdropImages;
    std::optional<std::string> seasonId;
    std::optional<std::string> seasonName;
    std::optional<int64_t> indexNumber;       // episode number, or a season's number
    std::optional<int64_t> parentIndexNumber; // an episode's season
    std::optional<std::string> parentThumbItemId;
    std::optional<std::string> parentThumbImage;
    std::vector<std::string> genres;
    // Set by the library query that listed a genre inside a library; never from the server.
    std::optional<std::string> genresParentItemId;
    std::optional<int64_t> childCount;
    std::optional<std::string> officialRating;
    std::vector<MediaServerMediaStream> mediaStreams; // of the default version
    std::vector<MediaServerMediaSource> mediaSources;
    std::vector<MediaServerExternalUrl> externalUrls;
    std::optional<int64_t> criticRating; // 0...100
    std::optional<double> communityRating;
    std::optional<std::vector<std::string>> productionLocations; // none is not empty
    std::optional<std::string> overview;
    std::optional<std::vector<std::string>> taglines; // none is not empty
    std::vector<MediaServerPeople> people;
    bool canDownload = false;
    // The subtitle files of each version, by the version's id; a version without any has no entry.
    std::map<std::string, std::vector<MediaServerExternalUrl>> mediaSourceSubtitleURLDict;
    std::vector<MediaServerStudio> studios;
    std::optional<int64_t> librarySectionID;
    std::optional<std::string> minYear;
    std::optional<std::string> maxYear;
    std::optional<double> introTime;     // seconds
    std::optional<double> endCreditTime; // seconds
    std::optional<int64_t> partCount;

    MediaServerItem() = default;
    MediaServerItem(std::string id, std::string name) : id(std::move(id)), name(std::move(name)) {}

    // The library-row entry of a Plex library section.
    static MediaServerItem fromPlexSection(const PlexServerSection& section);
    // The Plex playlists entry of that row; a fresh id on every call.
    static MediaServerItem fromPlexPlaylistsTitle(const std::string& title);

    // Identity: id and type alone.
    bool operator==(const MediaServerItem& other) const { return id == other.id && type == other.type; }
};

// The stored JSON form, keys named after the fields. Reading throws on a missing required
// member, a wrong kind or an unknown enum word; no partly filled record comes out.
void to_json(nlohmann::json& j, const MediaServerItem& item);
void from_json(const nlohmann::json& j, MediaServerItem& item);
