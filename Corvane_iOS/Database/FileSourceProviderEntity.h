#pragma once
// One configured server or drive account. Its credentials arrive already encrypted by the account screens and are stored as given.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct FileSourceProvider;

#include <memory>
#include <optional>
#include <string>
#include <vector>


class FileSourceProviderEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "FileSourceProviderEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }
    static NSBatchUpdateRequest batchUpdateRequest() { return NSBatchUpdateRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kDomain = 0,
        kEmail = 1,
        kHttpPort = 2,
        kHttpScheme = 3,
        kId = 4,
        kName = 5,
        kPassword = 6,
        kPath = 7,
        kServer = 8,
        kSharedFolder = 9,
        kType = 10,
        kUserId = 11,
        kUsername = 12,
        kToken = 13,
        kRefreshToken = 14,
        kTokenExpireDate = 15,
        kRelativePathForDocumentsSandBox = 16,
        kIsEnable = 17,
        kCreateDate = 18,
        kUpdateDate = 19,
        kDeviceId = 20,
    };

    std::optional<std::string> domain() const { return stringValue(kDomain); }
    void setDomain(const std::optional<std::string>& value) { setPrimitiveValue(kDomain, toSQL(value)); }
    std::optional<std::string> email() const { return stringValue(kEmail); }
    void setEmail(const std::optional<std::string>& value) { setPrimitiveValue(kEmail, toSQL(value)); }
    int64_t httpPort() const { return integerValue(kHttpPort); }
    void setHttpPort(int64_t value) { setPrimitiveValue(kHttpPort, toSQL(value)); }
    std::optional<std::string> httpScheme() const { return stringValue(kHttpScheme); }
    void setHttpScheme(const std::optional<std::string>& value) { setPrimitiveValue(kHttpScheme, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<std::string> password() const { return stringValue(kPassword); }
    void setPassword(const std::optional<std::string>& value) { setPrimitiveValue(kPassword, toSQL(value)); }
    std::optional<std::string> path() const { return stringValue(kPath); }
    void setPath(const std::optional<std::string>& value) { setPrimitiveValue(kPath, toSQL(value)); }
    std::optional<std::string> server() const { return stringValue(kServer); }
    void setServer(const std::optional<std::string>& value) { setPrimitiveValue(kServer, toSQL(value)); }
    std::optional<std::string> sharedFolder() const { return stringValue(kSharedFolder); }
    void setSharedFolder(const std::optional<std::string>& value) { setPrimitiveValue(kSharedFolder, toSQL(value)); }
    std::optional<std::string> type() const { return stringValue(kType); }
    void setType(const std::optional<std::string>& value) { setPrimitiveValue(kType, toSQL(value)); }
    std::optional<std::string> userId() const { return stringValue(kUserId); }
    void setUserId(const std::optional<std::string>& value) { setPrimitiveValue(kUserId, toSQL(value)); }
    std::optional<std::string> username() const { return stringValue(kUsername); }
    void setUsername(const std::optional<std::string>& value) { setPrimitiveValue(kUsername, toSQL(value)); }
    std::optional<std::string> token() const { return stringValue(kToken); }
    void setToken(const std::optional<std::string>& value) { setPrimitiveValue(kToken, toSQL(value)); }
    std::optional<std::string> refreshToken() const { return stringValue(kRefreshToken); }
    void setRefreshToken(const std::optional<std::string>& value) { setPrimitiveValue(kRefreshToken, toSQL(value)); }
    std::optional<Date> tokenExpireDate() const { return dateValue(kTokenExpireDate); }
    void setTokenExpireDate(const std::optional<Date>& value) { setPrimitiveValue(kTokenExpireDate, toSQL(value)); }
    std::optional<std::string> relativePathForDocumentsSandBox() const { return stringValue(kRelativePathForDocumentsSandBox); }
    void setRelativePathForDocumentsSandBox(const std::optional<std::string>& value) { setPrimitiveValue(kRelativePathForDocumentsSandBox, toSQL(value)); }
    bool isEnable() const { return boolValue(kIsEnable); }
    void setIsEnable(bool value) { setPrimitiveValue(kIsEnable, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    std::optional<std::string> deviceId() const { return stringValue(kDeviceId); }
    void setDeviceId(const std::optional<std::string>& value) { setPrimitiveValue(kDeviceId, toSQL(value)); }

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const FileSourceProvider& from);
};
