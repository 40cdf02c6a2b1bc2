#include "Corvane_iOS/Model/MediaServer.h"

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"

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

std::shared_ptr<MediaServerFileProvider> MediaServer::makeFileProvider() const {
    if (type == MediaServerType::Plex) return nullptr;
    auto user = username ? aesDecrypted(*username) : std::nullopt;
    auto secret = password ? aesDecrypted(*password) : std::nullopt;
    if (!user || !secret) return nullptr;
    MediaServerConfig config;
    config.name = name;
    config.isFunOS = type == MediaServerType::FNOS;
    config.server = server;
    config.httpScheme = httpScheme;
    config.httpPort = httpPort;
    config.user = user;
    config.password = secret;
    config.token = token ? aesDecrypted(*token) : std::nullopt;
    config.userId = userId;
    config.path = path;
    auto provider = mediaServerFileProvider(config);
    if (!provider) return nullptr;
    provider->setMediaServerId(id);
    if (type == MediaServerType::Emby) provider->setEmbyMediaServerName(name);
    if (type == MediaServerType::FNOS) provider->setIsFunOS(true);
    return provider;
}
