#pragma once
// What the Plex account service reports about the servers an account reaches: one resource
// with its published addresses. Read from the service's decoded JSON with type tests (a
// number sent as text counts as absent), and kept in memory; a saved server is stored as a
// media-server record of its own.

#include "Platform/Foundation/Date.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PlexServerConnection {
    std::optional<std::string> address;
    std::optional<std::string> uri;
    std::optional<int64_t> port;
    std::optional<bool> local;
    std::optional<bool> relay;

    // Never fails: keys that are absent or of another type stay absent.
    static PlexServerConnection fromDictionary(const nlohmann::json& dictionary);
    bool operator==(const PlexServerConnection&) const = default;
};

struct PlexServer {
    std::string id; // the server's client identifier
    std::string accessToken; // the token this server is called with; a secret
    std::string plexAccessToken; // the account token the list was read with; a secret
    std::string name;
    std::optional<std::string> product;
    std::optional<std::string> productVersion;
    std::optional<std::string> platform;
    std::optional<std::string> platformVersion;
    std::optional<std::string> device;
    std::optional<Date> createdAt;
    std::optional<Date> lastSeenAt;
    std::optional<std::string> provides;
    std::optional<int64_t> ownerId;
    std::optional<std::string> sourceTitle;
    std::optional<std::string> publicAddress;
    std::optional<bool> owned;
    std::optional<bool> home;
    std::optional<bool> synced;
    std::optional<bool> relay;
    std::optional<bool> presence;
    std::optional<bool> httpsRequired;
    std::optional<bool> publicAddressMatches;
    std::optional<bool> dnsRebindingProtection;
    std::optional<bool> natLoopbackSupported;
    std::vector<PlexServerConnection> connections;

    // None without a text "clientIdentifier".
    static std::optional<PlexServer> fromDictionary(const nlohmann::json& dictionary,
                                                    const std::string& plexAccessToken);
    bool operator==(const PlexServer&) const = default;
};

// The records' own JSON form: the field names as keys, optional fields only when present,
// dates as seconds since the reference date. Decoding throws nlohmann::json::exception when a
// required field is missing or of another type.
void to_json(nlohmann::json& out, const PlexServerConnection& connection);
void from_json(const nlohmann::json& in, PlexServerConnection& connection);
void to_json(nlohmann::json& out, const PlexServer& server);
void from_json(const nlohmann::json& in, PlexServer& server);
