/*
 * Describes the MediaServerEntity row, which declares no relationships, and copies a MediaServer
 * record onto it. fill hands strings on unchanged, so the credentials must already be cipher text
 * in the record by then.
 */
#include "Corvane_iOS/Database/MediaServerEntity.h"

#include "Corvane_iOS/Model/MediaServer.h"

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

void MediaServerEntity::fill(const MediaServer& from) {
    setId(from.id);
    setName(from.name);
    // A missing sequence or httpPort is stored as -1, so readers of the row must take -1 as unset:
    // port 8080 stores 8080, no port stores -1.
    setSequence(from.sequence.value_or(-1));
    setServer(from.server);
    // An absent scheme stays absent instead of becoming an empty string.
    setHttpScheme(from.httpScheme ? std::optional<std::string>(rawValue(*from.httpScheme)) : std::nullopt);
    setHttpPort(from.httpPort.value_or(-1));
    setUsername(from.username);
    setPassword(from.password);
    setUserId(from.userId);
    setToken(from.token);
    setPlexServerId(from.plexServerId);
    setPlexAccessToken(from.plexAccessToken);
    setPath(from.path);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
    setShowHiddenFiles(from.showHiddenFiles);
    setType(rawValue(from.type));
    setPrimaryImage(from.primaryImage);
}
