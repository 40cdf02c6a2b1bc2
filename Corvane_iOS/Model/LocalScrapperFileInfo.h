#pragma once
// Side files found next to videos (NFO documents and artwork): the record of one, its light
// row, and the rules that read what it describes from its name.
// Plain values; every member is a pure computation and may run on any thread.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/LocalMovieInfo.h"
#include "Corvane_iOS/Model/LocalTVEpisodeInfo.h"
#include "Corvane_iOS/Model/LocalTVInfo.h"
#include "Corvane_iOS/Model/LocalTVSeasonInfo.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UUID.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class FileObject;
struct FileSource;
struct LocalScrapperFileInfoRow;

// Which metadata an item uses. Raw values "local" / "online", compared exactly.
enum class ScrapperInfoType { local, online };
inline constexpr std::array<ScrapperInfoType, 2> ScrapperInfoTypeAllCases{ScrapperInfoType::local,
                                                                          ScrapperInfoType::online};
std::optional<ScrapperInfoType> ScrapperInfoTypeFromRawValue(std::string_view raw);
std::string rawValue(ScrapperInfoType type);
void to_json(nlohmann::json& j, ScrapperInfoType value);
void from_json(const nlohmann::json& j, ScrapperInfoType& value);

// Role of a side image. The thumbnail's raw value is "thumbnail", not "thumb".
enum class LocalInfoImageType { poster, logo, backdrop, thumbnail };
inline constexpr std::array<LocalInfoImageType, 4> LocalInfoImageTypeAllCases{
    LocalInfoImageType::poster, LocalInfoImageType::logo, LocalInfoImageType::backdrop,
    LocalInfoImageType::thumbnail};
std::optional<LocalInfoImageType> LocalInfoImageTypeFromRawValue(std::string_view raw);
std::string rawValue(LocalInfoImageType type);
void to_json(nlohmann::json& j, LocalInfoImageType value);
void from_json(const nlohmann::json& j, LocalInfoImageType& value);

// Kind of side file, "nfo" / "image" (exact case).
enum class LocalInfoFileType { nfo, image };
inline constexpr std::array<LocalInfoFileType, 2> LocalInfoFileTypeAllCases{LocalInfoFileType::nfo,
                                                                            LocalInfoFileType::image};
std::optional<LocalInfoFileType> LocalInfoFileTypeFromRawValue(std::string_view raw);
std::string rawValue(LocalInfoFileType type);
void to_json(nlohmann::json& j, LocalInfoFileType value);
void from_json(const nlohmann::json& j, LocalInfoFileType& value);

// The one season-image rule, for records, stored rows, entities and the matcher alike: an
// image whose name starts with "season" and holds "season<digits>-" before its extension gives
// those digits. Letter case is ignored throughout, so "Season02-poster.jpg" is season 2 like
// "season02-poster.jpg"; digits outside ASCII give no number.
std::optional<int64_t> sideFileImageSeasonNumber(const std::optional<std::string>& fileTypeRaw,
                                                 const std::optional<std::string>& fileName);
// Artwork of a season, by number or by word ("season-specials-poster.jpg",
// "season-all-poster.jpg"): never the show's own.
bool sideFileIsSeasonArtwork(const std::optional<std::string>& fileTypeRaw,
                             const std::optional<std::string>& fileName);
// A file name without its extension (the last "." of the last component and what follows).
std::string sideFileBaseName(std::string_view fileName);

// One side file of a library folder. localPath is the local copy's path below Documents, or the
// user's own absolute path for a Local source whose folder lies outside Documents.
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
    // The file as last read: its listed size (-1: unknown) and modification date. A record of a
    // store older than these reads as unknown, which differs from any listing.
    int64_t fileSize = -1;
    std::optional<Date> fileModifiedDate;
    std::optional<LocalTVInfo> localTVInfo;
    std::optional<LocalTVSeasonInfo> localTVSeasonInfo;
    std::optional<LocalTVEpisodeInfo> localTVEpisodeInfo;
    std::optional<LocalMovieInfo> localMovieInfo;
    // The folder of a Local source outside Documents, when the record is of one (read with the
    // stored row, never stored or sent itself).
    std::optional<std::string> outsideSourceFolder;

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
    // The file localPath names, where the record's source keeps it; "" when none is usable.
    std::string absoluteLocalPath() const;
    // realPath without its last component ("" for a bare name).
    std::optional<std::string> realFolderPath() const;

    // Whether the listed file differs from the one last read: another size, or another
    // modification date (one present and not the other counts). Such a file is read again.
    bool isChangedFrom(const FileObject& listed) const;

    // The same side file: the same id, or else the same provider, source and listed path.
    bool operator==(const LocalScrapperFileInfo& other) const;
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

// Keys are the field names. id and hasMatched are required; an unknown kind, role or provider
// text fails the value.
void to_json(nlohmann::json& j, const LocalScrapperFileInfo& value);
void from_json(const nlohmann::json& j, LocalScrapperFileInfo& value);
void to_json(nlohmann::json& j, const LocalScrapperFileInfoWithPath& value);
void from_json(const nlohmann::json& j, LocalScrapperFileInfoWithPath& value);
