#pragma once
// One video file of the library, its technical facts and its version entries. Plain values.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Corvane_iOS/Model/TMDBScrapeResult.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Technical facts of a file. Travels as a JSON text inside the item's cloud record.
struct MediaItemLocalInfo {
    UUID id;
    std::optional<std::string> name;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<double> duration;
    std::optional<int64_t> fileSize;
    std::optional<std::string> resolution;
    std::optional<int64_t> width;
    std::optional<int64_t> height;
    std::optional<bool> isVertical;
    std::optional<bool> isHDR;
    std::optional<bool> isDolbyVision;
    std::optional<bool> isDolbyVisionP5;
    std::optional<bool> hasFFmpegInfo;

    static std::optional<MediaItemLocalInfo> fromEntity(const MediaInfoRow& row);
    static MediaItemLocalInfo fromVideoMetaData(const VideoMetaData& probe);

    // Compact JSON; absent (and a line on stdout) when the record cannot be written.
    std::optional<std::string> jsonString() const;
};

struct MediaItem;

// One version of a title in version choices. Equal by mediaItemId.
struct MediaItemSource {
    UUID mediaItemId;
    std::optional<std::string> title;
    double progress = 0;
    bool watched = false;

    static MediaItemSource fromMediaItem(const MediaItem& item);
    bool operator==(const MediaItemSource& other) const { return mediaItemId == other.mediaItemId; }
};

struct MediaItem {
    UUID id;
    std::optional<UUID> fileSourceID;
    std::optional<UUID> fileSourceProviderID;
    std::optional<FileSourceProviderType> fileSourceProviderType;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<Date> metadataUpdateDate;
    std::optional<Date> fileCreateDate;
    std::optional<Date> fileUpdateDate;
    bool isEnable = true;
    bool isPrivacy = false;
    std::optional<ScrapperInfoType> scrapperInfoType;
    bool watched = false;
    bool displayableInRecently = true;
    std::optional<std::string> fileName;
    std::optional<std::string> fileParent;
    std::optional<std::string> cloudDriveFileID;
    std::optional<std::string> contentHash;
    std::optional<std::string> tmdbSearchTitle;
    std::optional<int64_t> tmdbSearchYear;
    std::optional<bool> isScrapedFailed;
    std::string path;
    std::string realPath;
    MediaType type = MediaType::Video;
    double progress = 0;
    int64_t episodeNumber = -1; // -1: none, here and in the two fields below
    int64_t seasonNumber = -1;
    int64_t relatedTmdbTVID = -1;
    std::optional<MediaItemLocalInfo> localInfo;
    std::optional<MediaItemMovieInfo> movieInfo;
    std::optional<LocalTVEpisodeInfo> localTVEpisodeInfo;
    std::optional<URL> localTVEpisodeThumb;
    std::optional<LocalTVSeasonInfo> localTVSeasonInfo;
    std::optional<UUID> tvInfoId;
    std::optional<int64_t> tvInfoTmdbId;
    std::optional<std::string> tvInfoName;
    std::optional<std::string> tvInfoOverview;
    std::optional<URL> tvInfoPosterImage;
    std::optional<URL> tvInfoBackdropImage;
    int64_t lastAudioIndex = -1;
    int64_t lastMainSubtitleIndex = -1;
    int64_t lastSecondSubtitleIndex = -1;
    std::optional<std::string> lastMainSubtitlePath;
    std::optional<std::string> lastSecondSubtitlePath;
    std::vector<MediaItemSource> relatedMediaItemSources; // never stored
    bool hasLocalScrapperInfo = false;
    bool useLocalScrapperInfo = false;

    // From a stored row, applying side-file texts and images by the item's choice or the
    // settings. Nothing for a row without id. Runs inside the store's context.
    static std::optional<MediaItem> fromEntity(const MediaItemRow& row);

    // A newly scanned file and the outcome of its scrape (which may be missing).
    static MediaItem fromVideoFile(const VideoFileObject& videoFile,
                                   const std::optional<FileSource>& fileSource,
                                   const std::optional<URL>& fileURL, const VideoMetaData& videoMetaData,
                                   const std::optional<TMDBScrapeResult>& scrapeResult);
    // A newly scanned file with the file-name analysis alone.
    static MediaItem fromVideoFile(const VideoFileObject& videoFile,
                                   const std::optional<FileSource>& fileSource,
                                   const std::optional<URL>& fileURL, const VideoMetaData& videoMetaData,
                                   const FileNameExtractedMediaInfo& extractedInfo);

    // No poster, or no backdrop, among the movie's and the show's images.
    bool isMissingArtwork() const;

    // Same id; else same provider, same source (two absent match) and canonically equal paths.
    bool operator==(const MediaItem& other) const;
};

void to_json(nlohmann::json& j, const MediaItemLocalInfo& value);
void from_json(const nlohmann::json& j, MediaItemLocalInfo& value);
void to_json(nlohmann::json& j, const MediaItemSource& value);
void from_json(const nlohmann::json& j, MediaItemSource& value);
void to_json(nlohmann::json& j, const MediaItem& value);
void from_json(const nlohmann::json& j, MediaItem& value);
