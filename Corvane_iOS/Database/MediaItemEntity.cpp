/*
 * Describes the MediaItemEntity row, gives typed access to its relationships and copies a
 * MediaItem record onto it. Seven relationships lead to at most one row each, and localImagesList
 * leads to many. The accessors are thin wrappers that pass a relationship name to the shared
 * NSManagedObject helpers, so the names in entityDescription tie the whole file together. fill
 * writes attributes only; the writer that inserts the item links the related rows and decides
 * isPrivacy.
 */
#include "Corvane_iOS/Database/MediaItemEntity.h"

#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/MediaItem.h"

namespace {
// Copies a vector of typed rows into a vector of base-class pointers, because a vector of derived
// pointers does not convert by itself. Order, duplicates and null entries carry over as they are,
// and both vectors share ownership of the same row objects.
template <class T>
[[maybe_unused]] std::vector<std::shared_ptr<NSManagedObject>> rows(const std::vector<std::shared_ptr<T>>& values) {
    return {values.begin(), values.end()};
}
}  // namespace

NSEntityDescription MediaItemEntity::entityDescription() {
    NSEntityDescription e;
    e.name = entityName;
    e.attributes = {CORVANE_MEDIA_ITEM_FIELDS(CORVANE_ATTRIBUTE_DESCRIPTION)};
    // Each entry gives the relationship's name, the target entity and the relationship's name on
    // that target; the first flag is true for a to-many one. The name must match the string in the
    // accessors below, and the inverse must match the other entity's own table: localInfo here
    // pairs with mediaItem in MediaInfoEntity.
    e.relationships = {
        {"localInfo", "MediaInfoEntity", "mediaItem", false, false},
        {"movieInfo", "MovieInfoEntity", "mediaItems", false, false},
        {"tvInfo", "TVInfoEntity", "mediaItems", false, false},
        {"localTVInfo", "LocalTVInfoEntity", "", false, false},
        {"localTVEpisodeInfo", "LocalTVEpisodeInfoEntity", "", false, false},
        {"localTVSeasonInfo", "LocalTVSeasonInfoEntity", "", false, false},
        {"localMovieInfo", "LocalMovieInfoEntity", "", false, false},
        {"localImagesList", "LocalScrapperFileInfoEntity", "mediaItemList", true, false},
    };
    e.instantiate = [] { return std::make_shared<MediaItemEntity>(); };
    return e;
}

std::shared_ptr<MediaInfoEntity> MediaItemEntity::localInfo() const { return toOneAs<MediaInfoEntity>("localInfo"); }
void MediaItemEntity::setLocalInfo(const std::shared_ptr<MediaInfoEntity>& value) { setToOne("localInfo", value); }

// movieInfo is the single end of a shared link: many items may point to one MovieInfoEntity, which
// lists them in its mediaItems.
std::shared_ptr<MovieInfoEntity> MediaItemEntity::movieInfo() const { return toOneAs<MovieInfoEntity>("movieInfo"); }
void MediaItemEntity::setMovieInfo(const std::shared_ptr<MovieInfoEntity>& value) { setToOne("movieInfo", value); }

std::shared_ptr<TVInfoEntity> MediaItemEntity::tvInfo() const { return toOneAs<TVInfoEntity>("tvInfo"); }
void MediaItemEntity::setTvInfo(const std::shared_ptr<TVInfoEntity>& value) { setToOne("tvInfo", value); }

std::shared_ptr<LocalTVInfoEntity> MediaItemEntity::localTVInfo() const { return toOneAs<LocalTVInfoEntity>("localTVInfo"); }
void MediaItemEntity::setLocalTVInfo(const std::shared_ptr<LocalTVInfoEntity>& value) { setToOne("localTVInfo", value); }

std::shared_ptr<LocalTVEpisodeInfoEntity> MediaItemEntity::localTVEpisodeInfo() const { return toOneAs<LocalTVEpisodeInfoEntity>("localTVEpisodeInfo"); }
void MediaItemEntity::setLocalTVEpisodeInfo(const std::shared_ptr<LocalTVEpisodeInfoEntity>& value) { setToOne("localTVEpisodeInfo", value); }

std::shared_ptr<LocalTVSeasonInfoEntity> MediaItemEntity::localTVSeasonInfo() const { return toOneAs<LocalTVSeasonInfoEntity>("localTVSeasonInfo"); }
void MediaItemEntity::setLocalTVSeasonInfo(const std::shared_ptr<LocalTVSeasonInfoEntity>& value) { setToOne("localTVSeasonInfo", value); }

std::shared_ptr<LocalMovieInfoEntity> MediaItemEntity::localMovieInfo() const { return toOneAs<LocalMovieInfoEntity>("localMovieInfo"); }
void MediaItemEntity::setLocalMovieInfo(const std::shared_ptr<LocalMovieInfoEntity>& value) { setToOne("localMovieInfo", value); }

std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>> MediaItemEntity::localImagesList() const { return toManyAs<LocalScrapperFileInfoEntity>("localImagesList"); }
void MediaItemEntity::addLocalImagesListObject(const std::shared_ptr<LocalScrapperFileInfoEntity>& value) { addToMany("localImagesList", value); }
// The list forms go through rows() since the base helpers take NSManagedObject pointers; the
// single-object forms need no such step, as one shared_ptr converts to its base by itself.
void MediaItemEntity::addLocalImagesList(const std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>>& values) { addToMany("localImagesList", rows(values)); }
void MediaItemEntity::removeLocalImagesListObject(const std::shared_ptr<LocalScrapperFileInfoEntity>& value) { removeFromMany("localImagesList", value); }
void MediaItemEntity::setLocalImagesList(const std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>>& values) { setToMany("localImagesList", rows(values)); }

// Absent values end up in two ways. Most optionals are handed on as they are, but tmdbSearchYear
// falls back to -1 and isScrapedFailed to false: a record for 1999 stores 1999, one without a year
// stores -1.
void MediaItemEntity::fill(const MediaItem& from) {
    setId(from.id);
    setFileSourceID(from.fileSourceID);
    setFileSourceProviderID(from.fileSourceProviderID);
    // The enum is stored as its raw value, and is only dereferenced when present; an absent
    // provider type stays absent rather than turning into some valid case.
    setFileSourceProviderType(from.fileSourceProviderType ? std::optional(rawValue(*from.fileSourceProviderType))
                                                          : std::nullopt);
    setPath(from.path);
    setRealPath(from.realPath);
    setFileName(from.fileName);
    setFileParent(from.fileParent);
    setCloudDriveFileID(from.cloudDriveFileID);
    setContentHash(from.contentHash);
    setTmdbSearchTitle(from.tmdbSearchTitle);
    // Numbers wider than their 16-bit columns are clamped by the store, never wrapped.
    setTmdbSearchYear(from.tmdbSearchYear.value_or(-1));
    setEpisodeNumber(from.episodeNumber);
    setSeasonNumber(from.seasonNumber);
    setRelatedTmdbTVID(from.relatedTmdbTVID);
    setIsScrapedFailed(from.isScrapedFailed.value_or(false));
    setWatched(from.watched);
    setProgress(from.progress);
    setDisplayableInRecently(from.displayableInRecently);
    // type is not optional in the record, so it needs no presence check, unlike
    // fileSourceProviderType and scrapperInfoType.
    setType(rawValue(from.type));
    setIsEnable(from.isEnable);
    setCreateDate(from.createDate);
    setUpdateDate(from.updateDate);
    setLastAudioIndex(from.lastAudioIndex);
    setLastMainSubtitleIndex(from.lastMainSubtitleIndex);
    setLastSecondSubtitleIndex(from.lastSecondSubtitleIndex);
    setLastMainSubtitlePath(from.lastMainSubtitlePath);
    setLastSecondSubtitlePath(from.lastSecondSubtitlePath);
    setMetadataUpdateDate(from.metadataUpdateDate);
    setFileCreateDate(from.fileCreateDate);
    setFileUpdateDate(from.fileUpdateDate);
    setScrapperInfoType(from.scrapperInfoType ? std::optional(rawValue(*from.scrapperInfoType)) : std::nullopt);
    // isPrivacy is decided by the writer that inserts the item.
}
