#pragma once
// One movie collection as matched online.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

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
    enum Attribute : int { CORVANE_MOVIE_COLLECTION_INFO_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_MOVIE_COLLECTION_INFO_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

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
