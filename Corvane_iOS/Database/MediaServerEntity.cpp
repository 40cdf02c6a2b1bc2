#include "Corvane_iOS/Database/MediaServerEntity.h"

#include "Corvane_iOS/App/Foundation/StringCipher.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription MediaServerEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_MEDIA_SERVER_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.instantiate = [] { return std::make_shared<MediaServerEntity>(); };
    return e;
}

std::optional<std::string> MediaServerEntity::password() const {
    auto stored = stringValue(kPassword);
    if (!stored) return std::nullopt;
    return aesDecrypted(*stored);
}

void MediaServerEntity::setPassword(const std::optional<std::string>& value) {
    setPrimitiveValue(kPassword, toSQL(value ? aesEncrypted(*value) : std::nullopt));
}

std::optional<std::string> MediaServerEntity::token() const {
    auto stored = stringValue(kToken);
    if (!stored) return std::nullopt;
    return aesDecrypted(*stored);
}

void MediaServerEntity::setToken(const std::optional<std::string>& value) {
    setPrimitiveValue(kToken, toSQL(value ? aesEncrypted(*value) : std::nullopt));
}

std::optional<std::string> MediaServerEntity::plexAccessToken() const {
    auto stored = stringValue(kPlexAccessToken);
    if (!stored) return std::nullopt;
    return aesDecrypted(*stored);
}

void MediaServerEntity::setPlexAccessToken(const std::optional<std::string>& value) {
    setPrimitiveValue(kPlexAccessToken, toSQL(value ? aesEncrypted(*value) : std::nullopt));
}

