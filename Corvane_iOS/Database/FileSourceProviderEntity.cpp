#include "Corvane_iOS/Database/FileSourceProviderEntity.h"

#include "Corvane_iOS/Model/FileSourceProvider.h"

namespace {
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription FileSourceProviderEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_FILE_SOURCE_PROVIDER_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    e.instantiate = [] { return std::make_shared<FileSourceProviderEntity>(); };
    return e;
}

// The credential texts arrive already encrypted by the account screens and are stored as given.
void FileSourceProviderEntity::fill(const FileSourceProvider& from) {
    setId(from.id);
    setName(from.name);
    setPath(from.path);
    setType(rawValue(from.type));
    setServer(from.server);
    setUsername(from.username);
    setUserId(from.userId);
    setPassword(from.password);
    setEmail(from.email);
    setDomain(from.domain);
    setSharedFolder(from.sharedFolder);
    setHttpScheme(from.httpScheme ? std::optional(rawValue(*from.httpScheme)) : std::nullopt);
    setHttpPort(from.httpPort.value_or(-1));
    setToken(from.token);
    setRefreshToken(from.refreshToken);
    setTokenExpireDate(from.tokenExpireDate);
    setRelativePathForDocumentsSandBox(from.relativePathForDocumentsSandBox);
    setIsEnable(from.isEnable);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
    setDeviceId(from.deviceId);
}
