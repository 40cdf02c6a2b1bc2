#include "ArdoFileProvider/MediaServer/PlexServer.h"
#include "ArdoFileProvider/MediaServer/PlexServerSection.h"

#include "ArdoFileProvider/Web/RFCDate.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text(const json& object, const char* key) {
    auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> boolean(const json& object, const char* key) {
    auto* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// Whole numbers only: a fraction or a text is not a port or an owner.
std::optional<int64_t> integer(const json& object, const char* key) {
    auto* value = member(object, key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    return value->get<int64_t>();
}

std::optional<Date> date(const json& object, const char* key) {
    auto value = text(object, key);
    if (!value) return std::nullopt;
    return dateFromRFCString(*value);
}

template <class T> void put(json& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

template <class T> void take(const json& in, const char* key, std::optional<T>& field) {
    auto found = in.find(key);
    if (found == in.end() || found->is_null()) field.reset();
    else field = found->get<T>();
}

void putDate(json& out, const char* key, const std::optional<Date>& value) {
    if (value) out[key] = value->timeIntervalSince1970() - Date::timeIntervalBetween1970AndReferenceDate;
}

void takeDate(const json& in, const char* key, std::optional<Date>& field) {
    auto found = in.find(key);
    if (found == in.end() || found->is_null()) field.reset();
    else field = Date::fromTimeIntervalSinceReferenceDate(found->get<double>());
}

} // namespace

std::optional<PlexServerSection> PlexServerSection::fromDictionary(const json& dictionary) {
    auto key = text(dictionary, "key");
    auto uuid = key ? text(dictionary, "uuid") : std::nullopt;
    auto scanner = uuid ? text(dictionary, "scanner") : std::nullopt;
    if (!scanner) return std::nullopt;
    PlexServerSection section;
    section.key = *key;
    section.uuid = *uuid;
    section.scannerType = PlexServerScanerTypeFromRawValue(*scanner);
    section.title = text(dictionary, "title").value_or("");
    section.type = text(dictionary, "type");
    section.agent = text(dictionary, "agent");
    section.language = text(dictionary, "language");
    section.allowSync = boolean(dictionary, "allowSync");
    section.filters = boolean(dictionary, "filters");
    section.refreshing = boolean(dictionary, "refreshing");
    section.content = boolean(dictionary, "content");
    section.directory = boolean(dictionary, "directory");
    section.hidden = integer(dictionary, "hidden");
    return section;
}

PlexServerConnection PlexServerConnection::fromDictionary(const json& dictionary) {
    PlexServerConnection connection;
    connection.address = text(dictionary, "address");
    connection.uri = text(dictionary, "uri");
    connection.port = integer(dictionary, "port");
    connection.local = boolean(dictionary, "local");
    connection.relay = boolean(dictionary, "relay");
    return connection;
}

std::optional<PlexServer> PlexServer::fromDictionary(const json& dictionary, const std::string& plexAccessToken) {
    auto id = text(dictionary, "clientIdentifier");
    if (!id) return std::nullopt;
    PlexServer server;
    server.id = *id;
    server.plexAccessToken = plexAccessToken;
    server.accessToken = text(dictionary, "accessToken").value_or("");
    server.name = text(dictionary, "name").value_or("");
    server.product = text(dictionary, "product");
    server.productVersion = text(dictionary, "productVersion");
    server.platform = text(dictionary, "platform");
    server.platformVersion = text(dictionary, "platformVersion");
    server.device = text(dictionary, "device");
    server.createdAt = date(dictionary, "createdAt");
    server.lastSeenAt = date(dictionary, "lastSeenAt");
    server.provides = text(dictionary, "provides");
    server.ownerId = integer(dictionary, "ownerId");
    server.sourceTitle = text(dictionary, "sourceTitle");
    server.publicAddress = text(dictionary, "publicAddress");
    server.owned = boolean(dictionary, "owned");
    server.home = boolean(dictionary, "home");
    server.synced = boolean(dictionary, "synced");
    server.relay = boolean(dictionary, "relay");
    server.presence = boolean(dictionary, "presence");
    server.httpsRequired = boolean(dictionary, "httpsRequired");
    server.publicAddressMatches = boolean(dictionary, "publicAddressMatches");
    server.dnsRebindingProtection = boolean(dictionary, "dnsRebindingProtection");
    server.natLoopbackSupported = boolean(dictionary, "natLoopbackSupported");
    // One element that is not an object spoils the whole list.
    if (auto* list = member(dictionary, "connections"); list && list->is_array()) {
        std::vector<PlexServerConnection> connections;
        bool allObjects = true;
        for (const auto& element : *list) {
            if (!element.is_object()) {
                allObjects = false;
                break;
            }
            connections.push_back(PlexServerConnection::fromDictionary(element));
        }
        if (allObjects) server.connections = std::move(connections);
    }
    return server;
}

void to_json(json& out, const PlexServerConnection& c) {
    out = json::object();
    put(out, "address", c.address);
    put(out, "uri", c.uri);
    put(out, "port", c.port);
    put(out, "local", c.local);
    put(out, "relay", c.relay);
}

void from_json(const json& in, PlexServerConnection& c) {
    take(in, "address", c.address);
    take(in, "uri", c.uri);
    take(in, "port", c.port);
    take(in, "local", c.local);
    take(in, "relay", c.relay);
}

void to_json(json& out, const PlexServer& s) {
    out = json::object();
    out["id"] = s.id;
    out["accessToken"] = s.accessToken;
    out["plexAccessToken"] = s.plexAccessToken;
    out["name"] = s.name;
    put(out, "product", s.product);
    put(out, "productVersion", s.productVersion);
    put(out, "platform", s.platform);
    put(out, "platformVersion", s.platformVersion);
    put(out, "device", s.device);
    putDate(out, "createdAt", s.createdAt);
    putDate(out, "lastSeenAt", s.lastSeenAt);
    put(out, "provides", s.provides);
    put(out, "ownerId", s.ownerId);
    put(out, "sourceTitle", s.sourceTitle);
    put(out, "publicAddress", s.publicAddress);
    put(out, "owned", s.owned);
    put(out, "home", s.home);
    put(out, "synced", s.synced);
    put(out, "relay", s.relay);
    put(out, "presence", s.presence);
    put(out, "httpsRequired", s.httpsRequired);
    put(out, "publicAddressMatches", s.publicAddressMatches);
    put(out, "dnsRebindingProtection", s.dnsRebindingProtection);
    put(out, "natLoopbackSupported", s.natLoopbackSupported);
    out["connections"] = s.connections;
}

void from_json(const json& in, PlexServer& s) {
    s.id = in.at("id").get<std::string>();
    s.accessToken = in.at("accessToken").get<std::string>();
    s.plexAccessToken = in.at("plexAccessToken").get<std::string>();
    s.name = in.at("name").get<std::string>();
    take(in, "product", s.product);
    take(in, "productVersion", s.productVersion);
    take(in, "platform", s.platform);
    take(in, "platformVersion", s.platformVersion);
    take(in, "device", s.device);
    takeDate(in, "createdAt", s.createdAt);
    takeDate(in, "lastSeenAt", s.lastSeenAt);
    take(in, "provides", s.provides);
    take(in, "ownerId", s.ownerId);
    take(in, "sourceTitle", s.sourceTitle);
    take(in, "publicAddress", s.publicAddress);
    take(in, "owned", s.owned);
    take(in, "home", s.home);
    take(in, "synced", s.synced);
    take(in, "relay", s.relay);
    take(in, "presence", s.presence);
    take(in, "httpsRequired", s.httpsRequired);
    take(in, "publicAddressMatches", s.publicAddressMatches);
    take(in, "dnsRebindingProtection", s.dnsRebindingProtection);
    take(in, "natLoopbackSupported", s.natLoopbackSupported);
    s.connections = in.at("connections").get<std::vector<PlexServerConnection>>();
}
