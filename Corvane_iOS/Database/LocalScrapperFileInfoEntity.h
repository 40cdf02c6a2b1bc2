#pragma once
// One side file (an NFO file or an image) found next to videos.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalMovieInfoEntity;
class LocalTVEpisodeInfoEntity;
class LocalTVInfoEntity;
class LocalTVSeasonInfoEntity;
class MediaItemEntity;
struct LocalScrapperFileInfo;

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
    enum Attribute : int { CORVANE_LOCAL_SCRAPPER_FILE_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_LOCAL_SCRAPPER_FILE_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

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

    // Copies the record's attributes onto the row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const LocalScrapperFileInfo& from);
};
