#pragma once
// One video file of the library: the centre of the model.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/NSManagedObject.h"

struct MediaItem;

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalMovieInfoEntity;
class LocalScrapperFileInfoEntity;
class LocalTVEpisodeInfoEntity;
class LocalTVInfoEntity;
class LocalTVSeasonInfoEntity;
class MediaInfoEntity;
class MovieInfoEntity;
class TVInfoEntity;

class MediaItemEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "MediaItemEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }
    static NSBatchUpdateRequest batchUpdateRequest() { return NSBatchUpdateRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int {
        kContentHash = 0,
        kCloudDriveFileID = 1,
        kCreateDate = 2,
        kDisplayableInRecently = 3,
        kEpisodeNumber = 4,
        kFileCreateDate = 5,
        kFileName = 6,
        kFileParent = 7,
        kFileSourceID = 8,
        kFileSourceProviderID = 9,
        kFileSourceProviderType = 10,
        kFileUpdateDate = 11,
        kId = 12,
        kIsEnable = 13,
        kIsPrivacy = 14,
        kIsScrapedFailed = 15,
        kLastAudioIndex = 16,
        kLastMainSubtitleIndex = 17,
        kLastMainSubtitlePath = 18,
        kLastSecondSubtitleIndex = 19,
        kLastSecondSubtitlePath = 20,
        kMetadataUpdateDate = 21,
        kPath = 22,
        kProgress = 23,
        kRealPath = 24,
        kRelatedTmdbTVID = 25,
        kSeasonNumber = 26,
        kTmdbSearchTitle = 27,
        kTmdbSearchYear = 28,
        kType = 29,
        kUpdateDate = 30,
        kWatched = 31,
        kScrapperInfoType = 32,
    };

    std::optional<std::string> contentHash() const { return stringValue(kContentHash); }
    void setContentHash(const std::optional<std::string>& value) { setPrimitiveValue(kContentHash, toSQL(value)); }
    std::optional<std::string> cloudDriveFileID() const { return stringValue(kCloudDriveFileID); }
    void setCloudDriveFileID(const std::optional<std::string>& value) { setPrimitiveValue(kCloudDriveFileID, toSQL(value)); }
    std::optional<Date> createDate() const { return dateValue(kCreateDate); }
    void setCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kCreateDate, toSQL(value)); }
    bool displayableInRecently() const { return boolValue(kDisplayableInRecently); }
    void setDisplayableInRecently(bool value) { setPrimitiveValue(kDisplayableInRecently, toSQL(value)); }
    int16_t episodeNumber() const { return static_cast<int16_t>(integerValue(kEpisodeNumber)); }
    void setEpisodeNumber(int64_t value) { setPrimitiveValue(kEpisodeNumber, toSQL(value)); }
    std::optional<Date> fileCreateDate() const { return dateValue(kFileCreateDate); }
    void setFileCreateDate(const std::optional<Date>& value) { setPrimitiveValue(kFileCreateDate, toSQL(value)); }
    std::optional<std::string> fileName() const { return stringValue(kFileName); }
    void setFileName(const std::optional<std::string>& value) { setPrimitiveValue(kFileName, toSQL(value)); }
    std::optional<std::string> fileParent() const { return stringValue(kFileParent); }
    void setFileParent(const std::optional<std::string>& value) { setPrimitiveValue(kFileParent, toSQL(value)); }
    std::optional<UUID> fileSourceID() const { return uuidValue(kFileSourceID); }
    void setFileSourceID(const std::optional<UUID>& value) { setPrimitiveValue(kFileSourceID, toSQL(value)); }
    std::optional<UUID> fileSourceProviderID() const { return uuidValue(kFileSourceProviderID); }
    void setFileSourceProviderID(const std::optional<UUID>& value) { setPrimitiveValue(kFileSourceProviderID, toSQL(value)); }
    std::optional<std::string> fileSourceProviderType() const { return stringValue(kFileSourceProviderType); }
    void setFileSourceProviderType(const std::optional<std::string>& value) { setPrimitiveValue(kFileSourceProviderType, toSQL(value)); }
    std::optional<Date> fileUpdateDate() const { return dateValue(kFileUpdateDate); }
    void setFileUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kFileUpdateDate, toSQL(value)); }
    std::optional<UUID> id() const { return uuidValue(kId); }
    void setId(const std::optional<UUID>& value) { setPrimitiveValue(kId, toSQL(value)); }
    bool isEnable() const { return boolValue(kIsEnable); }
    void setIsEnable(bool value) { setPrimitiveValue(kIsEnable, toSQL(value)); }
    bool isPrivacy() const { return boolValue(kIsPrivacy); }
    void setIsPrivacy(bool value) { setPrimitiveValue(kIsPrivacy, toSQL(value)); }
    bool isScrapedFailed() const { return boolValue(kIsScrapedFailed); }
    void setIsScrapedFailed(bool value) { setPrimitiveValue(kIsScrapedFailed, toSQL(value)); }
    int16_t lastAudioIndex() const { return static_cast<int16_t>(integerValue(kLastAudioIndex)); }
    void setLastAudioIndex(int64_t value) { setPrimitiveValue(kLastAudioIndex, toSQL(value)); }
    int16_t lastMainSubtitleIndex() const { return static_cast<int16_t>(integerValue(kLastMainSubtitleIndex)); }
    void setLastMainSubtitleIndex(int64_t value) { setPrimitiveValue(kLastMainSubtitleIndex, toSQL(value)); }
    std::optional<std::string> lastMainSubtitlePath() const { return stringValue(kLastMainSubtitlePath); }
    void setLastMainSubtitlePath(const std::optional<std::string>& value) { setPrimitiveValue(kLastMainSubtitlePath, toSQL(value)); }
    int16_t lastSecondSubtitleIndex() const { return static_cast<int16_t>(integerValue(kLastSecondSubtitleIndex)); }
    void setLastSecondSubtitleIndex(int64_t value) { setPrimitiveValue(kLastSecondSubtitleIndex, toSQL(value)); }
    std::optional<std::string> lastSecondSubtitlePath() const { return stringValue(kLastSecondSubtitlePath); }
    void setLastSecondSubtitlePath(const std::optional<std::string>& value) { setPrimitiveValue(kLastSecondSubtitlePath, toSQL(value)); }
    std::optional<Date> metadataUpdateDate() const { return dateValue(kMetadataUpdateDate); }
    void setMetadataUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kMetadataUpdateDate, toSQL(value)); }
    std::optional<std::string> path() const { return stringValue(kPath); }
    void setPath(const std::optional<std::string>& value) { setPrimitiveValue(kPath, toSQL(value)); }
    double progress() const { return doubleValue(kProgress); }
    void setProgress(double value) { setPrimitiveValue(kProgress, toSQL(value)); }
    std::optional<std::string> realPath() const { return stringValue(kRealPath); }
    void setRealPath(const std::optional<std::string>& value) { setPrimitiveValue(kRealPath, toSQL(value)); }
    int64_t relatedTmdbTVID() const { return integerValue(kRelatedTmdbTVID); }
    void setRelatedTmdbTVID(int64_t value) { setPrimitiveValue(kRelatedTmdbTVID, toSQL(value)); }
    int16_t seasonNumber() const { return static_cast<int16_t>(integerValue(kSeasonNumber)); }
    void setSeasonNumber(int64_t value) { setPrimitiveValue(kSeasonNumber, toSQL(value)); }
    std::optional<std::string> tmdbSearchTitle() const { return stringValue(kTmdbSearchTitle); }
    void setTmdbSearchTitle(const std::optional<std::string>& value) { setPrimitiveValue(kTmdbSearchTitle, toSQL(value)); }
    int16_t tmdbSearchYear() const { return static_cast<int16_t>(integerValue(kTmdbSearchYear)); }
    void setTmdbSearchYear(int64_t value) { setPrimitiveValue(kTmdbSearchYear, toSQL(value)); }
    std::optional<std::string> type() const { return stringValue(kType); }
    void setType(const std::optional<std::string>& value) { setPrimitiveValue(kType, toSQL(value)); }
    std::optional<Date> updateDate() const { return dateValue(kUpdateDate); }
    void setUpdateDate(const std::optional<Date>& value) { setPrimitiveValue(kUpdateDate, toSQL(value)); }
    bool watched() const { return boolValue(kWatched); }
    void setWatched(bool value) { setPrimitiveValue(kWatched, toSQL(value)); }
    std::optional<std::string> scrapperInfoType() const { return stringValue(kScrapperInfoType); }
    void setScrapperInfoType(const std::optional<std::string>& value) { setPrimitiveValue(kScrapperInfoType, toSQL(value)); }

    std::shared_ptr<MediaInfoEntity> localInfo() const;
    void setLocalInfo(const std::shared_ptr<MediaInfoEntity>& value);
    std::shared_ptr<MovieInfoEntity> movieInfo() const;
    void setMovieInfo(const std::shared_ptr<MovieInfoEntity>& value);
    std::shared_ptr<TVInfoEntity> tvInfo() const;
    void setTvInfo(const std::shared_ptr<TVInfoEntity>& value);
    std::shared_ptr<LocalTVInfoEntity> localTVInfo() const;
    void setLocalTVInfo(const std::shared_ptr<LocalTVInfoEntity>& value);
    std::shared_ptr<LocalTVEpisodeInfoEntity> localTVEpisodeInfo() const;
    void setLocalTVEpisodeInfo(const std::shared_ptr<LocalTVEpisodeInfoEntity>& value);
    std::shared_ptr<LocalTVSeasonInfoEntity> localTVSeasonInfo() const;
    void setLocalTVSeasonInfo(const std::shared_ptr<LocalTVSeasonInfoEntity>& value);
    std::shared_ptr<LocalMovieInfoEntity> localMovieInfo() const;
    void setLocalMovieInfo(const std::shared_ptr<LocalMovieInfoEntity>& value);
    std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>> localImagesList() const;
    void addLocalImagesListObject(const std::shared_ptr<LocalScrapperFileInfoEntity>& value);
    void addLocalImagesList(const std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>>& values);
    void removeLocalImagesListObject(const std::shared_ptr<LocalScrapperFileInfoEntity>& value);
    void setLocalImagesList(const std::vector<std::shared_ptr<LocalScrapperFileInfoEntity>>& values);

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const MediaItem& from);
};
