#pragma once
// One side file (an NFO file or an image) found next to videos.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalMovieInfoEntity;
class LocalTVEpisodeInfoEntity;
class LocalTVInfoEntity;
class LocalTVSeasonInfoEntity;
class MediaItemEntity;

class LocalScrapperFileInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "LocalScrapperFileInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kCloudDriveFileID = 0,
        kCreateDate = 1,
        kFileName = 2,
        kFileSourceID = 3,
        kFileSourceProviderID = 4,
        kFileSourceProviderType = 5,
        kFileType = 6,
        kId = 7,
        kLocalPath = 8,
        kImageType = 9,
        kHasMatched = 10,
        kPath = 11,
        kRealPath = 12,
        kUpdateDate = 13,
    };

    std::optional<std::string> cloudDriveFileID() const { return stringValue(kCloudDriveFileID); }
    void setCloudDriveFileID(const std::optional<std::string>& value) { setPrimitiveValue(kCloudDriveFileID, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<std::string> fileName() const { return stringValue(kFileName); }
    void setFileName(const std::optional<std::string>& value) { setPrimitiveValue(kFileName, toSQL(value)); }
    std::optional<UUID> fileSourceID() const { return uuidValue(kFileSourceID); }
    void setFileSourceID(const std::optional<UUID>& value) { setPrimitiveValue(kFileSourceID, toSQL(value)); }
    std::optional<UUID> fileSourceProviderID() const { return uuidValue(kFileSourceProviderID); }
    void setFileSourceProviderID(const std::optional<UUID>& value) { setPrimitiveValue(kFileSourceProviderID, toSQL(value)); }
    std::optional<std::string> fileSourceProviderType() const { return stringValue(kFileSourceProviderType); }
    void setFileSourceProviderType(const std::optional<std::string>& value) { setPrimitiveValue(kFileSourceProviderType, toSQL(value)); }
    std::optional<std::string> fileType() const { return stringValue(kFileType); }
    void setFileType(const std::optional<std::string>& value) { setPrimitiveValue(kFileType, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> localPath() const { return stringValue(kLocalPath); }
    void setLocalPath(const std::optional<std::string>& value) { setPrimitiveValue(kLocalPath, toSQL(value)); }
    std::optional<std::string> imageType() const { return stringValue(kImageType); }
    void setImageType(const std::optional<std::string>& value) { setPrimitiveValue(kImageType, toSQL(value)); }
    bool hasMatched() const { return boolValue(kHasMatched); }
    void setHasMatched(bool value) { setPrimitiveValue(kHasMatched, toSQL(value)); }
    std::optional<std::string> path() const { return stringValue(kPath); }
    void setPath(const std::optional<std::string>& value) { setPrimitiveValue(kPath, toSQL(value)); }
    std::optional<std::string> realPath() const { return stringValue(kRealPath); }
    void setRealPath(const std::optional<std::string>& value) { setPrimitiveValue(kRealPath, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }

    std::shared_ptr<LocalTVInfoEntity> localTVInfo() const;
    void setLocalTVInfo(const std::shared_ptr<LocalTVInfoEntity>& value);
    std::shared_ptr<LocalTVSeasonInfoEntity> localTVSeasonInfo() const;
    void setLocalTVSeasonInfo(const std::shared_ptr<LocalTVSeasonInfoEntity>& value);
    std::shared_ptr<LocalTVEpisodeInfoEntity> localTVEpisodeInfo() const;
    void setLocalTVEpisodeInfo(const std::shared_ptr<LocalTVEpisodeInfoEntity>& value);
    std::shared_ptr<LocalMovieInfoEntity> localMovieInfo() const;
    void setLocalMovieInfo(const std::shared_ptr<LocalMovieInfoEntity>& value);
    std::vector<std::shared_ptr<MediaItemEntity>> mediaItemList() const;
    void addMediaItemListObject(const std::shared_ptr<MediaItemEntity>& value);
    void addMediaItemList(const std::vector<std::shared_ptr<MediaItemEntity>>& values);
    void removeMediaItemListObject(const std::shared_ptr<MediaItemEntity>& value);
    void setMediaItemList(const std::vector<std::shared_ptr<MediaItemEntity>>& values);

    // For an image side file named "season<N>-...", N (letter case ignored, so
    // "Season01-poster.jpg" is season 1 too); absent otherwise.
    std::optional<int64_t> imageSeasonNumber() const;
    bool isSeasonImage() const;
};
