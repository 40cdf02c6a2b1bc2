#pragma once
// One playlist.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PlaylistMediaItemEntity;

class PlaylistEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "PlaylistEntity";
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
        kCreateDate = 2,
        kUpdateDate = 3,
        kMediaItemsCount = 4,
    };

    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    int64_t mediaItemsCount() const { return integerValue(kMediaItemsCount); }
    void setMediaItemsCount(int64_t value) { setPrimitiveValue(kMediaItemsCount, toSQL(value)); }

    std::vector<std::shared_ptr<PlaylistMediaItemEntity>> mediaItems() const;
    void addMediaItemsObject(const std::shared_ptr<PlaylistMediaItemEntity>& value);
    void addMediaItems(const std::vector<std::shared_ptr<PlaylistMediaItemEntity>>& values);
    void removeMediaItemsObject(const std::shared_ptr<PlaylistMediaItemEntity>& value);
    void setMediaItems(const std::vector<std::shared_ptr<PlaylistMediaItemEntity>>& values);
};
