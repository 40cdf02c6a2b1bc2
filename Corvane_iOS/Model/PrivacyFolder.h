#pragma once
// One folder hidden from the library.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/EntityFields.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct PrivacyFolderRow {
    CORVANE_PRIVACY_FOLDER_FIELDS(CORVANE_ROW_MEMBER)
};

struct PrivacyFolder {
    UUID id;
    UUID fileSourceID;
    UUID fileSourceProviderID;
    FileSourceProviderType fileSourceProviderType = FileSourceProviderType::Local;
    std::string path;
    std::optional<std::string> cloudDriveFileID;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    // Nothing when id, fileSourceID, fileSourceProviderID, path or a valid kind is missing.
    static std::optional<PrivacyFolder> fromEntity(const PrivacyFolderRow& row);

    // Equal ids, else the same provider, source and exact path.
    bool operator==(const PrivacyFolder& other) const;
};

void to_json(nlohmann::json& j, const PrivacyFolder& value);
void from_json(const nlohmann::json& j, PrivacyFolder& value);
