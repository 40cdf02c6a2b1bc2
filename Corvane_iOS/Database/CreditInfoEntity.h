#pragma once
// One cast or crew credit; shared by the movie or show and the seasons and episodes it appears in.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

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
    enum Attribute : int {
        kCharacterName = 0,
        kCreateDate = 1,
        kGender = 2,
        kId = 3,
        kJob = 4,
        kName = 5,
        kProfileImage = 6,
        kTmdbCreditID = 7,
        kUpdateDate = 8,
    };

    std::optional<std::string> characterName() const { return stringValue(kCharacterName); }
    void setCharacterName(const std::optional<std::string>& value) { setPrimitiveValue(kCharacterName, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    int16_t gender() const { return static_cast<int16_t>(integerValue(kGender)); }
    void setGender(int64_t value) { setPrimitiveValue(kGender, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> job() const { return stringValue(kJob); }
    void setJob(const std::optional<std::string>& value) { setPrimitiveValue(kJob, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<URL> profileImage() const { return urlValue(kProfileImage); }
    void setProfileImage(const std::optional<URL>& value) { setPrimitiveValue(kProfileImage, toSQL(value)); }
    std::optional<std::string> tmdbCreditID() const { return stringValue(kTmdbCreditID); }
    void setTmdbCreditID(const std::optional<std::string>& value) { setPrimitiveValue(kTmdbCreditID, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }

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
