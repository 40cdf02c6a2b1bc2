#pragma once
// A saved media-server account (Emby, Jellyfin, Plex, FNOS). A plain value; the credentials
// (username, password, token, plexAccessToken) are the app's string cipher text.
// Stand-in shape until the media-server home brings its own record: the fields, equality and
// copies the library store needs.

#include "Corvane_iOS/Model/EntityFields.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <memory>
#include <optional>
#include <string>

// What the library store hands over of one stored MediaServerEntity row.
struct MediaServerRow {
    CORVANE_MEDIA_SERVER_FIELDS(CORVANE_ROW_MEMBER)
};

class MediaServerFileProvider;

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

    // The client of a saved Emby, Jellyfin or fnOS server, its user name, password and token
    // deciphered; nothing for Plex, or without a user name or password that deciphers.
    // Stand-in until the media-server home (issue 94) completes it.
    std::shared_ptr<MediaServerFileProvider> makeFileProvider() const;
};
