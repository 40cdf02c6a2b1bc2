/*
 * Converts a library folder between its stored row, its JSON form and the value used in memory,
 * and defines when two folders count as the same. Rows are checked before a value is built,
 * whereas JSON goes straight into an existing value field by field.
 */
#include "Corvane_iOS/Model/FileSource.h"

#include "Corvane_iOS/Model/ModelCoding.h"

using ModelCoding::get;
using ModelCoding::put;

std::optional<FileSource> FileSource::fromEntity(const FileSourceRow& row) {
    if (!row.id || !row.providerId || !row.providerType) return std::nullopt;
    // The raw type is resolved before anything is copied, so a row with an unknown type yields no
    // half-filled source.
    auto type = FileSourceProviderTypeFromRawValue(*row.providerType);
    if (!type) return std::nullopt;
    FileSource source;
    source.id = *row.id;
    source.name = row.name.value_or("");
    source.path = row.path.value_or("");
    source.isEnable = row.isEnable;
    source.share = row.share;
    source.createDate = row.createDate;
    source.updateDate = row.updateDate;
    source.providerId = *row.providerId;
    source.providerType = *type;
    source.relativePathForDocumentsSandBox = row.relativePathForDocumentsSandBox;
    return source;
}

bool FileSource::operator==(const FileSource& other) const {
    if (id == other.id) return true;
    // Name, dates and the enabled flag play no part. The same path on one account still differs
    // when one source has share "media" and the other has none.
    return providerId == other.providerId && path == other.path && share == other.share;
}

void to_json(nlohmann::json& j, const FileSource& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "name", v.name);
    put(j, "path", v.path);
    put(j, "isEnable", v.isEnable);
    put(j, "share", v.share);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "providerId", v.providerId);
    put(j, "providerType", v.providerType);
    put(j, "relativePathForDocumentsSandBox", v.relativePathForDocumentsSandBox);
}

void from_json(const nlohmann::json& j, FileSource& v) {
    // The keys below must stay the same as those in to_json, or a saved source no longer reads
    // back.
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "name", v.name);
    get(j, "path", v.path);
    get(j, "isEnable", v.isEnable);
    get(j, "share", v.share);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "providerId", v.providerId);
    get(j, "providerType", v.providerType);
    get(j, "relativePathForDocumentsSandBox", v.relativePathForDocumentsSandBox);
}
