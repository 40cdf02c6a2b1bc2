#pragma once
// The technical data of one video file.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct MediaItemLocalInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaItemEntity;

class MediaInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "MediaInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_MEDIA_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_MEDIA_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    std::shared_ptr<MediaItemEntity> mediaItem() const;
    void setMediaItem(const std::shared_ptr<MediaItemEntity>& value);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemLocalInfo& from);
};
