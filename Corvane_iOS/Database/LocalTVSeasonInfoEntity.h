#pragma once
// A season read from a season NFO side file.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct LocalTVSeasonInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalScrapperFileInfoEntity;
class LocalTVInfoEntity;

class LocalTVSeasonInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "LocalTVSeasonInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kCreateDate = 0,
        kId = 1,
        kName = 2,
        kOverview = 3,
        kReleaseDate = 4,
        kSeasonNumber = 5,
        kUpdateDate = 6,
    };

    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<std::string> overview() const { return stringValue(kOverview); }
    void setOverview(const std::optional<std::string>& value) { setPrimitiveValue(kOverview, toSQL(value)); }
    std::optional<Date> releaseDate() const { return dateValue(kReleaseDate); }
    void setReleaseDate(const std::optional<Date>& value) { setPrimitiveValue(kReleaseDate, toSQL(value)); }
    int16_t seasonNumber() const { return static_cast<int16_t>(integerValue(kSeasonNumber)); }
    void setSeasonNumber(int64_t value) { setPrimitiveValue(kSeasonNumber, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }

    std::shared_ptr<LocalScrapperFileInfoEntity> localScrapperFileInfo() const;
    void setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value);
    std::shared_ptr<LocalTVInfoEntity> tv() const;
    void setTv(const std::shared_ptr<LocalTVInfoEntity>& value);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const LocalTVSeasonInfo& from);
};
