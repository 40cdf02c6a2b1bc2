#pragma once
// One cast or crew credit; shared by the movie or show and the seasons and episodes it appears in.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct MediaItemCreditInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MovieInfoEntity;
class PersonInfoEntity;
class TVEpisodeInfoEntity;
class TVInfoEntity;
class TVSeasonInfoEntity;

class CreditInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "CreditInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_CREDIT_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_CREDIT_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    std::shared_ptr<MovieInfoEntity> movie() const;
    void setMovie(const std::shared_ptr<MovieInfoEntity>& value);
    std::shared_ptr<PersonInfoEntity> person() const;
    void setPerson(const std::shared_ptr<PersonInfoEntity>& value);
    std::shared_ptr<TVInfoEntity> tv() const;
    void setTv(const std::shared_ptr<TVInfoEntity>& value);
    std::vector<std::shared_ptr<TVEpisodeInfoEntity>> tvEpisode() const;
    void addTvEpisodeObject(const std::shared_ptr<TVEpisodeInfoEntity>& value);
    void addTvEpisode(const std::vector<std::shared_ptr<TVEpisodeInfoEntity>>& values);
    void removeTvEpisodeObject(const std::shared_ptr<TVEpisodeInfoEntity>& value);
    void setTvEpisode(const std::vector<std::shared_ptr<TVEpisodeInfoEntity>>& values);
    std::vector<std::shared_ptr<TVSeasonInfoEntity>> tvSeason() const;
    void addTvSeasonObject(const std::shared_ptr<TVSeasonInfoEntity>& value);
    void addTvSeason(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& values);
    void removeTvSeasonObject(const std::shared_ptr<TVSeasonInfoEntity>& value);
    void setTvSeason(const std::vector<std::shared_ptr<TVSeasonInfoEntity>>& values);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemCreditInfo& from);
    // Rewrites a found row from its record; keeps id and createDate (and the reuse key
    // where the row is shared by it).
    void update(const MediaItemCreditInfo& from);
};
