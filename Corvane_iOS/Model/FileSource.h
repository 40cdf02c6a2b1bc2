#pragma once
// One library folder on a provider account. A plain value.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/EntityFields.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// What the library store hands over of one stored FileSourceEntity row.
struct FileSourceRow {
    CORVANE_FILE_SOURCE_FIELDS(CORVANE_ROW_MEMBER)
};

struct FileSource {
    UUID id;
    std::string name;
    std::string path;
    bool isEnable = true;
    std::optional<std::string> share; // the SMB share
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    UUID providerId;
    FileSourceProviderType providerType = FileSourceProviderType::Local;
    // The folder below Documents for Local sources ("" for Documents itself):
    // the container path changes between installs, so the absolute path is never kept.
    std::optional<std::string> relativePathForDocumentsSandBox;

    // Nothing without id, providerId, or a providerType naming a case; a missing name
    // or path reads as "".
    static std::optional<FileSource> fromEntity(const FileSourceRow& row);

    // Equal ids, else the same providerId, path and share (two absent shares match).
    bool operator==(const FileSource& other) const;
};

// Keys are the member names; "id", "name", "path", "isEnable", "providerId" and
// "providerType" are required.
void to_json(nlohmann::json& j, const FileSource& value);
void from_json(const nlohmann::json& j, FileSource& value);
