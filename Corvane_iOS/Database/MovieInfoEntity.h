/*
 * Declares the row type for a matched movie: typed accessors over stored values that are addressed
 * by position, plus links to its collection, credits, genres and videos. Getters and setters are
 * inline and share the Attribute numbers, each setter passing its value through toSQL first.
 * Relationship methods are defined in the .cpp, where the related classes are complete. Writers
 * use fill once for a new row and update for one that already exists, then set the relationships
 * separately.
 */
#pragma once
// One movie as matched online; shared by every video of that movie.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

// Declared only, since fill and update take it by reference; code that calls them needs the full
// record type.
struct MediaItemMovieInfo;

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Forward declarations are enough for shared_ptr in signatures, and they keep the entity headers
// from including one another, as MediaItemEntity in turn refers to MovieInfoEntity.
class CreditInfoEntity;
class GenresInfoEntity;
class MediaItemEntity;
class MovieCollectionInfoEntity;

class MovieInfoEntity : public NSManagedObject {
public:
    // MovieCollectionInfoEntity and MediaItemEntity name this entity by the same text in their
    // relationship tables, so a rename has to reach those too.
    static constexpr const char* entityName = "MovieInfoEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    // Takes whatever request it is given without looking at its entity; start from fetchRequest()
    // above and narrow it with a predicate so that only the intended movies are matched.
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        // The positions run from 0 to 17 in alphabetical order of the attribute names, and must
        // agree with the order in which entityDescription lists them. A new attribute in the
        // middle moves all later ones: one named budget would take 2 and push kCertification to 3.
        // A number out of step would make an accessor read or write a neighbouring column.
        kAdult = 0,
        kBackdropImage = 1,
        kCertification = 2,
        kCreateDate = 3,
        kId = 4,
        kImdbID = 5,
        kLogoImage = 6,
        kName = 7,
        kOriginalCountry = 8,
        kOriginalLanguage = 9,
        kOriginalName = 10,
        kOverview = 11,
        kPopularity = 12,
        kPosterImage = 13,
        kReleaseDate = 14,
        kTmdbID = 15,
        kUpdateDate = 16,
        kVoteAverage = 17,
    };

    // The plain return type cannot express a missing value, so callers cannot tell an unset adult
    // flag from a stored one; the same holds for popularity, tmdbID and voteAverage.
    bool adult() const { return boolValue(kAdult); }
    void setAdult(bool value) { setPrimitiveValue(kAdult, toSQL(value)); }
    // Optional accessors accept and return nullopt, so passing nullopt is how a caller clears the
    // attribute.
    std::optional<URL> backdropImage() const { return urlValue(kBackdropImage); }
    void setBackdropImage(const std::optional<URL>& value) { setPrimitiveValue(kBackdropImage, toSQL(value)); }
    std::optional<std::string> certification() const { return stringValue(kCertification); }
    void setCertification(const std::optional<std::string>& value) { setPrimitiveValue(kCertification, toSQL(value)); }
    // Written by fill alone among the two copy methods, so it keeps the time of the first match
    // when the row is updated.
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    // The row's own identity, apart from tmdbID, which names the title and may change on a
    // rematch.
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    std::optional<std::string> imdbID() const { return stringValue(kImdbID); }
    void setImdbID(const std::optional<std::string>& value) { setPrimitiveValue(kImdbID, toSQL(value)); }
    std::optional<URL> logoImage() const { return urlValue(kLogoImage); }
    void setLogoImage(const std::optional<URL>& value) { setPrimitiveValue(kLogoImage, toSQL(value)); }
    std::optional<std::string> name() const { return stringValue(kName); }
    void setName(const std::optional<std::string>& value) { setPrimitiveValue(kName, toSQL(value)); }
    std::optional<std::string> originalCountry() const { return stringValue(kOriginalCountry); }
    void setOriginalCountry(const std::optional<std::string>& value) { setPrimitiveValue(kOriginalCountry, toSQL(value)); }
    std::optional<std::string> originalLanguage() const { return stringValue(kOriginalLanguage); }
    void setOriginalLanguage(const std::optional<std::string>& value) { setPrimitiveValue(kOriginalLanguage, toSQL(value)); }
    std::optional<std::string> originalName() const { return stringValue(kOriginalName); }
    void setOriginalName(const std::optional<std::string>& value) { setPrimitiveValue(kOriginalName, toSQL(value)); }
    std::optional<std::string> overview() const { return stringValue(kOverview); }
    void setOverview(const std::optional<std::string>& value) { setPrimitiveValue(kOverview, toSQL(value)); }
    double popularity() const { return doubleValue(kPopularity); }
    void setPopularity(double value) { setPrimitiveValue(kPopularity, toSQL(value)); }
    std::optional<URL> posterImage() const { return urlValue(kPosterImage); }
    void setPosterImage(const std::optional<URL>& value) { setPrimitiveValue(kPosterImage, toSQL(value)); }
    std::optional<Date> releaseDate() const { return dateValue(kReleaseDate); }
    void setReleaseDate(const std::optional<Date>& value) { setPrimitiveValue(kReleaseDate, toSQL(value)); }
    // Can change during the row's life, because update takes it from the record; do not hold on to
    // it as a lasting key for this row.
    int64_t tmdbID() const { return integerValue(kTmdbID); }
    void setTmdbID(int64_t value) { setPrimitiveValue(kTmdbID, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    double voteAverage() const { return doubleValue(kVoteAverage); }
    void setVoteAverage(double value) { setPrimitiveValue(kVoteAverage, toSQL(value)); }

    // To-one: a movie has at most one collection, and the same link is seen from the other side as
    // the collection's movies.
    std::shared_ptr<MovieCollectionInfoEntity> collection() const;
    void setCollection(const std::shared_ptr<MovieCollectionInfoEntity>& value);
    // To-many, with movie as the inverse on CreditInfoEntity. Neither fill nor update touches it,
    // so after a rematch the writer has to bring the credits in line itself.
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
    // The videos that share this row. Each item holds at most one movieInfo, so an item is listed
    // under one movie at a time.
    std::vector<std::shared_ptr<MediaItemEntity>> mediaItems() const;
    void addMediaItemsObject(const std::shared_ptr<MediaItemEntity>& value);
    void addMediaItems(const std::vector<std::shared_ptr<MediaItemEntity>>& values);
    void removeMediaItemsObject(const std::shared_ptr<MediaItemEntity>& value);
    void setMediaItems(const std::vector<std::shared_ptr<MediaItemEntity>>& values);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItemMovieInfo& from);
    // Rewrites a found row from its record; keeps id and createDate (and the reuse key
    // where the row is shared by it).
    void update(const MediaItemMovieInfo& from);
};
