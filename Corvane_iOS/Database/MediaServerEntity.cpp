#include "Corvane_iOS/Database/MediaServerEntity.h"

#include "Corvane_iOS/App/Foundation/StringCipher.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription MediaServerEntity::entityDescription() {
    using T = NSAttributeType;
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {
        {"id", T::UUID, false, true},
        {"name", T::String},
        {"sequence", T::Integer64},
        {"server", T::String},
        {"httpScheme", T::String},
        {"httpPort", T::Integer64},
        {"username", T::String},
        {"password", T::String},
        {"userId", T::String},
        {"token", T::String},
        {"plexServerId", T::String},
        {"plexAccessToken", T::String},
        {"path", T::String, true},
        {"createDate", T::Date},
        {"updateDate", T::Date},
        {"showHiddenFiles", T::Boolean},
        {"type", T::String},
        {"primaryImage", T::String},
    };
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

