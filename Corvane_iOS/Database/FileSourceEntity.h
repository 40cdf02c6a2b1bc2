#pragma once
// One library folder on a provider.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct FileSource;

#include <memory>
#include <optional>
#include <string>
#include <vector>


class FileSourceEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "FileSourceEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }
    static NSBatchUpdateRequest batchUpdateRequest() { return NSBatchUpdateRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kCreateDate = 0,
        kId = 1,
        kIsEnable = 2,
        kName = 3,
        kPath = 4,
        kProviderId = 5,
        kProviderType = 6,
        kRelativePathForDocumentsSandBox = 7,
        kShare = 8,
        kUpdateDate = 9,
    };

    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    bool isEnable() const { return boolValue(kIsEnable); }
    void setIsEnable(bool value) { setPrimitiveValue(kIsEnable, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<std::string> path() const { return stringValue(kPath); }
    void setPath(const std::optional<std::string>& value) { setPrimitiveValue(kPath, toSQL(value)); }
    std::optional<UUID> providerId() const { return uuidValue(kProviderId); }
    void setProviderId(const std::optional<UUID>& value) { setPrimitiveValue(kProviderId, toSQL(value)); }
    std::optional<std::string> providerType() const { return stringValue(kProviderType); }
    void setProviderType(const std::optional<std::string>& value) { setPrimitiveValue(kProviderType, toSQL(value)); }
    std::optional<std::string> relativePathForDocumentsSandBox() const { return stringValue(kRelativePathForDocumentsSandBox); }
    void setRelativePathForDocumentsSandBox(const std::optional<std::string>& value) { setPrimitiveValue(kRelativePathForDocumentsSandBox, toSQL(value)); }
    std::optional<std::string> share() const { return stringValue(kShare); }
    void setShare(const std::optional<std::string>& value) { setPrimitiveValue(kShare, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const FileSource& from);
};
