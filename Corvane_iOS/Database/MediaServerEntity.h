#pragma once
// One saved media-server account. password, token and plexAccessToken are kept in the app's
// string cipher, like every other stored account: their accessors take and give plain text, the
// column holds the cipher's Base64 text. A value that does not decrypt reads as absent.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>


class MediaServerEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "MediaServerEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kId = 0,
        kName = 1,
        kSequence = 2,
        kServer = 3,
        kHttpScheme = 4,
        kHttpPort = 5,
        kUsername = 6,
        kPassword = 7,
        kUserId = 8,
        kToken = 9,
        kPlexServerId = 10,
        kPlexAccessToken = 11,
        kPath = 12,
        kCreateDate = 13,
        kUpdateDate = 14,
        kShowHiddenFiles = 15,
        kType = 16,
        kPrimaryImage = 17,
    };

    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    int64_t sequence() const { return integerValue(kSequence); }
    void setSequence(int64_t value) { setPrimitiveValue(kSequence, toSQL(value)); }
    std::optional<std::string> server() const { return stringValue(kServer); }
    void setServer(const std::optional<std::string>& value) { setPrimitiveValue(kServer, toSQL(value)); }
    std::optional<std::string> httpScheme() const { return stringValue(kHttpScheme); }
    void setHttpScheme(const std::optional<std::string>& value) { setPrimitiveValue(kHttpScheme, toSQL(value)); }
    int64_t httpPort() const { return integerValue(kHttpPort); }
    void setHttpPort(int64_t value) { setPrimitiveValue(kHttpPort, toSQL(value)); }
    std::optional<std::string> username() const { return stringValue(kUsername); }
    void setUsername(const std::optional<std::string>& value) { setPrimitiveValue(kUsername, toSQL(value)); }
    // Plain text in and out; stored encrypted.
    std::optional<std::string> password() const;
    void setPassword(const std::optional<std::string>& value);
    std::optional<std::string> storedPassword() const { return stringValue(kPassword); }
    std::optional<std::string> userId() const { return stringValue(kUserId); }
    void setUserId(const std::optional<std::string>& value) { setPrimitiveValue(kUserId, toSQL(value)); }
    // Plain text in and out; stored encrypted.
    std::optional<std::string> token() const;
    void setToken(const std::optional<std::string>& value);
    std::optional<std::string> storedToken() const { return stringValue(kToken); }
    std::optional<std::string> plexServerId() const { return stringValue(kPlexServerId); }
    void setPlexServerId(const std::optional<std::string>& value) { setPrimitiveValue(kPlexServerId, toSQL(value)); }
    // Plain text in and out; stored encrypted.
    std::optional<std::string> plexAccessToken() const;
    void setPlexAccessToken(const std::optional<std::string>& value);
    std::optional<std::string> storedPlexAccessToken() const { return stringValue(kPlexAccessToken); }
    std::optional<std::string> path() const { return stringValue(kPath); }
    void setPath(const std::optional<std::string>& value) { setPrimitiveValue(kPath, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    bool showHiddenFiles() const { return boolValue(kShowHiddenFiles); }
    void setShowHiddenFiles(bool value) { setPrimitiveValue(kShowHiddenFiles, toSQL(value)); }
    std::optional<std::string> type() const { return stringValue(kType); }
    void setType(const std::optional<std::string>& value) { setPrimitiveValue(kType, toSQL(value)); }
    std::optional<std::string> primaryImage() const { return stringValue(kPrimaryImage); }
    void setPrimaryImage(const std::optional<std::string>& value) { setPrimitiveValue(kPrimaryImage, toSQL(value)); }
};
