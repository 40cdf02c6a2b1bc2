#pragma once
// Projections of a media item: the cloud-sync record, the sync's change test, and the
// path record that matches scans against the library.

#include "Corvane_iOS/Model/EntityFields.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/CoreData/NSFetchRequest.h"

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct CloudSyncMediaItem {
    CORVANE_CLOUD_SYNC_MEDIA_ITEM_FIELDS(CORVANE_SYNC_MEMBER)

    static CloudSyncMediaItem fromMediaItem(const MediaItem& item);
    // Nothing for a row without id. Carries the row's contentHash, as fromMediaItem does.
    static std::optional<CloudSyncMediaItem> fromEntity(const MediaItemRow& row);
    // The media item of a downloaded record; tmdbMovieId and tmdbTVId are left to the caller.
    MediaItem toMediaItem() const;

    // Same id; else same fileSourceID (two absent match) and canonically equal paths.
    // An absent path matches nothing: two path-less records are not the same file.
    bool operator==(const CloudSyncMediaItem& other) const;
};

struct MediaItemForCloudSyncValidate {
    UUID id;
    std::optional<Date> updateDate;
    std::optional<Date> metadataUpdateDate;
    std::optional<double> progress;
    bool watched = false;
    bool isEnable = true;

    bool operator==(const MediaItemForCloudSyncValidate& other) const { return id == other.id; }
};

// A row value of a dictionary read: UUID, std::string, int64_t (or another integer), bool.
using MediaItemRowDictionary = std::map<std::string, std::any>;

struct MediaItemWithPath {
    UUID id;
    UUID fileSourceID;
    std::string path;
    std::string realPath;
    std::optional<int64_t> seasonNumber;
    std::optional<bool> isEnable;

    // Nothing when id, fileSourceID, path or realPath is missing or of another kind.
    static std::optional<MediaItemWithPath> fromDictionary(const MediaItemRowDictionary& row);
    // The same from a dictionary row of the store: UUIDs as their text, flags as 0 or 1.
    static std::optional<MediaItemWithPath> fromDictionary(const NSDictionaryRow& row);
    bool operator==(const MediaItemWithPath& other) const { return id == other.id; }
};

template <> struct std::hash<MediaItemWithPath> {
    size_t operator()(const MediaItemWithPath& v) const noexcept { return std::hash<UUID>()(v.id); }
};

void to_json(nlohmann::json& j, const CloudSyncMediaItem& value);
void from_json(const nlohmann::json& j, CloudSyncMediaItem& value);
void to_json(nlohmann::json& j, const MediaItemForCloudSyncValidate& value);
void from_json(const nlohmann::json& j, MediaItemForCloudSyncValidate& value);
void to_json(nlohmann::json& j, const MediaItemWithPath& value);
void from_json(const nlohmann::json& j, MediaItemWithPath& value);
