#pragma once
// A movie read from a movie NFO side file.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalScrapperFileInfoEntity;
struct LocalMovieInfo;

class LocalMovieInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "LocalMovieInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_LOCAL_MOVIE_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_LOCAL_MOVIE_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    std::shared_ptr<LocalScrapperFileInfoEntity> localScrapperFileInfo() const;
    void setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value);

    // Copies the record's attributes onto the row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const LocalMovieInfo& from);
};
