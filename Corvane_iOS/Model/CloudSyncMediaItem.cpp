/*
 * Converts library items and stored rows into cloud-sync records and back, and builds path records
 * from dictionary rows. The shared field list is expanded once per conversion and once per coding
 * direction, and the fields that need a change of type or source are then set by hand. The
 * dictionary readers reject a row that lacks a required value, but let the optional ones stay
 * absent. Each JSON reader uses the keys its writer puts out.
 */
#include "Corvane_iOS/Model/CloudSyncMediaItem.h"

#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"

#include <limits>

using ModelCoding::get;
using ModelCoding::put;

// Has the same outcome to reach as fromEntity, from an item already in memory. A change to one
// conversion usually needs its twin in the other, or the same file uploads differently depending
// on the road taken.
CloudSyncMediaItem CloudSyncMediaItem::fromMediaItem(const MediaItem& from) {
    CloudSyncMediaItem to;
    to.id = from.id;
    CORVANE_CLOUD_SYNC_MEDIA_ITEM_FIELDS(CORVANE_SYNC_CARRY)
    to.fileSourceProviderType = from.fileSourceProviderType;
    // An item without a search year is sent as -1.
    to.tmdbSearchYear = from.tmdbSearchYear.value_or(-1);
    to.type = from.type;
    to.localInfo = from.localInfo;
    // The probe's facts are this device's; the other side probes again.
    if (to.localInfo) to.localInfo->hasFFmpegInfo = false;
    // The movie's online id is taken from the attached movie record, while the show's comes from a
    // field of the item itself. Without a movie record the id stays unset.
    if (from.movieInfo) to.tmdbMovieId = from.movieInfo->tmdbID;
    to.tmdbTVId = from.tvInfoTmdbId;
    return to;
}

std::optional<CloudSyncMediaItem> CloudSyncMediaItem::fromEntity(const MediaItemRow& from) {
    if (!from.id) return std::nullopt;
    CloudSyncMediaItem to;
    to.id = *from.id;
    // contentHash among them: carried as the media-item road carries it, so both roads upload
    // the same record.
    CORVANE_CLOUD_SYNC_MEDIA_ITEM_FIELDS(CORVANE_SYNC_CARRY)
    if (from.fileSourceProviderType)
        to.fileSourceProviderType = FileSourceProviderTypeFromRawValue(*from.fileSourceProviderType);
    to.tmdbSearchYear = from.tmdbSearchYear;
    // The row holds the raw value; it is converted here to the enumeration.
    if (from.type) to.type = MediaTypeFromRawValue(*from.type);
    if (from.localInfo) to.localInfo = MediaItemLocalInfo::fromEntity(*from.localInfo);
    if (from.movieInfo) to.tmdbMovieId = from.movieInfo->tmdbID;
    if (from.tvInfo) to.tmdbTVId = from.tvInfo->tmdbID;
    return to;
}

MediaItem CloudSyncMediaItem::toMediaItem() const {
    // Gives the record the name "from", so that the carry macro finds the same two names, from and
    // to, as in the other conversions.
    const CloudSyncMediaItem& from = *this;
    MediaItem to;
    to.id = id;
    // An absent flag, path, progress or show id leaves the item's default.
    CORVANE_CLOUD_SYNC_MEDIA_ITEM_FIELDS(CORVANE_SYNC_CARRY)
    to.fileSourceProviderType = fileSourceProviderType;
    to.tmdbSearchYear = tmdbSearchYear;
    // The item needs a type, so a record without one becomes a plain video.
    to.type = type.value_or(MediaType::Video);
    to.localInfo = localInfo;
    return to;
}

// Two records with different ids are still equal when source and path agree, which lets a file
// added separately on two devices match. Paths are compared by canonical equivalence, so composed
// and decomposed spellings of an accented letter are the same path.
bool CloudSyncMediaItem::operator==(const CloudSyncMediaItem& other) const {
    if (id == other.id) return true;
    if (fileSourceID != other.fileSourceID) return false;
    if (!path || !other.path) return false;
    return ModelSupport::canonicallyEqual(*path, *other.path);
}

namespace {

// Reads a value as the wanted type, or gives nothing when it holds another type. Only the
// specialisations below exist; asking for a further type fails at link time.
template <class T> std::optional<T> anyAs(const std::any& value);

template <> std::optional<UUID> anyAs<UUID>(const std::any& value) {
    if (auto u = std::any_cast<UUID>(&value)) return *u;
    return std::nullopt;
}

template <> std::optional<std::string> anyAs<std::string>(const std::any& value) {
    if (auto s = std::any_cast<std::string>(&value)) return *s;
    return std::nullopt;
}

// any_cast matches the exact stored type and does not widen, so the narrower integers are tried
// one by one and widened on return.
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

// A missing key and a value of the wrong type both come back as nothing, so callers need a single
// test.
template <class T> std::optional<T> lookup(const MediaItemRowDictionary& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end()) return std::nullopt;
    return anyAs<T>(it->second);
}

} // namespace

// The first four values are required, and they are checked together before any is dereferenced.
// Season and enabled flag may be absent without losing the row.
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
    // A UUID arrives as text here; a missing key, a value that is not text and text that does not
    // parse all give nothing.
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
    // Only 0 and 1 are taken as a flag. A stored 2 leaves isEnable unset rather than reading as
    // true.
    if (const SQLValue* enabled = find("isEnable"))
        if (auto n = std::get_if<int64_t>(enabled); n && (*n == 0 || *n == 1)) v.isEnable = *n == 1;
    return v;
}

void to_json(nlohmann::json& j, const CloudSyncMediaItem& v) {
    j = nlohmann::json::object();
    // Expands to one write per field of the list, so a field added there is coded without a change
    // here. The reader below expands the same list, which keeps the two in step.
    CORVANE_CLOUD_SYNC_MEDIA_ITEM_FIELDS(CORVANE_SYNC_PUT)
}

void from_json(const nlohmann::json& j, CloudSyncMediaItem& v) {
    ModelCoding::requireObject(j);
    CORVANE_CLOUD_SYNC_MEDIA_ITEM_FIELDS(CORVANE_SYNC_GET)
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
