#include "Corvane_iOS/Model/CloudSyncMediaItem.h"

#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"

#include <limits>

using ModelCoding::get;
using ModelCoding::put;

CloudSyncMediaItem CloudSyncMediaItem::fromMediaItem(const MediaItem& m) {
    CloudSyncMediaItem r;
    r.id = m.id;
    r.fileSourceID = m.fileSourceID;
    r.fileSourceProviderID = m.fileSourceProviderID;
    r.fileSourceProviderType = m.fileSourceProviderType;
    r.createDate = m.createDate;
    r.updateDate = m.updateDate;
    r.metadataUpdateDate = m.metadataUpdateDate;
    r.fileCreateDate = m.fileCreateDate;
    r.fileUpdateDate = m.fileUpdateDate;
    r.isEnable = m.isEnable;
    r.isPrivacy = m.isPrivacy;
    r.watched = m.watched;
    r.displayableInRecently = m.displayableInRecently;
    r.fileName = m.fileName;
    r.fileParent = m.fileParent;
    r.cloudDriveFileID = m.cloudDriveFileID;
    r.contentHash = m.contentHash;
    r.tmdbSearchTitle = m.tmdbSearchTitle;
    r.tmdbSearchYear = m.tmdbSearchYear.value_or(-1);
    r.isScrapedFailed = m.isScrapedFailed;
    r.path = m.path;
    r.realPath = m.realPath;
    r.type = m.type;
    r.progress = m.progress;
    r.episodeNumber = m.episodeNumber;
    r.seasonNumber = m.seasonNumber;
    r.relatedTmdbTVID = m.relatedTmdbTVID;
    r.localInfo = m.localInfo;
    // The probe's facts are this device's; the other side probes again.
    if (r.localInfo) r.localInfo->hasFFmpegInfo = false;
    if (m.movieInfo) r.tmdbMovieId = m.movieInfo->tmdbID;
    r.tmdbTVId = m.tvInfoTmdbId;
    r.lastAudioIndex = m.lastAudioIndex;
    r.lastMainSubtitleIndex = m.lastMainSubtitleIndex;
    r.lastSecondSubtitleIndex = m.lastSecondSubtitleIndex;
    return r;
}

std::optional<CloudSyncMediaItem> CloudSyncMediaItem::fromEntity(const MediaItemRow& row) {
    if (!row.id) return std::nullopt;
    CloudSyncMediaItem r;
    r.id = *row.id;
    r.fileSourceID = row.fileSourceID;
    r.fileSourceProviderID = row.fileSourceProviderID;
    if (row.fileSourceProviderType)
        r.fileSourceProviderType = FileSourceProviderTypeFromRawValue(*row.fileSourceProviderType);
    r.createDate = row.createDate;
    r.updateDate = row.updateDate;
    r.metadataUpdateDate = row.metadataUpdateDate;
    r.fileCreateDate = row.fileCreateDate;
    r.fileUpdateDate = row.fileUpdateDate;
    r.isEnable = row.isEnable;
    r.isPrivacy = row.isPrivacy;
    r.watched = row.watched;
    r.displayableInRecently = row.displayableInRecently;
    r.fileName = row.fileName;
    r.fileParent = row.fileParent;
    r.cloudDriveFileID = row.cloudDriveFileID;
    // Carried as the media-item road carries it, so both roads upload the same record.
    r.contentHash = row.contentHash;
    r.tmdbSearchTitle = row.tmdbSearchTitle;
    r.tmdbSearchYear = row.tmdbSearchYear;
    r.isScrapedFailed = row.isScrapedFailed;
    r.path = row.path;
    r.realPath = row.realPath;
    if (row.type) r.type = MediaTypeFromRawValue(*row.type);
    r.progress = row.progress;
    r.episodeNumber = row.episodeNumber;
    r.seasonNumber = row.seasonNumber;
    r.relatedTmdbTVID = row.relatedTmdbTVID;
    if (row.localInfo) r.localInfo = MediaItemLocalInfo::fromEntity(*row.localInfo);
    if (row.movieInfo) r.tmdbMovieId = row.movieInfo->tmdbID;
    if (row.tvInfo) r.tmdbTVId = row.tvInfo->tmdbID;
    r.lastAudioIndex = row.lastAudioIndex;
    r.lastMainSubtitleIndex = row.lastMainSubtitleIndex;
    r.lastSecondSubtitleIndex = row.lastSecondSubtitleIndex;
    return r;
}

MediaItem CloudSyncMediaItem::toMediaItem() const {
    MediaItem m;
    m.id = id;
    m.fileSourceID = fileSourceID;
    m.fileSourceProviderID = fileSourceProviderID;
    m.fileSourceProviderType = fileSourceProviderType;
    m.createDate = createDate;
    m.updateDate = updateDate;
    m.metadataUpdateDate = metadataUpdateDate;
    m.fileCreateDate = fileCreateDate;
    m.fileUpdateDate = fileUpdateDate;
    m.isEnable = isEnable.value_or(true);
    m.isPrivacy = isPrivacy.value_or(false);
    m.watched = watched.value_or(false);
    m.displayableInRecently = displayableInRecently.value_or(true);
    m.fileName = fileName;
    m.fileParent = fileParent;
    m.cloudDriveFileID = cloudDriveFileID;
    m.contentHash = contentHash;
    m.tmdbSearchTitle = tmdbSearchTitle;
    m.tmdbSearchYear = tmdbSearchYear;
    m.isScrapedFailed = isScrapedFailed;
    m.path = path.value_or("");
    m.realPath = realPath.value_or("");
    m.type = type.value_or(MediaType::Video);
    m.progress = progress.value_or(0);
    m.episodeNumber = episodeNumber;
    m.seasonNumber = seasonNumber;
    m.relatedTmdbTVID = relatedTmdbTVID.value_or(-1);
    m.localInfo = localInfo;
    m.lastAudioIndex = lastAudioIndex;
    m.lastMainSubtitleIndex = lastMainSubtitleIndex;
    m.lastSecondSubtitleIndex = lastSecondSubtitleIndex;
    return m;
}

bool CloudSyncMediaItem::operator==(const CloudSyncMediaItem& other) const {
    if (id == other.id) return true;
    if (fileSourceID != other.fileSourceID) return false;
    if (!path || !other.path) return false;
    return ModelSupport::canonicallyEqual(*path, *other.path);
}

namespace {

template <class T> std::optional<T> anyAs(const std::any& value);

template <> std::optional<UUID> anyAs<UUID>(const std::any& value) {
    if (auto u = std::any_cast<UUID>(&value)) return *u;
    return std::nullopt;
}

template <> std::optional<std::string> anyAs<std::string>(const std::any& value) {
    if (auto s = std::any_cast<std::string>(&value)) return *s;
    return std::nullopt;
}

template <> std::optional<int64_t> anyAs<int64_t>(const std::any& value) {
    if (auto v = std::any_cast<int64_t>(&value)) return *v;
    if (auto v = std::any_cast<int32_t>(&value)) return *v;
    if (auto v = std::any_cast<int16_t>(&value)) return *v;
    if (auto v = std::any_cast<int>(&value)) return *v;
    return std::nullopt;
}

template <> std::optional<bool> anyAs<bool>(const std::any& value) {
    if (auto v = std::any_cast<bool>(&value)) return *v;
    return std::nullopt;
}

template <class T> std::optional<T> lookup(const MediaItemRowDictionary& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end()) return std::nullopt;
    return anyAs<T>(it->second);
}

} // namespace

std::optional<MediaItemWithPath> MediaItemWithPath::fromDictionary(const MediaItemRowDictionary& row) {
    auto id = lookup<UUID>(row, "id");
    auto fileSourceID = lookup<UUID>(row, "fileSourceID");
    auto path = lookup<std::string>(row, "path");
    auto realPath = lookup<std::string>(row, "realPath");
    if (!id || !fileSourceID || !path || !realPath) return std::nullopt;
    MediaItemWithPath v;
    v.id = *id;
    v.fileSourceID = *fileSourceID;
    v.path = *path;
    v.realPath = *realPath;
    v.seasonNumber = lookup<int64_t>(row, "seasonNumber");
    v.isEnable = lookup<bool>(row, "isEnable");
    return v;
}

std::optional<MediaItemWithPath> MediaItemWithPath::fromDictionary(const NSDictionaryRow& row) {
    auto find = [&](const char* key) -> const SQLValue* {
        auto it = row.find(key);
        return it == row.end() ? nullptr : &it->second;
    };
    auto uuid = [&](const char* key) -> std::optional<UUID> {
        const SQLValue* v = find(key);
        auto text = v ? std::get_if<std::string>(v) : nullptr;
        return text ? UUID::fromString(*text) : std::nullopt;
    };
    auto text = [&](const char* key) -> std::optional<std::string> {
        const SQLValue* v = find(key);
        auto t = v ? std::get_if<std::string>(v) : nullptr;
        return t ? std::optional<std::string>(*t) : std::nullopt;
    };
    auto id = uuid("id");
    auto fileSourceID = uuid("fileSourceID");
    auto path = text("path");
    auto realPath = text("realPath");
    if (!id || !fileSourceID || !path || !realPath) return std::nullopt;
    MediaItemWithPath v;
    v.id = *id;
    v.fileSourceID = *fileSourceID;
    v.path = *path;
    v.realPath = *realPath;
    if (const SQLValue* season = find("seasonNumber"))
        if (auto n = std::get_if<int64_t>(season)) v.seasonNumber = *n;
    if (const SQLValue* enabled = find("isEnable"))
        if (auto n = std::get_if<int64_t>(enabled); n && (*n == 0 || *n == 1)) v.isEnable = *n == 1;
    return v;
}

void to_json(nlohmann::json& j, const CloudSyncMediaItem& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "fileSourceID", v.fileSourceID);
    put(j, "fileSourceProviderID", v.fileSourceProviderID);
    put(j, "fileSourceProviderType", v.fileSourceProviderType);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "metadataUpdateDate", v.metadataUpdateDate);
    put(j, "fileCreateDate", v.fileCreateDate);
    put(j, "fileUpdateDate", v.fileUpdateDate);
    put(j, "isEnable", v.isEnable);
    put(j, "isPrivacy", v.isPrivacy);
    put(j, "watched", v.watched);
    put(j, "displayableInRecently", v.displayableInRecently);
    put(j, "fileName", v.fileName);
    put(j, "fileParent", v.fileParent);
    put(j, "cloudDriveFileID", v.cloudDriveFileID);
    put(j, "contentHash", v.contentHash);
    put(j, "tmdbSearchTitle", v.tmdbSearchTitle);
    put(j, "tmdbSearchYear", v.tmdbSearchYear);
    put(j, "isScrapedFailed", v.isScrapedFailed);
    put(j, "path", v.path);
    put(j, "realPath", v.realPath);
    put(j, "type", v.type);
    put(j, "progress", v.progress);
    put(j, "episodeNumber", v.episodeNumber);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "relatedTmdbTVID", v.relatedTmdbTVID);
    put(j, "localInfo", v.localInfo);
    put(j, "tmdbMovieId", v.tmdbMovieId);
    put(j, "tmdbTVId", v.tmdbTVId);
    put(j, "lastAudioIndex", v.lastAudioIndex);
    put(j, "lastMainSubtitleIndex", v.lastMainSubtitleIndex);
    put(j, "lastSecondSubtitleIndex", v.lastSecondSubtitleIndex);
}

void from_json(const nlohmann::json& j, CloudSyncMediaItem& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "fileSourceID", v.fileSourceID);
    get(j, "fileSourceProviderID", v.fileSourceProviderID);
    get(j, "fileSourceProviderType", v.fileSourceProviderType);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "metadataUpdateDate", v.metadataUpdateDate);
    get(j, "fileCreateDate", v.fileCreateDate);
    get(j, "fileUpdateDate", v.fileUpdateDate);
    get(j, "isEnable", v.isEnable);
    get(j, "isPrivacy", v.isPrivacy);
    get(j, "watched", v.watched);
    get(j, "displayableInRecently", v.displayableInRecently);
    get(j, "fileName", v.fileName);
    get(j, "fileParent", v.fileParent);
    get(j, "cloudDriveFileID", v.cloudDriveFileID);
    get(j, "contentHash", v.contentHash);
    get(j, "tmdbSearchTitle", v.tmdbSearchTitle);
    get(j, "tmdbSearchYear", v.tmdbSearchYear);
    get(j, "isScrapedFailed", v.isScrapedFailed);
    get(j, "path", v.path);
    get(j, "realPath", v.realPath);
    get(j, "type", v.type);
    get(j, "progress", v.progress);
    get(j, "episodeNumber", v.episodeNumber);
    get(j, "seasonNumber", v.seasonNumber);
    get(j, "relatedTmdbTVID", v.relatedTmdbTVID);
    get(j, "localInfo", v.localInfo);
    get(j, "tmdbMovieId", v.tmdbMovieId);
    get(j, "tmdbTVId", v.tmdbTVId);
    get(j, "lastAudioIndex", v.lastAudioIndex);
    get(j, "lastMainSubtitleIndex", v.lastMainSubtitleIndex);
    get(j, "lastSecondSubtitleIndex", v.lastSecondSubtitleIndex);
}

void to_json(nlohmann::json& j, const MediaItemForCloudSyncValidate& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "updateDate", v.updateDate);
    put(j, "metadataUpdateDate", v.metadataUpdateDate);
    put(j, "progress", v.progress);
    put(j, "watched", v.watched);
    put(j, "isEnable", v.isEnable);
}

void from_json(const nlohmann::json& j, MediaItemForCloudSyncValidate& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "updateDate", v.updateDate);
    get(j, "metadataUpdateDate", v.metadataUpdateDate);
    get(j, "progress", v.progress);
    get(j, "watched", v.watched);
    get(j, "isEnable", v.isEnable);
}

void to_json(nlohmann::json& j, const MediaItemWithPath& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "fileSourceID", v.fileSourceID);
    put(j, "path", v.path);
    put(j, "realPath", v.realPath);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "isEnable", v.isEnable);
}

void from_json(const nlohmann::json& j, MediaItemWithPath& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "fileSourceID", v.fileSourceID);
    get(j, "path", v.path);
    get(j, "realPath", v.realPath);
    get(j, "seasonNumber", v.seasonNumber);
    get(j, "isEnable", v.isEnable);
}
