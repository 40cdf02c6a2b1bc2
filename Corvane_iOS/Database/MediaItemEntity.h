#pragma once
// One video file of the library: the centre of the model.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct MediaItem;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalMovieInfoEntity;
class LocalScrapperFileInfoEntity;
class LocalTVEpisodeInfoEntity;
class LocalTVInfoEntity;
class LocalTVSeasonInfoEntity;
class MediaInfoEntity;
class MovieInfoEntity;
class TVInfoEntity;

class MediaItemEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "MediaItemEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }
    static NSBatchUpdateRequest batchUpdateRequest() { return NSBatchUpdateRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    std::shared_ptr<MediaInfoEntity> localInfo() const;
    void setLocalInfo(const std::shared_ptr<MediaInfoEntity>& value);
    std::shared_ptr<MovieInfoEntity> movieInfo() const;
    void setMovieInfo(const std::shared_ptr<MovieInfoEntity>& value);
    std::shared_ptr<TVInfoEntity> tvInfo() const;
    void setTvInfo(const std::shared_ptr<TVInfoEntity>& value);
    std::shared_ptr<LocalTVInfoEntity> localTVInfo() const;
    void setLocalTVInfo(const std::shared_ptr<LocalTVInfoEntity>& value);
    std::shared_ptr<LocalTVEpisodeInfoEntity> localTVEpisodeInfo() const;
    void setLocalTVEpisodeInfo(const std::shared_ptr<LocalTVEpisodeInfoEntity>& value);
    std::shared_ptr<LocalTVSeasonInfoEntity> localTVSeasonInfo() const;
    void setLocalTVSeasonInfo(const std::shared_ptr<LocalTVSeasonInfoEntity>& value);
    std::shared_ptr<LocalMovieInfoEntity> localMovieInfo() const;
    void setLocalMovieInfo(const std::shared_ptr<LocalMovieInfoEntity>& value);
    std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>> localImagesList() const;
    void addLocalImagesListObject(const std::shared_ptr<LocalScrapperFileInfoEntity>& value);
    void addLocalImagesList(const std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>>& values);
    void removeLocalImagesListObject(const std::shared_ptr<LocalScrapperFileInfoEntity>& value);
    void setLocalImagesList(const std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>>& values);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItem& from);
};
