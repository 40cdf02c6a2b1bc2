#pragma once
// A folder of a file source whose videos are hidden from the library.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct PrivacyFolder;

#include <memory>
#include <optional>
#include <string>
#include <vector>


class PrivacyFolderEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "PrivacyFolderEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kId = 0,
        kFileSourceProviderID = 1,
        kFileSourceID = 2,
        kFileSourceProviderType = 3,
        kPath = 4,
        kCloudDriveFileID = 5,
        kCreateDate = 6,
        kUpdateDate = 7,
    };

    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<UUID> fileSourceProviderID() const { return uuidValue(kFileSourceProviderID); }
    void setFileSourceProviderID(const std::optional<UUID>& value) { setPrimitiveValue(kFileSourceProviderID, toSQL(value)); }
    std::optional<UUID> fileSourceID() const { return uuidValue(kFileSourceID); }
    void setFileSourceID(const std::optional<UUID>& value) { setPrimitiveValue(kFileSourceID, toSQL(value)); }
    std::optional<std::string> fileSourceProviderType() const { return stringValue(kFileSourceProviderType); }
    void setFileSourceProviderType(const std::optional<std::string>& value) { setPrimitiveValue(kFileSourceProviderType, toSQL(value)); }
    std::optional<std::string> path() const { return stringValue(kPath); }
    void setPath(const std::optional<std::string>& value) { setPrimitiveValue(kPath, toSQL(value)); }
    std::optional<std::string> cloudDriveFileID() const { return stringValue(kCloudDriveFileID); }
    void setCloudDriveFileID(const std::optional<std::string>& value) { setPrimitiveValue(kCloudDriveFileID, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const PrivacyFolder& from);
};
