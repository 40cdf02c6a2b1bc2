#include "Corvane_iOS/Model/PlaylistRecords.h"

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Platform/Foundation/StringCompare.h"

#include <iostream>

using namespace ModelCoding;

namespace {

std::optional<int64_t> storedTmdbID(int64_t stored) {
    return stored >= 0 ? std::optional<int64_t>(stored) : std::nullopt;
}

// A TMDB id on both sides; an absent one matches nothing.
bool sameTmdbID(const std::optional<int64_t>& left, const std::optional<int64_t>& right) {
    return left.value_or(-1) == right.value_or(-2);
}

// The first equality rule of entries and favourites: only present ids can match.
bool sameID(const std::optional<UUID>& left, const std::optional<UUID>& right) {
    return left && right && *left == *right;
}

// The fields an entry and a favourite share, from a stored row or a tile.
template <class Record, class Row>
std::optional<Record> sharedFromRow(const Row& row) {
    if (!row.mediaItemId || !row.type) return std::nullopt;
    auto type = MediaTypeFromRawValue(*row.type);
    if (!type) return std::nullopt;
    Record r;
    r.id = row.id;
    r.mediaItemId = *row.mediaItemId;
    r.type = *type;
    r.tvTmdbId = storedTmdbID(row.tvTmdbId);
    r.movieCollectionTmdbId = storedTmdbID(row.movieCollectionTmdbId);
    r.backdropImage = row.backdropImage;
    r.mediaItemPath = row.mediaItemPath;
    r.cloudDriveFileID = row.cloudDriveFileID;
    r.thumbnailImage = row.thumbnailImage;
    r.createDate = row.createDate;
    r.updateDate = row.updateDate;
    return r;
}

template <class Record>
Record sharedFromTile(const DisplayMediaItem& tile) {
    Record r;
    r.id = UUID();
    r.mediaItemId = tile.mediaItemID;
    r.type = tile.type;
    if (tile.type == MediaType::MovieCollection) r.movieCollectionTmdbId = tile.movieCollectionTmdbID;
    if (tile.type == MediaType::TV || tile.type == MediaType::TVSeason) r.tvTmdbId = tile.tvTmdbID;
    r.backdropImage = tile.backdropImage;
    r.mediaItemPath = tile.path;
    r.cloudDriveFileID = tile.cloudDriveFileID;
    r.createDate = Date::now();
    r.updateDate = Date::now();
    return r;
}

template <class Record>
void putShared(nlohmann::json& j, const Record& v) {
    put(j, "id", v.id);
    put(j, "mediaItemId", v.mediaItemId);
    put(j, "tvTmdbId", v.tvTmdbId);
    put(j, "movieCollectionTmdbId", v.movieCollectionTmdbId);
    put(j, "type", v.type);
    put(j, "backdropImage", v.backdropImage);
    put(j, "mediaItemPath", v.mediaItemPath);
    put(j, "cloudDriveFileID", v.cloudDriveFileID);
    put(j, "thumbnailImage", v.thumbnailImage);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
}

template <class Record>
void getShared(const nlohmann::json& j, Record& v) {
    requireObject(j);
    get(j, "id", v.id);
    get(j, "mediaItemId", v.mediaItemId);
    get(j, "tvTmdbId", v.tvTmdbId);
    get(j, "movieCollectionTmdbId", v.movieCollectionTmdbId);
    get(j, "type", v.type);
    get(j, "backdropImage", v.backdropImage);
    get(j, "mediaItemPath", v.mediaItemPath);
    get(j, "cloudDriveFileID", v.cloudDriveFileID);
    get(j, "thumbnailImage", v.thumbnailImage);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
}

} // namespace

std::optional<PlaylistMediaItem> PlaylistMediaItem::fromEntity(const PlaylistMediaItemRow& row) {
    auto entry = sharedFromRow<PlaylistMediaItem>(row);
    if (!entry) return std::nullopt;
    if (!entry->id) entry->id = UUID();
    if (row.playlists) {
        entry->relatedPlaylists.emplace();
        for (const auto& playlist : *row.playlists)
            if (auto p = Playlist::fromEntity(playlist, false)) entry->relatedPlaylists->push_back(std::move(*p));
    }
    return entry;
}

PlaylistMediaItem PlaylistMediaItem::fromDisplayMediaItem(const DisplayMediaItem& tile) {
    return sharedFromTile<PlaylistMediaItem>(tile);
}

bool PlaylistMediaItem::operator==(const PlaylistMediaItem& other) const {
    if (sameID(id, other.id)) return true;
    if (type != other.type) return false;
    if (mediaItemId == other.mediaItemId) return true;
    if (sameTmdbID(tvTmdbId, other.tvTmdbId)) return true;
    return sameTmdbID(movieCollectionTmdbId, other.movieCollectionTmdbId);
}

std::optional<FavoriteMediaItem> FavoriteMediaItem::fromEntity(const FavoriteMediaItemRow& row) {
    if (!row.id) return std::nullopt;
    return sharedFromRow<FavoriteMediaItem>(row);
}

FavoriteMediaItem FavoriteMediaItem::fromDisplayMediaItem(const DisplayMediaItem& tile) {
    return sharedFromTile<FavoriteMediaItem>(tile);
}

bool FavoriteMediaItem::operator==(const FavoriteMediaItem& other) const {
    if (sameID(id, other.id)) return true;
    if (type != other.type) return false;
    if (mediaItemId != other.mediaItemId) return false;
    switch (type) {
    case MediaType::TV:
    case MediaType::TVSeason:
        return sameTmdbID(tvTmdbId, other.tvTmdbId);
    case MediaType::MovieCollection:
        return sameTmdbID(movieCollectionTmdbId, other.movieCollectionTmdbId);
    default:
        return true;
    }
}

bool FavoriteMediaItem::canBeMatched() const {
    switch (type) {
    case MediaType::TV:
    case MediaType::TVSeason:
        return tvTmdbId.has_value();
    case MediaType::MovieCollection:
        return movieCollectionTmdbId.has_value();
    default:
        return true;
    }
}

std::optional<Playlist> Playlist::fromEntity(const PlaylistRow& row, bool includeMediaItems) {
    if (!row.id || !row.name) return std::nullopt;
    // Made with its id: a default one would be drawn at random, for each playlist read.
    Playlist p{*row.id, *row.name, row.createDate, row.updateDate, std::nullopt};
    if (includeMediaItems && row.mediaItems) {
        p.mediaItems.emplace();
        for (const auto& entry : *row.mediaItems)
            if (auto e = PlaylistMediaItem::fromEntity(entry)) p.mediaItems->push_back(std::move(*e));
    }
    return p;
}

std::optional<std::string> Playlist::toJSONString() const {
    try {
        nlohmann::json j = *this;
        // Strict: a name that is not UTF-8 text is an error, not replaced.
        return j.dump();
    } catch (const std::exception& e) {
        std::cout << "Playlist JSON encode error: " << e.what() << std::endl;
        return std::nullopt;
    }
}

bool Playlist::operator==(const Playlist& other) const {
    return precomposedStringWithCanonicalMapping(name) == precomposedStringWithCanonicalMapping(other.name);
}

void to_json(nlohmann::json& j, const Playlist& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "name", v.name);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "mediaItems", v.mediaItems);
}

void from_json(const nlohmann::json& j, Playlist& v) {
    requireObject(j);
    get(j, "id", v.id);
    get(j, "name", v.name);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "mediaItems", v.mediaItems);
}

void to_json(nlohmann::json& j, const PlaylistMediaItem& v) {
    j = nlohmann::json::object();
    putShared(j, v);
    put(j, "relatedPlaylists", v.relatedPlaylists);
}

void from_json(const nlohmann::json& j, PlaylistMediaItem& v) {
    getShared(j, v);
    get(j, "relatedPlaylists", v.relatedPlaylists);
}

void to_json(nlohmann::json& j, const FavoriteMediaItem& v) {
    j = nlohmann::json::object();
    putShared(j, v);
}

void from_json(const nlohmann::json& j, FavoriteMediaItem& v) { getShared(j, v); }
