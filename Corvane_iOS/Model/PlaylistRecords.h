#pragma once
// A playlist, one of its entries, and one favourite. Plain values.
// An entry or a favourite points at a library item by id and keeps enough of it (kind, show or
// collection TMDB id, path, pictures) to find it again and to match it against a tile.

#include "Corvane_iOS/Model/EntityFields.h"
#include "Corvane_iOS/Model/MediaType.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct DisplayMediaItem;
struct Playlist;
struct PlaylistMediaItemRow;

// What the library store hands over of its stored rows.
struct PlaylistRow {
    CORVANE_PLAYLIST_FIELDS(CORVANE_ROW_MEMBER)
    // Absent when the entries were not read.
    std::optional<std::vector<PlaylistMediaItemRow>> mediaItems;
};
struct PlaylistMediaItemRow {
    CORVANE_PLAYLIST_MEDIA_ITEM_FIELDS(CORVANE_ROW_MEMBER)
    // The playlists holding the entry, each without its entries.
    std::optional<std::vector<PlaylistRow>> playlists;
};
struct FavoriteMediaItemRow {
    CORVANE_FAVORITE_MEDIA_ITEM_FIELDS(CORVANE_ROW_MEMBER)
};

// What an entry and a favourite keep of the item they point at.
struct ListedMediaItem {
    std::optional<UUID> id; // absent only when read from the former JSON files
    UUID mediaItemId;
    std::optional<int64_t> tvTmdbId;
    std::optional<int64_t> movieCollectionTmdbId;
    MediaType type = MediaType::Video;
    std::optional<URL> backdropImage;
    std::optional<std::string> mediaItemPath;
    std::optional<std::string> cloudDriveFileID;
    std::optional<URL> thumbnailImage;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
};

struct PlaylistMediaItem : ListedMediaItem {
    std::optional<std::vector<Playlist>> relatedPlaylists;

    // Nothing without mediaItemId or a type naming a MediaType exactly. A row without an id
    // gets a new one. A stored negative TMDB id is absent.
    static std::optional<PlaylistMediaItem> fromEntity(const PlaylistMediaItemRow& row);
    // A new entry for a tile: new id, both dates now, the TMDB id that fits its kind.
    static PlaylistMediaItem fromDisplayMediaItem(const DisplayMediaItem& tile);

    // Same present ids; else same type and then the same item, show or collection (an absent
    // TMDB id matches nothing). Two entries without ids are not thereby equal.
    bool operator==(const PlaylistMediaItem& other) const;
};

struct FavoriteMediaItem : ListedMediaItem {

    // Nothing without id, mediaItemId or a type naming a MediaType exactly.
    static std::optional<FavoriteMediaItem> fromEntity(const FavoriteMediaItemRow& row);
    static FavoriteMediaItem fromDisplayMediaItem(const DisplayMediaItem& tile);

    // Same present ids; else same type and item, and for shows, seasons and collections the
    // same TMDB id too (an absent one matches nothing).
    bool operator==(const FavoriteMediaItem& other) const;
    // Whether a stored copy would equal it again: a show, season or collection without its
    // TMDB id matches nothing, so storing one would keep a favourite no tile can show.
    bool canBeMatched() const;
};

struct Playlist {
    UUID id;
    std::string name;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    // Absent when built without its entries; empty for a playlist without any.
    std::optional<std::vector<PlaylistMediaItem>> mediaItems;

    // Nothing without id or name. Entries that give nothing are left out.
    static std::optional<Playlist> fromEntity(const PlaylistRow& row, bool includeMediaItems);

    // The JSON text; nothing when it cannot be written.
    std::optional<std::string> toJSONString() const;

    // Names under canonical equivalence (a precomposed letter equals its decomposed form);
    // case counts. Nothing else is compared.
    bool operator==(const Playlist& other) const;
};

// Equality reaches from one record to another through its id, its item id and its TMDB ids at
// once, so no field can take part in a hash that agrees with it: equal records must hash alike.
template <> struct std::hash<PlaylistMediaItem> {
    size_t operator()(const PlaylistMediaItem&) const noexcept { return 0; }
};
template <> struct std::hash<FavoriteMediaItem> {
    size_t operator()(const FavoriteMediaItem&) const noexcept { return 0; }
};

void to_json(nlohmann::json& j, const Playlist& value);
void from_json(const nlohmann::json& j, Playlist& value);
void to_json(nlohmann::json& j, const PlaylistMediaItem& value);
void from_json(const nlohmann::json& j, PlaylistMediaItem& value);
void to_json(nlohmann::json& j, const FavoriteMediaItem& value);
void from_json(const nlohmann::json& j, FavoriteMediaItem& value);
