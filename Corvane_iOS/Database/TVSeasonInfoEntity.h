#pragma once
// One season of a TV show as matched online.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct MediaItemTVSeasonInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CreditInfoEntity;
class TVEpisodeInfoEntity;
class TVInfoEntity;

class TVSeasonInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "TVSeasonInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kCreateDate = 0,
        kId = 1,
        kName = 2,
        kOverview = 3,
        kPosterImage = 4,
        kReleaseDate = 5,
        kSeasonNumber = 6,
        kTmdbID = 7,
        kUpdateDate = 8,
        kVoteAverage = 9,
    };

    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<std::string> overview() const { return stringValue(kOverview); }
    void setOverview(const std::optional<std::string>& value) { setPrimitiveValue(kOverview, toSQL(value)); }
    std::optional<URL> posterImage() const { return urlValue(kPosterImage); }
    void setPosterImage(const std::optional<URL>& value) { setPrimitiveValue(kPosterImage, toSQL(value)); }
    std::optional<Date> releaseDate() const { return dateValue(kReleaseDate); }
    void setReleaseDate(const std::optional<Date>& value) { setPrimitiveValue(kReleaseDate, toSQL(value)); }
    int16_t seasonNumber() const { return static_cast<int16_t>(integerValue(kSeasonNumber)); }
    void setSeasonNumber(int64_t value) { setPrimitiveValue(kSeasonNumber, toSQL(value)); }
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
    std::vector<std::shared_ptr<TVEpisodeInfoEntity>> episodes() const;
    void addEpisodesObject(const std::shared_ptr<TVEpisodeInfoEntity>& value);
    void addEpisodes(const std::vector<std::shared_ptr<TVEpisodeInfoEntity>>& values);
    void removeEpisodesObject(const std::shared_ptr<TVEpisodeInfoEntity>& value);
    void setEpisodes(const std::vector<std::shared_ptr<TVEpisodeInfoEntity>>& values);
    std::shared_ptr<TVInfoEntity> tv() const;
    void setTv(const std::shared_ptr<TVInfoEntity>& value);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemTVSeasonInfo& from);
    // Rewrites a found row from its record; keeps id and createDate (and the reuse key
    // where the row is shared by it).
    void update(const MediaItemTVSeasonInfo& from);
};
