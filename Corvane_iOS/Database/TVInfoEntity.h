#pragma once
// One TV show as matched online; shared by every episode file of the show.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct MediaItemTVInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CreditInfoEntity;
class GenresInfoEntity;
class MediaItemEntity;
class TVSeasonInfoEntity;

class TVInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "TVInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_TV_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_TV_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    std::vector<std::shared_ptr<CreditInfoEntity>> credits() const;
    void addCreditsObject(const std::shared_ptr<CreditInfoEntity>& value);
    void addCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values);
    void removeCreditsObject(const std::shared_ptr<CreditInfoEntity>& value);
    void setCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values);
    std::vector<std::shared_ptr<GenresInfoEntity>> genres() const;
    void addGenresObject(const std::shared_ptr<GenresInfoEntity>& value);
    void addGenres(const std::vector<std::shared_ptr<GenresInfoEntity>>& values);
    void removeGenresObject(const std::shared_ptr<GenresInfoEntity>& value);
    void setGenres(const std::vector<std::shared_ptr<GenresInfoEntity>>& values);
    std::vector<std::shared_ptr<MediaItemEntity>> mediaItems() const;
    void addMediaItemsObject(const std::shared_ptr<MediaItemEntity>& value);
    void addMediaItems(const std::vector<std::shared_ptr<MediaItemEntity>>& values);
    void removeMediaItemsObject(const std::shared_ptr<MediaItemEntity>& value);
    void setMediaItems(const std::vector<std::shared_ptr<MediaItemEntity>>& values);
    std::vector<std::shared_ptr<TVSeasonInfoEntity>> seasons() const;
    void addSeasonsObject(const std::shared_ptr<TVSeasonInfoEntity>& value);
    void addSeasons(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& values);
    void removeSeasonsObject(const std::shared_ptr<TVSeasonInfoEntity>& value);
    void setSeasons(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& values);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemTVInfo& from);
    // Rewrites a found row from its record; keeps id and createDate (and the reuse key
    // where the row is shared by it).
    void update(const MediaItemTVInfo& from);
};
