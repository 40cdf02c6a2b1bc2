#pragma once
// A movie read from a movie NFO side file.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalScrapperFileInfoEntity;

class LocalMovieInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "LocalMovieInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kCertification = 0,
        kCreateDate = 1,
        kId = 2,
        kName = 3,
        kOriginalCountry = 4,
        kOriginalName = 5,
        kOverview = 6,
        kReleaseDate = 7,
        kTmdbID = 8,
        kUpdateDate = 9,
        kVoteAverage = 10,
        kGenres = 11,
    };

    std::optional<std::string> certification() const { return stringValue(kCertification); }
    void setCertification(const std::optional<std::string>& value) { setPrimitiveValue(kCertification, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<std::string> originalCountry() const { return stringValue(kOriginalCountry); }
    void setOriginalCountry(const std::optional<std::string>& value) { setPrimitiveValue(kOriginalCountry, toSQL(value)); }
    std::optional<std::string> originalName() const { return stringValue(kOriginalName); }
    void setOriginalName(const std::optional<std::string>& value) { setPrimitiveValue(kOriginalName, toSQL(value)); }
    std::optional<std::string> overview() const { return stringValue(kOverview); }
    void setOverview(const std::optional<std::string>& value) { setPrimitiveValue(kOverview, toSQL(value)); }
    std::optional<Date> releaseDate() const { return dateValue(kReleaseDate); }
    void setReleaseDate(const std::optional<Date>& value) { setPrimitiveValue(kReleaseDate, toSQL(value)); }
    int64_t tmdbID() const { return integerValue(kTmdbID); }
    void setTmdbID(int64_t value) { setPrimitiveValue(kTmdbID, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    double voteAverage() const { return doubleValue(kVoteAverage); }
    void setVoteAverage(double value) { setPrimitiveValue(kVoteAverage, toSQL(value)); }
    std::optional<std::string> genres() const { return stringValue(kGenres); }
    void setGenres(const std::optional<std::string>& value) { setPrimitiveValue(kGenres, toSQL(value)); }

    std::shared_ptr<LocalScrapperFileInfoEntity> localScrapperFileInfo() const;
    void setLocalScrapperFileInfo(const std::shared_ptr<LocalScrapperFileInfoEntity>& value);
};
