/*
 * Holds the stored form of a provider account: how it is made new, read from a database row,
 * compared with another account and turned into JSON and back. Reading a row copies logins and
 * tokens as they stand, and deciphering is left to the code that builds a connection. Comparison
 * depends on the account's kind, because what identifies a network server differs from what
 * identifies a cloud drive.
 */
#include "Corvane_iOS/Model/FileSourceProvider.h"

#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Platform/Foundation/StringCompare.h"

using ModelCoding::get;
using ModelCoding::put;

FileSourceProvider::FileSourceProvider(UUID id, std::string name, FileSourceProviderType type)
    : id(id), name(std::move(name)), type(type), isEnable(true) {
    // The clock is read once, so a new account starts with exactly equal creation and update
    // dates.
    Date now = Date::now();
    createDate = now;
    updateDate = now;
}

std::optional<FileSourceProvider> FileSourceProvider::fromEntity(const FileSourceProviderRow& row) {
    if (!row.id || !row.type) return std::nullopt;
    auto type = FileSourceProviderTypeFromRawValue(*row.type);
    if (!type) return std::nullopt;
    FileSourceProvider p;
    p.id = *row.id;
    p.name = row.name.value_or("");
    p.path = row.path;
    p.type = *type;
    p.server = row.server;
    p.username = row.username;
    p.userId = row.userId;
    p.password = row.password;
    p.email = row.email;
    p.domain = row.domain;
    p.sharedFolder = row.sharedFolder;
    // A scheme that cannot be read does not reject the row, unlike an unknown type above.
    if (row.httpScheme) p.httpScheme = SchemaTypeFromRawValue(*row.httpScheme);
    // A negative port is dropped and left absent, so a default can apply later. Port 0 is kept.
    if (row.httpPort && *row.httpPort >= 0) p.httpPort = row.httpPort;
    p.token = row.token;
    p.refreshToken = row.refreshToken;
    p.tokenExpireDate = row.tokenExpireDate;
    p.relativePathForDocumentsSandBox = row.relativePathForDocumentsSandBox;
    p.isEnable = row.isEnable;
    p.createDate = row.createDate;
    p.updateDate = row.updateDate;
    p.deviceId = row.deviceId;
    return p;
}

namespace {
// Host names ignore case, so "NAS.local" equals "nas.local". Two absent servers match, but an
// absent one does not match a present one.
bool sameServer(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return compare(*a, *b, caseInsensitive) == ComparisonResult::orderedSame;
}
} // namespace

bool FileSourceProvider::operator==(const FileSourceProvider& o) const {
    // Equal ids settle it before any field is read, so an edited copy of an account still equals
    // the original.
    if (id == o.id) return true;
    if (type != o.type) return false;
    using T = FileSourceProviderType;
    // The switch has no default, which lets a compiler warn when a new kind is added without a
    // rule of its own.
    switch (type) {
    case T::Local:
        return path == o.path;
    case T::SMB:
        return sameServer(server, o.server) && sameSecret(username, o.username) &&
               sameSecret(password, o.password) && domain == o.domain && sharedFolder == o.sharedFolder;
    case T::WebDAV:
        // Scheme and port are compared as stored, so an absent port does not equal an explicit 80.
        return sameServer(server, o.server) && httpScheme == o.httpScheme && httpPort == o.httpPort &&
               sameSecret(username, o.username) && sameSecret(password, o.password) && path == o.path;
    case T::Dropbox:
    case T::OneDrive:
    case T::GoogleDrive:
        // These drives are matched by e-mail address, the same field driveConfig demands for them.
        return email == o.email;
    case T::BaiduDrive:
    case T::AliyunDrive:
    case T::Premiumize:
    case T::Yun139:
    case T::Drive123:
    case T::Drive115:
    case T::Drive189:
        return username == o.username;
    // Nothing here identifies such an account, so two of them are equal just when their ids are.
    case T::otherDrives:
        return false;
    }
    return false;
}

// Passwords and tokens are passed on as the record holds them; nothing is deciphered on the way
// out.
void to_json(nlohmann::json& j, const FileSourceProvider& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "name", v.name);
    put(j, "path", v.path);
    put(j, "type", v.type);
    put(j, "server", v.server);
    put(j, "username", v.username);
    put(j, "userId", v.userId);
    put(j, "password", v.password);
    put(j, "email", v.email);
    put(j, "domain", v.domain);
    put(j, "sharedFolder", v.sharedFolder);
    put(j, "httpScheme", v.httpScheme);
    put(j, "httpPort", v.httpPort);
    put(j, "token", v.token);
    put(j, "refreshToken", v.refreshToken);
    put(j, "tokenExpireDate", v.tokenExpireDate);
    put(j, "relativePathForDocumentsSandBox", v.relativePathForDocumentsSandBox);
    put(j, "isEnable", v.isEnable);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "deviceId", v.deviceId);
}

void from_json(const nlohmann::json& j, FileSourceProvider& v) {
    // Checked before any field is read. Each key below pairs with one in to_json, so a new field
    // has to be added in both functions to survive a round trip.
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "name", v.name);
    get(j, "path", v.path);
    get(j, "type", v.type);
    get(j, "server", v.server);
    get(j, "username", v.username);
    get(j, "userId", v.userId);
    get(j, "password", v.password);
    get(j, "email", v.email);
    get(j, "domain", v.domain);
    get(j, "sharedFolder", v.sharedFolder);
    get(j, "httpScheme", v.httpScheme);
    get(j, "httpPort", v.httpPort);
    get(j, "token", v.token);
    get(j, "refreshToken", v.refreshToken);
    get(j, "tokenExpireDate", v.tokenExpireDate);
    get(j, "relativePathForDocumentsSandBox", v.relativePathForDocumentsSandBox);
    get(j, "isEnable", v.isEnable);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "deviceId", v.deviceId);
}
