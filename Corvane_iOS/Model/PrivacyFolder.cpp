/*
 * Moves a hidden folder between its three forms: the stored row, the in-memory record and JSON.
 * Rows go through fromEntity, which checks them before a field is copied. JSON goes through
 * to_json and from_json, whose key names must stay the same on both sides for a written folder to
 * read back.
 */
#include "Corvane_iOS/Model/PrivacyFolder.h"

#include "Corvane_iOS/Model/ModelCoding.h"

using ModelCoding::get;
using ModelCoding::put;

std::optional<PrivacyFolder> PrivacyFolder::fromEntity(const PrivacyFolderRow& row) {
    if (!row.id || !row.fileSourceID || !row.fileSourceProviderID || !row.path || !row.fileSourceProviderType)
        return std::nullopt;
    // A raw kind that maps to no known case rejects the whole row, so the record's default of
    // Local never stands in for it.
    auto type = FileSourceProviderTypeFromRawValue(*row.fileSourceProviderType);
    if (!type) return std::nullopt;
    PrivacyFolder f;
    f.id = *row.id;
    f.fileSourceID = *row.fileSourceID;
    f.fileSourceProviderID = *row.fileSourceProviderID;
    f.fileSourceProviderType = *type;
    f.path = *row.path;
    f.cloudDriveFileID = row.cloudDriveFileID;
    f.createDate = row.createDate;
    f.updateDate = row.updateDate;
    return f;
}

bool PrivacyFolder::operator==(const PrivacyFolder& o) const {
    // The id settles a match first, so a folder whose path has changed still equals its earlier
    // record.
    if (id == o.id) return true;
    return fileSourceProviderID == o.fileSourceProviderID && fileSourceID == o.fileSourceID && path == o.path;
}

void to_json(nlohmann::json& j, const PrivacyFolder& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "fileSourceID", v.fileSourceID);
    put(j, "fileSourceProviderID", v.fileSourceProviderID);
    put(j, "fileSourceProviderType", v.fileSourceProviderType);
    put(j, "path", v.path);
    put(j, "cloudDriveFileID", v.cloudDriveFileID);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
}

void from_json(const nlohmann::json& j, PrivacyFolder& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "fileSourceID", v.fileSourceID);
    get(j, "fileSourceProviderID", v.fileSourceProviderID);
    get(j, "fileSourceProviderType", v.fileSourceProviderType);
    get(j, "path", v.path);
    get(j, "cloudDriveFileID", v.cloudDriveFileID);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
}
