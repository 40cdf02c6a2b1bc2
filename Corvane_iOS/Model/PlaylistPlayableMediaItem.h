#pragma once
// One row of a player's up-next list: the library item it stands for (by id) and what the row
// shows. Two entries are the same row when their item ids are.

#include "Corvane_iOS/Model/MediaItem.h"
#include "KZPlayerUI/KZPlayerListItem.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct DisplayMediaItem;

struct PlaylistPlayableMediaItem : KZPlayerListItemConvertible {
    std::optional<URL> thumbnail;
    std::optional<SeasonEpisodeInfo> eposideInfo; // the stored key is spelled so
    // Always set by the builders and the stored form; the all-zero start spares a random id
    // (a system call) per entry of lists thousands long.
    UUID mediaItemId{std::array<uint8_t, 16>{}};
    // Already carries the episode text and the local marker.
    std::string title;
    bool isLocal = false; // the item belongs to no file source
    // Shown instead of title when present.
    std::optional<std::string> episodeName;
    // The library record an entry was built from (entries built from items only).
    std::optional<MediaItem> storedCachedMediaItem;

    // Titled by the show's name, else the movie's, else the file's; never a thumbnail.
    // (By value: a caller done with its record moves it in, lists of thousands copy nothing.)
    static PlaylistPlayableMediaItem fromMediaItem(MediaItem mediaItem);
    // Titled by the tile; the thumbnail is the backdrop's w400 copy on the image mirror.
    static PlaylistPlayableMediaItem fromDisplayMediaItem(const DisplayMediaItem& displayMediaItem);
    // Where entries' thumbnails live: the image mirror's w400 copies ("https://<mirror>/t/p/w400").
    static std::optional<URL> thumbnailBase();
    // The base with the image's path appended; none without either.
    static std::optional<URL> thumbnailFor(const std::optional<URL>& base, const std::optional<URL>& image);

    bool operator==(const PlaylistPlayableMediaItem& other) const { return mediaItemId == other.mediaItemId; }

    std::string listItemIdentifier() const override { return mediaItemId.uuidString(); }
    std::string listItemTitle() const override;
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::playableMediaItem; }
    double listItemProgress() const override { return 0; }
    std::optional<URL> listItemThumbnail() const override { return thumbnail; }
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override { return eposideInfo; }
};

// Keys are the field names; "mediaItemId", "title" and "isLocal" required, the rest optional.
void to_json(nlohmann::json& j, const PlaylistPlayableMediaItem& value);
void from_json(const nlohmann::json& j, PlaylistPlayableMediaItem& value);
