#include "Corvane_iOS/Model/MediaServer.h"

MediaServer::MediaServer(UUID id, std::string name, MediaServerType type)
    : id(id), name(std::move(name)), createDate(Date::now()), updateDate(Date::now()), type(type) {}

std::optional<MediaServer> MediaServer::fromEntity(const MediaServerRow& row) {
    if (!row.id || !row.type) return std::nullopt;
    auto type = MediaServerTypeFromRawValue(*row.type);
    if (!type) return std::nullopt;
    MediaServer s;
    s.id = *row.id;
    s.type = *type;
    s.sequence = row.sequence >= 0 ? std::optional<int64_t>(row.sequence) : std::nullopt;
    s.name = row.name.value_or("");
    s.server = row.server;
    if (row.httpScheme == "http") s.httpScheme = SchemaType::http;
    if (row.httpScheme == "https") s.httpScheme = SchemaType::https;
    s.httpPort = row.httpPort >= 0 ? std::optional<int64_t>(row.httpPort) : std::nullopt;
    s.username = row.username;
    s.password = row.password;
    s.userId = row.userId;
    s.token = row.token;
    s.plexServerId = row.plexServerId;
    s.plexAccessToken = row.plexAccessToken;
    s.path = row.path;
    s.createDate = row.createDate;
    s.updateDate = row.updateDate;
    s.showHiddenFiles = row.showHiddenFiles;
    s.primaryImage = row.primaryImage;
    return s;
}

bool MediaServer::operator==(const MediaServer& o) const {
    if (id == o.id) return true;
    if (plexServerId) return plexServerId == o.plexServerId;
    return server == o.server && path == o.path && type == o.type && userId == o.userId && httpScheme == o.httpScheme &&
           httpPort == o.httpPort;
}
