#pragma once
// One episode of a TV show as matched online.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct MediaItemTVEpisodeInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CreditInfoEntity;
class TVSeasonInfoEntity;

class TVEpisodeInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "TVEpisodeInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_TV_EPISODE_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_TV_EPISODE_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    std::vector<std::shared_ptr<CreditInfoEntity>> credits() const;
    void addCreditsObject(const std::shared_ptr<CreditInfoEntity>& value);
    void addCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values);
    void removeCreditsObject(const std::shared_ptr<CreditInfoEntity>& value);
    void setCredits(const std::vector<std::shared_ptr<CreditInfoEntity>>& values);
    std::shared_ptr<TVSeasonInfoEntity> season() const;
    void setSeason(const std::shared_ptr<TVSeasonInfoEntity>& value);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemTVEpisodeInfo& from);
    // Rewrites a found row from its record; keeps id and createDate (and the reuse key
    // where the row is shared by it).
    void update(const MediaItemTVEpisodeInfo& from);
};
