#pragma once
// A season read from a season NFO side file.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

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
    enum Attribute : int { CORVANE_LOCAL_TV_SEASON_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_LOCAL_TV_SEASON_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    std::shared_ptr<LocalScrapperFileInfoEntity> localScrapperFileInfo() const;
    void setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value);
    std::shared_ptr<LocalTVInfoEntity> tv() const;
    void setTv(const std::shared_ptr<LocalTVInfoEntity>& value);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const LocalTVSeasonInfo& from);
};
