#include "Corvane_iOS/Model/MediaServer.h"

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIKitErrors.h"

using ModelCoding::get;
using ModelCoding::put;

namespace {

std::optional<std::string> deciphered(const std::optional<std::string>& text) {
    return text ? aesDecrypted(*text) : std::nullopt;
}

// The probe of a Plex server's addresses can take up to the open-server wait: on the main
// queue that is a frozen window, so it is reported as a programming error (tests fail on it).
std::shared_ptr<FileProvider> plexClient(const MediaServer& record) {
    if (DispatchQueue::isMainThread()) {
        CXLogger::error("[MediaServer] a Plex client is made on the main queue");
        reportUIKitError("a Plex client is made on the main queue; use a work queue");
    }
    MediaServerConfig config;
    config.name = record.name;
    config.plexServerId = record.plexServerId;
    config.plexAccessToken = deciphered(record.plexAccessToken);
    config.token = deciphered(record.token);
    // Without both the factory would take the Emby road, which has no address here.
    if (!config.plexServerId || !config.plexAccessToken) return nullptr;
    auto provider = std::dynamic_pointer_cast<PlexServerFileProvider>(fileProvider(CloudFileConfig(config)));
    if (!provider) return nullptr;
    provider->mediaServerId = record.id;
    return provider;
}

} // namespace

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

std::shared_ptr<FileProvider> MediaServer::makeFileProvider() const {
    if (type == MediaServerType::Plex) return plexClient(*this);
    auto user = deciphered(username);
    auto secret = deciphered(password);
    if (!user || !secret) return nullptr;
    MediaServerConfig config;
    config.name = name;
    config.isFunOS = type == MediaServerType::FNOS;
    config.server = server;
    config.httpScheme = httpScheme;
    config.httpPort = httpPort;
    config.user = user;
    config.password = secret;
    config.token = deciphered(token);
    config.userId = userId;
    config.path = path;
    // The factory's own road needs an address, a scheme and a port.
    if (!server || !httpScheme || !httpPort) return nullptr;
    auto provider = std::dynamic_pointer_cast<MediaServerFileProvider>(fileProvider(CloudFileConfig(config)));
    if (!provider) return nullptr;
    provider->setMediaServerId(id);
    if (type == MediaServerType::Emby) provider->setEmbyMediaServerName(name);
    if (type == MediaServerType::FNOS) provider->setIsFunOS(true);
    return provider;
}

void to_json(nlohmann::json& j, const MediaServer& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "sequence", v.sequence);
    put(j, "name", v.name);
    put(j, "server", v.server);
    put(j, "httpScheme", v.httpScheme);
    put(j, "httpPort", v.httpPort);
    put(j, "username", v.username);
    put(j, "password", v.password);
    put(j, "userId", v.userId);
    put(j, "token", v.token);
    put(j, "plexServerId", v.plexServerId);
    put(j, "plexAccessToken", v.plexAccessToken);
    put(j, "path", v.path);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "showHiddenFiles", v.showHiddenFiles);
    put(j, "type", v.type);
    put(j, "primaryImage", v.primaryImage);
}

void from_json(const nlohmann::json& j, MediaServer& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "sequence", v.sequence);
    get(j, "name", v.name);
    get(j, "server", v.server);
    get(j, "httpScheme", v.httpScheme);
    get(j, "httpPort", v.httpPort);
    get(j, "username", v.username);
    get(j, "password", v.password);
    get(j, "userId", v.userId);
    get(j, "token", v.token);
    get(j, "plexServerId", v.plexServerId);
    get(j, "plexAccessToken", v.plexAccessToken);
    get(j, "path", v.path);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "showHiddenFiles", v.showHiddenFiles);
    get(j, "type", v.type);
    get(j, "primaryImage", v.primaryImage);
}

std::optional<std::vector<MediaServer>> MediaServerGroup::servers() const {
    std::vector<MediaServer> out;
    for (const auto& item : items) {
        auto server = std::get_if<MediaServer>(&item);
        if (!server) return std::nullopt;
        out.push_back(*server);
    }
    return out;
}
