#pragma once
// Projections of a media item: the cloud-sync record, the sync's change test, and the
// path record that matches scans against the library.

#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/CoreData/NSFetchRequest.h"

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct CloudSyncMediaItem {
    UUID id;
    std::optional<UUID> fileSourceID;
    std::optional<UUID> fileSourceProviderID;
    std::optional<FileSourceProviderType> fileSourceProviderType;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> metadataUpdateDate;
    std::optional<Date> fileCreateDate;
    std::optional<Date> fileUpdateDate;
    std::optional<bool> isEnable;
    std::optional<bool> isPrivacy;
    std::optional<bool> watched;
    std::optional<bool> displayableInRecently;
    std::optional<std::string> fileName;
    std::optional<std::string> fileParent;
    std::optional<std::string> cloudDriveFileID;
    std::optional<std::string> contentHash;
    std::optional<std::string> tmdbSearchTitle;
    std::optional<int64_t> tmdbSearchYear;
    std::optional<bool> isScrapedFailed;
    std::optional<std::string> path;
    std::optional<std::string> realPath;
    std::optional<MediaType> type;
    std::optional<double> progress;
    int64_t episodeNumber = -1;
    int64_t seasonNumber = -1;
    std::optional<int64_t> relatedTmdbTVID;
    std::optional<MediaItemLocalInfo> localInfo;
    std::optional<int64_t> tmdbMovieId;
    std::optional<int64_t> tmdbTVId;
    int64_t lastAudioIndex = -1;
    int64_t lastMainSubtitleIndex = -1;
    int64_t lastSecondSubtitleIndex = -1;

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
