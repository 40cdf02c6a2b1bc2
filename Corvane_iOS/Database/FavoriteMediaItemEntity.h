#pragma once
// One favourite; refers to its media item by id.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>


class FavoriteMediaItemEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "FavoriteMediaItemEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kId = 0,
        kUpdateDate = 1,
        kBackdropImage = 2,
        kCloudDriveFileID = 3,
        kCreateDate = 4,
        kMediaItemId = 5,
        kMediaItemPath = 6,
        kMovieCollectionTmdbId = 7,
        kThumbnailImage = 8,
        kTvTmdbId = 9,
        kType = 10,
    };

    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    std::optional<URL> backdropImage() const { return urlValue(kBackdropImage); }
    void setBackdropImage(const std::optional<URL>& value) { setPrimitiveValue(kBackdropImage, toSQL(value)); }
    std::optional<std::string> cloudDriveFileID() const { return stringValue(kCloudDriveFileID); }
    void setCloudDriveFileID(const std::optional<std::string>& value) { setPrimitiveValue(kCloudDriveFileID, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<UUID> mediaItemId() const { return uuidValue(kMediaItemId); }
    void setMediaItemId(const std::optional<UUID>& value) { setPrimitiveValue(kMediaItemId, toSQL(value)); }
    std::optional<std::string> mediaItemPath() const { return stringValue(kMediaItemPath); }
    void setMediaItemPath(const std::optional<std::string>& value) { setPrimitiveValue(kMediaItemPath, toSQL(value)); }
    int64_t movieCollectionTmdbId() const { return integerValue(kMovieCollectionTmdbId); }
    void setMovieCollectionTmdbId(int64_t value) { setPrimitiveValue(kMovieCollectionTmdbId, toSQL(value)); }
    std::optional<URL> thumbnailImage() const { return urlValue(kThumbnailImage); }
    void setThumbnailImage(const std::optional<URL>& value) { setPrimitiveValue(kThumbnailImage, toSQL(value)); }
    int64_t tvTmdbId() const { return integerValue(kTvTmdbId); }
    void setTvTmdbId(int64_t value) { setPrimitiveValue(kTvTmdbId, toSQL(value)); }
    std::optional<std::string> type() const { return stringValue(kType); }
    void setType(const std::optional<std::string>& value) { setPrimitiveValue(kType, toSQL(value)); }
};
