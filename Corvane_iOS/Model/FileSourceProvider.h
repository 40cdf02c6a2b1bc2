#pragma once
// One configured server or drive account. A plain value.
// username and password (SMB, WebDAV) and token and refreshToken (drives) hold the
// enciphered Base64 text that the account screens stored; they are never kept in the clear.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// What the library store hands over of one stored FileSourceProviderEntity row.
struct FileSourceProviderRow {
    std::optional<UUID> id;
    std::optional<std::string> name;
    std::optional<std::string> path;
    std::optional<std::string> type;
    std::optional<std::string> server;
    std::optional<std::string> username;
    std::optional<std::string> userId;
    std::optional<std::string> password;
    std::optional<std::string> email;
    std::optional<std::string> domain;
    std::optional<std::string> sharedFolder;
    std::optional<std::string> httpScheme;
    std::optional<int64_t> httpPort;
    std::optional<std::string> token;
    std::optional<std::string> refreshToken;
    std::optional<Date> tokenExpireDate;
    std::optional<std::string> relativePathForDocumentsSandBox;
    bool isEnable = false;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> deviceId;
};

struct FileSourceProvider {
    UUID id;
    std::string name;
    std::optional<std::string> path;
    FileSourceProviderType type = FileSourceProviderType::Local;
    std::optional<std::string> server;
    std::optional<std::string> username;
    std::optional<std::string> userId; // the 189 drive's user code
    std::optional<std::string> password;
    std::optional<std::string> email;
    std::optional<std::string> domain;
    std::optional<std::string> sharedFolder;
    std::optional<SchemaType> httpScheme;
    std::optional<int64_t> httpPort;
    std::optional<std::string> token;
    std::optional<std::string> refreshToken;
    std::optional<Date> tokenExpireDate;
    std::optional<std::string> relativePathForDocumentsSandBox;
    bool isEnable = true;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<std::string> deviceId; // the 139 drive's device id

    FileSourceProvider() = default;
    // A new account: every optional field absent, enabled, both dates now.
    FileSourceProvider(UUID id, std::string name, FileSourceProviderType type);

    // Nothing without id or without a type naming a case; a stored port below 0 reads as absent.
    static std::optional<FileSourceProvider> fromEntity(const FileSourceProviderRow& row);

    // Equal ids; else, same kind and the kind's identifying fields equal (two absent
    // values match; servers ignore case). otherDrives and different kinds only by id.
    bool operator==(const FileSourceProvider& other) const;
};

// Keys are the member names; "id", "name", "type" and "isEnable" are required.
void to_json(nlohmann::json& j, const FileSourceProvider& value);
void from_json(const nlohmann::json& j, FileSourceProvider& value);
