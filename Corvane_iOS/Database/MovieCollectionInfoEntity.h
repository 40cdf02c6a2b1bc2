#pragma once
// One movie collection as matched online.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct MediaItemMovieCollectionInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MovieInfoEntity;

class MovieCollectionInfoEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "MovieCollectionInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kBackdropImage = 0,
        kCreateDate = 1,
        kId = 2,
        kName = 3,
        kOverview = 4,
        kPosterImage = 5,
        kTmdbID = 6,
        kUpdateDate = 7,
    };

    std::optional<URL> backdropImage() const { return urlValue(kBackdropImage); }
    void setBackdropImage(const std::optional<URL>& value) { setPrimitiveValue(kBackdropImage, toSQL(value)); }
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
    int64_t tmdbID() const { return integerValue(kTmdbID); }
    void setTmdbID(int64_t value) { setPrimitiveValue(kTmdbID, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }

    std::vector<std::shared_ptr<MovieInfoEntity>> movies() const;
    void addMoviesObject(const std::shared_ptr<MovieInfoEntity>& value);
    void addMovies(const std::vector<std::shared_ptr<MovieInfoEntity>>& values);
    void removeMoviesObject(const std::shared_ptr<MovieInfoEntity>& value);
    void setMovies(const std::vector<std::shared_ptr<MovieInfoEntity>>& values);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemMovieCollectionInfo& from);
    // Rewrites a found row from its record; keeps id and createDate (and the reuse key
    // where the row is shared by it).
    void update(const MediaItemMovieCollectionInfo& from);
};
