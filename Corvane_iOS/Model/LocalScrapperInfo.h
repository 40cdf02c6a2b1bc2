#pragma once
// Side files found next to videos (NFO documents and artwork) and the records read from NFOs.
// Plain values; every member is a pure computation and may run on any thread.

#include "Corvane_iOS/Model/EntityFields.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class FileObject;
struct FileSource;
struct LocalScrapperFileInfoRow;

// Which metadata an item uses. Serialised as "local" / "online".
enum class ScrapperInfoType { local, online };
std::optional<ScrapperInfoType> ScrapperInfoTypeFromRawValue(std::string_view raw);
std::string rawValue(ScrapperInfoType type);
void to_json(nlohmann::json& j, ScrapperInfoType value);
void from_json(const nlohmann::json& j, ScrapperInfoType& value);

// Role of a side image, as stored in a side-file row's imageType.
enum class LocalInfoImageType { poster, logo, backdrop, thumbnail };
std::optional<LocalInfoImageType> LocalInfoImageTypeFromRawValue(std::string_view raw);
std::string rawValue(LocalInfoImageType type);

// Kind of side file, stored as "nfo" / "image" (exact case).
enum class LocalInfoFileType { nfo, image };
std::optional<LocalInfoFileType> LocalInfoFileTypeFromRawValue(std::string_view raw);
std::string rawValue(LocalInfoFileType type);

// The one season-image rule, for records and stored rows alike: an image whose name starts with
// "season" and holds "season<digits>-" before its extension gives those digits. Letter case is
// ignored throughout, so "Season02-poster.jpg" is season 2 like "season02-poster.jpg".
std::optional<int64_t> sideFileImageSeasonNumber(const std::optional<std::string>& fileTypeRaw,
                                                 const std::optional<std::string>& fileName);
// A file name without its extension (the last "." of the name and what follows).
std::string sideFileBaseName(std::string_view fileName);

struct LocalTVEpisodeInfoRow {
    CORVANE_LOCAL_TV_EPISODE_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct LocalTVSeasonInfoRow {
    CORVANE_LOCAL_TV_SEASON_INFO_FIELDS(CORVANE_ROW_MEMBER)
};

struct LocalTVEpisodeInfo {
    UUID id;
    int64_t seasonNumber = 0;
    int64_t episodeNumber = 0;
    double voteAverage = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    static std::optional<LocalTVEpisodeInfo> fromEntity(const LocalTVEpisodeInfoRow& row);
};

struct LocalTVSeasonInfo {
    UUID id;
    int64_t seasonNumber = 0;
    std::optional<std::string> name;
    std::optional<std::string> overview;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;

    static std::optional<LocalTVSeasonInfo> fromEntity(const LocalTVSeasonInfoRow& row);
};

// A show read from a tvshow.nfo.
struct LocalTVInfo {
    UUID id;
    std::string name;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    double voteAverage = 0;
    int64_t tmdbID = -1;
    std::optional<std::string> certification;
    std::optional<std::string> genres;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
};

// A movie read from a movie NFO.
struct LocalMovieInfo {
    UUID id;
    std::string name;
    std::optional<std::string> overview;
    std::optional<std::string> originalCountry;
    std::optional<std::string> originalName;
    double voteAverage = 0;
    int64_t tmdbID = -1;
    std::optional<std::string> certification;
    std::optional<std::string> genres;
    std::optional<Date> releaseDate;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
};

// One side file of a library folder. localPath is the local copy's path below Documents.
struct LocalScrapperFileInfo {
    UUID id;
    bool hasMatched = false;
    std::optional<UUID> fileSourceID;
    std::optional<UUID> fileSourceProviderID;
    std::optional<FileSourceProviderType> fileSourceProviderType;
    std::optional<std::string> fileName;
    std::optional<LocalInfoFileType> fileType;
    std::optional<std::string> localPath;
    std::optional<LocalInfoImageType> imageType;
    std::optional<std::string> cloudDriveFileID;
    std::optional<std::string> realPath;
    std::optional<std::string> path;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    std::optional<LocalTVInfo> localTVInfo;
    std::optional<LocalTVSeasonInfo> localTVSeasonInfo;
    std::optional<LocalTVEpisodeInfo> localTVEpisodeInfo;
    std::optional<LocalMovieInfo> localMovieInfo;

    // A new, unmatched record of a listed file: kind and image role from its name, the drive's
    // file id for cloud-drive sources only.
    static LocalScrapperFileInfo make(const FileObject& fileObject, const FileSource& fileSource);
    // The stored row's own values (no linked records); none without an id. An unknown kind or
    // role text reads as absent.
    static std::optional<LocalScrapperFileInfo> fromEntity(const LocalScrapperFileInfoRow& row);

    // The base name of the video this side file describes: an NFO's base name (none for the show
    // and season NFOs), an image's base name before its last "-" (none for folder-level and
    // season artwork, or without a "-").
    std::optional<std::string> relatedVideoName() const;
    bool isTVShowNFO() const;
    bool isSeasonNFO() const;
    std::optional<int64_t> imageSeasonNumber() const;
    bool isSeasonImage() const;
    // realPath without its last component ("" for a bare name).
    std::optional<std::string> realFolderPath() const;
};

// The light row of a side file: enough to compare with a fresh walk of its source.
struct LocalScrapperFileInfoWithPath {
    UUID id;
    UUID fileSourceID;
    std::string path;
    std::string realPath;
    // None when a value is missing or of another kind.
    static std::optional<LocalScrapperFileInfoWithPath> fromDictionary(const NSDictionaryRow& row);
    bool operator==(const LocalScrapperFileInfoWithPath& other) const { return id == other.id; }
};

void to_json(nlohmann::json& j, const LocalTVEpisodeInfo& value);
void from_json(const nlohmann::json& j, LocalTVEpisodeInfo& value);
void to_json(nlohmann::json& j, const LocalTVSeasonInfo& value);
void from_json(const nlohmann::json& j, LocalTVSeasonInfo& value);
