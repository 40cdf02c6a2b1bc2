/*
 * Describes the side file row and its links, and fills it from a LocalScrapperFileInfo record. A
 * row can point to one show, season, episode and movie info row, and to a list of media items. The
 * link accessors look relationships up by the names given in entityDescription(), so those strings
 * have to agree. Enum values from the record are stored as raw strings, and the season helpers
 * work from the stored file type and name, so they give meaningful answers only once those are
 * set.
 */
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"

#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"

namespace {
// A vector of derived pointers does not convert to a vector of base pointers, so this builds a new
// one from the iterator range, converting each element. Order, duplicates and null entries are
// kept, an empty input gives an empty result, and the copies share ownership of the rows. T must
// be a complete type derived from NSManagedObject, which is why the MediaItemEntity header is
// included above.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription LocalScrapperFileInfoEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_LOCAL_SCRAPPER_FILE_INFO_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // The first four links are to-one. The true in the last entry marks mediaItemList as to-many,
    // matching the toManyAs, addToMany and setToMany calls below.
    e.relationships = {
        {"localTVInfo", "LocalTVInfoEntity", "localScrapperFileInfo", false, false},
        {"localTVSeasonInfo", "LocalTVSeasonInfoEntity", "localScrapperFileInfo", false, false},
        {"localTVEpisodeInfo", "LocalTVEpisodeInfoEntity", "localScrapperFileInfo", false, false},
        {"localMovieInfo", "LocalMovieInfoEntity", "localScrapperFileInfo", false, false},
        {"mediaItemList", "MediaItemEntity", "localImagesList", true, false},
    };
    e.instantiate = [] { return std::make_shared<LocalScrapperFileInfoEntity>(); };
    return e;
}

std::shared_ptr<LocalTVInfoEntity> LocalScrapperFileInfoEntity::localTVInfo() const { return toOneAs<LocalTVInfoEntity>("localTVInfo"); }
void LocalScrapperFileInfoEntity::setLocalTVInfo(const std::shared_ptr<LocalTVInfoEntity>& value) { setToOne("localTVInfo", value); }

std::shared_ptr<LocalTVSeasonInfoEntity> LocalScrapperFileInfoEntity::localTVSeasonInfo() const { return toOneAs<LocalTVSeasonInfoEntity>("localTVSeasonInfo"); }
void LocalScrapperFileInfoEntity::setLocalTVSeasonInfo(const std::shared_ptr<LocalTVSeasonInfoEntity>& value) { setToOne("localTVSeasonInfo", value); }

std::shared_ptr<LocalTVEpisodeInfoEntity> LocalScrapperFileInfoEntity::localTVEpisodeInfo() const { return toOneAs<LocalTVEpisodeInfoEntity>("localTVEpisodeInfo"); }
void LocalScrapperFileInfoEntity::setLocalTVEpisodeInfo(const std::shared_ptr<LocalTVEpisodeInfoEntity>& value) { setToOne("localTVEpisodeInfo", value); }

std::shared_ptr<LocalMovieInfoEntity> LocalScrapperFileInfoEntity::localMovieInfo() const { return toOneAs<LocalMovieInfoEntity>("localMovieInfo"); }
void LocalScrapperFileInfoEntity::setLocalMovieInfo(const std::shared_ptr<LocalMovieInfoEntity>& value) { setToOne("localMovieInfo", value); }

std::vector<std::shared_ptr<MediaItemEntity>> LocalScrapperFileInfoEntity::mediaItemList() const { return toManyAs<MediaItemEntity>("mediaItemList"); }
void LocalScrapperFileInfoEntity::addMediaItemListObject(const std::shared_ptr<MediaItemEntity>& value) { addToMany("mediaItemList", value); }
void LocalScrapperFileInfoEntity::addMediaItemList(const std::vector<std::shared_ptr<MediaItemEntity>>& values) { addToMany("mediaItemList", rows(values)); }
void LocalScrapperFileInfoEntity::removeMediaItemListObject(const std::shared_ptr<MediaItemEntity>& value) { removeFromMany("mediaItemList", value); }
void LocalScrapperFileInfoEntity::setMediaItemList(const std::vector<std::shared_ptr<MediaItemEntity>>& values) { setToMany("mediaItemList", rows(values)); }

// Worked out on each call from the row's current attributes rather than stored, so a changed file
// name or type takes effect at once.
std::optional<int64_t> LocalScrapperFileInfoEntity::imageSeasonNumber() const {
    return sideFileImageSeasonNumber(fileType(), fileName());
}

// Tests for presence before reading the number, so season 0 counts as a season image:
// "season0-poster.jpg" gives 0 and passes, while a name without a season gives no value and fails.
bool LocalScrapperFileInfoEntity::isSeasonImage() const {
    auto season = imageSeasonNumber();
    return season && *season >= 0;
}

void LocalScrapperFileInfoEntity::fill(const LocalScrapperFileInfo& from) {
    setId(from.id);
    setHasMatched(from.hasMatched);
    setFileSourceID(from.fileSourceID);
    setFileSourceProviderID(from.fileSourceProviderID);
    // The optional is checked before it is dereferenced, and a missing provider type is written as
    // nullopt, clearing any older string. Both branches need the optional string type for the
    // conditional to compile; fileType and imageType follow the same pattern.
    setFileSourceProviderType(from.fileSourceProviderType ? std::optional<std::string>(rawValue(*from.fileSourceProviderType))
                                                          : std::nullopt);
    setFileName(from.fileName);
    setFileType(from.fileType ? std::optional<std::string>(rawValue(*from.fileType)) : std::nullopt);
    setLocalPath(from.localPath);
    setImageType(from.imageType ? std::optional<std::string>(rawValue(*from.imageType)) : std::nullopt);
    setCloudDriveFileID(from.cloudDriveFileID);
    setRealPath(from.realPath);
    setPath(from.path);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
    setFileSize(from.fileSize);
    setFileModifiedDate(from.fileModifiedDate);
}
