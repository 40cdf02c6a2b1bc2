#pragma once
// A saved media-server account (Emby, Jellyfin, Plex, FNOS). A plain value; the credentials
// (username, password, token, plexAccessToken) are the app's string cipher text and are
// deciphered only when a client is made. The field names are also the JSON keys, the store's
// attribute names and the cloud record's keys.

#include "Corvane_iOS/Model/EntityFields.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What the library store hands over of one stored MediaServerEntity row.
struct MediaServerRow {
    CORVANE_MEDIA_SERVER_FIELDS(CORVANE_ROW_MEMBER)
};

class FileProvider;

struct MediaServer {
    UUID id;
    std::optional<int64_t> sequence; // the place in the user's list
    std::string name;
    std::optional<std::string> server;
    std::optional<SchemaType> httpScheme;
    std::optional<int64_t> httpPort;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> userId;
    std::optional<std::string> token;
    std::optional<std::string> plexServerId;
    std::optional<std::string> plexAccessToken;
    std::optional<std::string> path;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    bool showHiddenFiles = false;
    MediaServerType type = MediaServerType::Emby;
    std::optional<std::string> primaryImage;

    MediaServer() = default;
    // A new account: both dates now, every optional field absent.
    MediaServer(UUID id, std::string name, MediaServerType type);

    // Nothing without id or a known type; a stored sequence or port below 0 reads as absent.
    static std::optional<MediaServer> fromEntity(const MediaServerRow& row);

    // The same account: equal ids; else, when this record has a Plex server id, the same one;
    // else the same server, path, type, user id, scheme and port. Not symmetric: the stored
    // record goes on the left.
    bool operator==(const MediaServer& other) const;

    // A new client each call, carrying this record's id: a PlexServerFileProvider for Plex
    // (blocks while the server's addresses are probed, so never call it on the main queue), a
    // MediaServerFileProvider otherwise, with the credentials deciphered. Nothing when the
    // record lacks what its kind needs, a secret does not decipher, or no address answers.
    std::shared_ptr<FileProvider> makeFileProvider() const;
};

// JSON form: "id", "name", "showHiddenFiles" and "type" required; the rest written only when
// present, read as absent when missing or null; a value of the wrong kind fails the record.
void to_json(nlohmann::json& j, const MediaServer& v);
void from_json(const nlohmann::json& j, MediaServer& v);

// A titled group of rows of the server list: saved servers or kinds that can be added.
struct MediaServerGroup {
    using Item = std::variant<MediaServer, MediaServerType>;
    std::string name;
    std::vector<Item> items;

    // The group's servers when it holds servers only; nothing otherwise.
    std::optional<std::vector<MediaServer>> servers() const;
};
