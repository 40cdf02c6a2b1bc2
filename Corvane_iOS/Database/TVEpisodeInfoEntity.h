#pragma once
// One episode of a TV show as matched online.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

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
    enum Attribute : int {
        kCreateDate = 0,
        kEpisodeNumber = 1,
        kId = 2,
        kName = 3,
        kOverview = 4,
        kReleaseDate = 5,
        kStillImage = 6,
        kTmdbID = 7,
        kUpdateDate = 8,
        kVoteAverage = 9,
    };

    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    int16_t episodeNumber() const { return static_cast<int16_t>(integerValue(kEpisodeNumber)); }
    void setEpisodeNumber(int64_t value) { setPrimitiveValue(kEpisodeNumber, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<std::string> overview() const { return stringValue(kOverview); }
    void setOverview(const std::optional<std::string>& value) { setPrimitiveValue(kOverview, toSQL(value)); }
    std::optional<Date> releaseDate() const { return dateValue(kReleaseDate); }
    void setReleaseDate(const std::optional<Date>& value) { setPrimitiveValue(kReleaseDate, toSQL(value)); }
    std::optional<URL> stillImage() const { return urlValue(kStillImage); }
    void setStillImage(const std::optional<URL>& value) { setPrimitiveValue(kStillImage, toSQL(value)); }
    int64_t tmdbID() const { return integerValue(kTmdbID); }
    void setTmdbID(int64_t value) { setPrimitiveValue(kTmdbID, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    double voteAverage() const { return doubleValue(kVoteAverage); }
    void setVoteAverage(double value) { setPrimitiveValue(kVoteAverage, toSQL(value)); }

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
