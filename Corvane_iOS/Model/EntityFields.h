#pragma once
// The stored attributes of every entity of the "Corvane" model, each said once.
// Each list names, in column order, the attribute (its name is also its key in every
// keyed form), its setter suffix, its stored kind and its role:
//   plain, indexed (an index on its column), unique (a unique index), secret (stored
//   enciphered: the entity hands out the stored text only as stored<Name>()).
// The entity classes generate their attribute positions, accessors and description from
// these lists, and the row snapshots their members and copies, so a new attribute is one
// line here. Reordering a list reorders the table's columns: append instead.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

// The value each stored kind reads as: texts, UUIDs, URIs and dates may be absent;
// numbers and bools read 0/false when unset.
namespace EntityField {
struct String { using Value = std::optional<std::string>; };
struct UUID { using Value = std::optional<::UUID>; };
struct URI { using Value = std::optional<URL>; };
struct Date { using Value = std::optional<::Date>; };
struct Integer16 { using Value = int16_t; };
struct Integer32 { using Value = int32_t; };
struct Integer64 { using Value = int64_t; };
struct Double { using Value = double; };
struct Boolean { using Value = bool; };
} // namespace EntityField

// A snapshot member per attribute: `struct XRow { CORVANE_X_FIELDS(CORVANE_ROW_MEMBER) };`
#define CORVANE_ROW_MEMBER(name, Name, Kind, Role) EntityField::Kind::Value name{};
// Copies one attribute from a row object `e` into a snapshot `r`.
#define CORVANE_ROW_COPY(name, Name, Kind, Role) r.name = e.name();

// A library record (MediaItemMovieInfo, MediaItemTVInfo) holds its row's attributes as plain
// values. It declares id (never absent), createDate and updateDate itself, first; the rest of
// its members come from the list, in the list's order. CORVANE_UNLESS_HEAD(name, code) is
// `code` for every attribute but those three.
#define CORVANE_HEAD_PROBE_id ~, 1
#define CORVANE_HEAD_PROBE_createDate ~, 1
#define CORVANE_HEAD_PROBE_updateDate ~, 1
#define CORVANE_SECOND_(a, b, ...) b
#define CORVANE_SECOND(...) CORVANE_SECOND_(__VA_ARGS__)
#define CORVANE_IS_HEAD(name) CORVANE_SECOND(CORVANE_HEAD_PROBE_##name, 0, ~)
#define CORVANE_CAT_(a, b) a##b
#define CORVANE_CAT(a, b) CORVANE_CAT_(a, b)
#define CORVANE_UNLESS_HEAD(name, ...) CORVANE_CAT(CORVANE_UNLESS_HEAD_, CORVANE_IS_HEAD(name))(__VA_ARGS__)
#define CORVANE_UNLESS_HEAD_0(...) __VA_ARGS__
#define CORVANE_UNLESS_HEAD_1(...)

// A record member per attribute beyond the head: `CORVANE_X_FIELDS(CORVANE_RECORD_MEMBER)`.
#define CORVANE_RECORD_MEMBER(name, Name, Kind, Role) CORVANE_UNLESS_HEAD(name, EntityField::Kind::Value name{};)
// Copies one attribute beyond the head from a row snapshot `row` into a record `info`.
#define CORVANE_RECORD_FROM_ROW(name, Name, Kind, Role) CORVANE_UNLESS_HEAD(name, info.name = row.name;)
// Writes or reads one attribute beyond the head of a record `v` under its name in a JSON object `j`.
#define CORVANE_RECORD_PUT(name, Name, Kind, Role) CORVANE_UNLESS_HEAD(name, put(j, #name, v.name);)
#define CORVANE_RECORD_GET(name, Name, Kind, Role) CORVANE_UNLESS_HEAD(name, get(j, #name, v.name);)

// The cloud-sync record of a media item (CloudSyncMediaItem), in its order: the member (its
// name is also its JSON key), its type, its initial value and how it travels. A `copied`
// member is the media item's (and its row's) attribute of the same name, carried between the
// three as it is (ModelSupport::carry); a `converted` one is the copying code's own.
#define CORVANE_CLOUD_SYNC_MEDIA_ITEM_FIELDS(X) \
    X(id, UUID, , converted) \
    X(fileSourceID, std::optional<UUID>, , copied) \
    X(fileSourceProviderID, std::optional<UUID>, , copied) \
    X(fileSourceProviderType, std::optional<FileSourceProviderType>, , converted) \
    X(createDate, std::optional<Date>, , copied) \
    X(updateDate, std::optional<Date>, , copied) \
    X(metadataUpdateDate, std::optional<Date>, , copied) \
    X(fileCreateDate, std::optional<Date>, , copied) \
    X(fileUpdateDate, std::optional<Date>, , copied) \
    X(isEnable, std::optional<bool>, , copied) \
    X(isPrivacy, std::optional<bool>, , copied) \
    X(watched, std::optional<bool>, , copied) \
    X(displayableInRecently, std::optional<bool>, , copied) \
    X(fileName, std::optional<std::string>, , copied) \
    X(fileParent, std::optional<std::string>, , copied) \
    X(cloudDriveFileID, std::optional<std::string>, , copied) \
    X(contentHash, std::optional<std::string>, , copied) \
    X(tmdbSearchTitle, std::optional<std::string>, , copied) \
    X(tmdbSearchYear, std::optional<int64_t>, , converted) \
    X(isScrapedFailed, std::optional<bool>, , copied) \
    X(path, std::optional<std::string>, , copied) \
    X(realPath, std::optional<std::string>, , copied) \
    X(type, std::optional<MediaType>, , converted) \
    X(progress, std::optional<double>, , copied) \
    X(episodeNumber, int64_t, -1, copied) \
    X(seasonNumber, int64_t, -1, copied) \
    X(relatedTmdbTVID, std::optional<int64_t>, , copied) \
    X(localInfo, std::optional<MediaItemLocalInfo>, , converted) \
    X(tmdbMovieId, std::optional<int64_t>, , converted) \
    X(tmdbTVId, std::optional<int64_t>, , converted) \
    X(lastAudioIndex, int64_t, -1, copied) \
    X(lastMainSubtitleIndex, int64_t, -1, copied) \
    X(lastSecondSubtitleIndex, int64_t, -1, copied)

#define CORVANE_SYNC_MEMBER(name, Type, Init, How) Type name{Init};
// Carries one `copied` member from `from` into `to`.
#define CORVANE_SYNC_CARRY(name, Type, Init, How) CORVANE_SYNC_CARRY_##How(name)
#define CORVANE_SYNC_CARRY_copied(name) ModelSupport::carry(to.name, from.name);
#define CORVANE_SYNC_CARRY_converted(name)
#define CORVANE_SYNC_PUT(name, Type, Init, How) put(j, #name, v.name);
#define CORVANE_SYNC_GET(name, Type, Init, How) get(j, #name, v.name);

#define CORVANE_CREDIT_INFO_FIELDS(X) \
    X(characterName, CharacterName, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(gender, Gender, Integer16, plain) \
    X(id, Id, UUID, unique) \
    X(job, Job, String, plain) \
    X(name, Name, String, plain) \
    X(profileImage, ProfileImage, URI, plain) \
    X(tmdbCreditID, TmdbCreditID, String, indexed) \
    X(updateDate, UpdateDate, Date, plain)

#define CORVANE_FAVORITE_MEDIA_ITEM_FIELDS(X) \
    X(id, Id, UUID, unique) \
    X(updateDate, UpdateDate, Date, plain) \
    X(backdropImage, BackdropImage, URI, plain) \
    X(cloudDriveFileID, CloudDriveFileID, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(mediaItemId, MediaItemId, UUID, plain) \
    X(mediaItemPath, MediaItemPath, String, plain) \
    X(movieCollectionTmdbId, MovieCollectionTmdbId, Integer64, plain) \
    X(thumbnailImage, ThumbnailImage, URI, plain) \
    X(tvTmdbId, TvTmdbId, Integer64, plain) \
    X(type, Type, String, plain)

#define CORVANE_FILE_SOURCE_FIELDS(X) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(isEnable, IsEnable, Boolean, plain) \
    X(name, Name, String, plain) \
    X(path, Path, String, indexed) \
    X(providerId, ProviderId, UUID, indexed) \
    X(providerType, ProviderType, String, plain) \
    X(relativePathForDocumentsSandBox, RelativePathForDocumentsSandBox, String, plain) \
    X(share, Share, String, plain) \
    X(updateDate, UpdateDate, Date, plain)

#define CORVANE_FILE_SOURCE_PROVIDER_FIELDS(X) \
    X(domain, Domain, String, plain) \
    X(email, Email, String, plain) \
    X(httpPort, HttpPort, Integer64, plain) \
    X(httpScheme, HttpScheme, String, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(password, Password, String, plain) \
    X(path, Path, String, indexed) \
    X(server, Server, String, plain) \
    X(sharedFolder, SharedFolder, String, plain) \
    X(type, Type, String, plain) \
    X(userId, UserId, String, plain) \
    X(username, Username, String, plain) \
    X(token, Token, String, plain) \
    X(refreshToken, RefreshToken, String, plain) \
    X(tokenExpireDate, TokenExpireDate, Date, plain) \
    X(relativePathForDocumentsSandBox, RelativePathForDocumentsSandBox, String, plain) \
    X(isEnable, IsEnable, Boolean, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(updateDate, UpdateDate, Date, plain) \
    X(deviceId, DeviceId, String, plain)

#define CORVANE_GENRES_INFO_FIELDS(X) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain)

#define CORVANE_HOME_RESOURCE_FIELDS(X) \
    X(displayType, DisplayType, Integer16, indexed) \
    X(isEnable, IsEnable, Boolean, plain) \
    X(sequence, Sequence, Integer16, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(updateDate, UpdateDate, Date, plain)

#define CORVANE_LOCAL_MOVIE_INFO_FIELDS(X) \
    X(certification, Certification, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(originalCountry, OriginalCountry, String, plain) \
    X(originalName, OriginalName, String, plain) \
    X(overview, Overview, String, plain) \
    X(releaseDate, ReleaseDate, Date, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain) \
    X(voteAverage, VoteAverage, Double, plain) \
    X(genres, Genres, String, plain)

#define CORVANE_LOCAL_SCRAPPER_FILE_INFO_FIELDS(X) \
    X(cloudDriveFileID, CloudDriveFileID, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(fileName, FileName, String, plain) \
    X(fileSourceID, FileSourceID, UUID, indexed) \
    X(fileSourceProviderID, FileSourceProviderID, UUID, indexed) \
    X(fileSourceProviderType, FileSourceProviderType, String, plain) \
    X(fileType, FileType, String, plain) \
    X(id, Id, UUID, unique) \
    X(localPath, LocalPath, String, plain) \
    X(imageType, ImageType, String, plain) \
    X(hasMatched, HasMatched, Boolean, plain) \
    X(path, Path, String, indexed) \
    X(realPath, RealPath, String, indexed) \
    X(updateDate, UpdateDate, Date, plain) \
    X(fileSize, FileSize, Integer64, plain) \
    X(fileModifiedDate, FileModifiedDate, Date, plain)

#define CORVANE_LOCAL_TV_EPISODE_INFO_FIELDS(X) \
    X(createDate, CreateDate, Date, plain) \
    X(episodeNumber, EpisodeNumber, Integer16, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(overview, Overview, String, plain) \
    X(releaseDate, ReleaseDate, Date, plain) \
    X(updateDate, UpdateDate, Date, plain) \
    X(voteAverage, VoteAverage, Double, plain) \
    X(seasonNumber, SeasonNumber, Integer16, plain)

#define CORVANE_LOCAL_TV_INFO_FIELDS(X) \
    X(certification, Certification, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(genres, Genres, String, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(originalName, OriginalName, String, plain) \
    X(overview, Overview, String, plain) \
    X(releaseDate, ReleaseDate, Date, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain) \
    X(voteAverage, VoteAverage, Double, plain)

#define CORVANE_LOCAL_TV_SEASON_INFO_FIELDS(X) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(overview, Overview, String, plain) \
    X(releaseDate, ReleaseDate, Date, plain) \
    X(seasonNumber, SeasonNumber, Integer16, plain) \
    X(updateDate, UpdateDate, Date, plain)

#define CORVANE_MEDIA_INFO_FIELDS(X) \
    X(createDate, CreateDate, Date, plain) \
    X(duration, Duration, Double, plain) \
    X(fileSize, FileSize, Integer64, plain) \
    X(height, Height, Integer16, plain) \
    X(id, Id, UUID, unique) \
    X(isDolbyVision, IsDolbyVision, Boolean, plain) \
    X(isDolbyVisionP5, IsDolbyVisionP5, Boolean, plain) \
    X(isHDR, IsHDR, Boolean, plain) \
    X(isVertical, IsVertical, Boolean, plain) \
    X(name, Name, String, plain) \
    X(resolution, Resolution, String, plain) \
    X(updateDate, UpdateDate, Date, plain) \
    X(width, Width, Integer16, plain) \
    X(hasFFmpegInfo, HasFFmpegInfo, Boolean, plain)

#define CORVANE_MEDIA_ITEM_FIELDS(X)                                                                         \
    X(contentHash, ContentHash, String, plain)                                                               \
    X(cloudDriveFileID, CloudDriveFileID, String, plain)                                                     \
    X(createDate, CreateDate, Date, plain)                                                                   \
    X(displayableInRecently, DisplayableInRecently, Boolean, plain)                                          \
    X(episodeNumber, EpisodeNumber, Integer16, plain)                                                        \
    X(fileCreateDate, FileCreateDate, Date, plain)                                                           \
    X(fileName, FileName, String, plain)                                                                     \
    X(fileParent, FileParent, String, plain)                                                                 \
    X(fileSourceID, FileSourceID, UUID, indexed)                                                             \
    X(fileSourceProviderID, FileSourceProviderID, UUID, indexed)                                             \
    X(fileSourceProviderType, FileSourceProviderType, String, plain)                                         \
    X(fileUpdateDate, FileUpdateDate, Date, plain)                                                           \
    X(id, Id, UUID, unique)                                                                                  \
    X(isEnable, IsEnable, Boolean, plain)                                                                    \
    X(isPrivacy, IsPrivacy, Boolean, plain)                                                                  \
    X(isScrapedFailed, IsScrapedFailed, Boolean, plain)                                                      \
    X(lastAudioIndex, LastAudioIndex, Integer16, plain)                                                      \
    X(lastMainSubtitleIndex, LastMainSubtitleIndex, Integer16, plain)                                        \
    X(lastMainSubtitlePath, LastMainSubtitlePath, String, plain)                                             \
    X(lastSecondSubtitleIndex, LastSecondSubtitleIndex, Integer16, plain)                                    \
    X(lastSecondSubtitlePath, LastSecondSubtitlePath, String, plain)                                         \
    X(metadataUpdateDate, MetadataUpdateDate, Date, plain)                                                   \
    X(path, Path, String, indexed)                                                                           \
    X(progress, Progress, Double, plain)                                                                     \
    X(realPath, RealPath, String, indexed)                                                                   \
    X(relatedTmdbTVID, RelatedTmdbTVID, Integer64, indexed)                                                  \
    X(seasonNumber, SeasonNumber, Integer16, plain)                                                          \
    X(tmdbSearchTitle, TmdbSearchTitle, String, indexed)                                                     \
    X(tmdbSearchYear, TmdbSearchYear, Integer16, plain)                                                      \
    X(type, Type, String, plain)                                                                             \
    X(updateDate, UpdateDate, Date, plain)                                                                   \
    X(watched, Watched, Boolean, plain)                                                                      \
    X(scrapperInfoType, ScrapperInfoType, String, plain)

#define CORVANE_MEDIA_SERVER_FIELDS(X) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(sequence, Sequence, Integer64, plain) \
    X(server, Server, String, plain) \
    X(httpScheme, HttpScheme, String, plain) \
    X(httpPort, HttpPort, Integer64, plain) \
    X(username, Username, String, plain) \
    X(password, Password, String, plain) \
    X(userId, UserId, String, plain) \
    X(token, Token, String, plain) \
    X(plexServerId, PlexServerId, String, plain) \
    X(plexAccessToken, PlexAccessToken, String, plain) \
    X(path, Path, String, indexed) \
    X(createDate, CreateDate, Date, plain) \
    X(updateDate, UpdateDate, Date, plain) \
    X(showHiddenFiles, ShowHiddenFiles, Boolean, plain) \
    X(type, Type, String, plain) \
    X(primaryImage, PrimaryImage, String, plain)

#define CORVANE_MOVIE_COLLECTION_INFO_FIELDS(X) \
    X(backdropImage, BackdropImage, URI, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(overview, Overview, String, plain) \
    X(posterImage, PosterImage, URI, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain)

#define CORVANE_MOVIE_INFO_FIELDS(X) \
    X(adult, Adult, Boolean, plain) \
    X(backdropImage, BackdropImage, URI, plain) \
    X(certification, Certification, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(imdbID, ImdbID, String, plain) \
    X(logoImage, LogoImage, URI, plain) \
    X(name, Name, String, plain) \
    X(originalCountry, OriginalCountry, String, plain) \
    X(originalLanguage, OriginalLanguage, String, plain) \
    X(originalName, OriginalName, String, plain) \
    X(overview, Overview, String, plain) \
    X(popularity, Popularity, Double, plain) \
    X(posterImage, PosterImage, URI, plain) \
    X(releaseDate, ReleaseDate, Date, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain) \
    X(voteAverage, VoteAverage, Double, plain)

#define CORVANE_PERSON_INFO_FIELDS(X) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(profileImage, ProfileImage, URI, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain) \
    X(gender, Gender, Integer16, plain)

#define CORVANE_PLAYLIST_FIELDS(X) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(updateDate, UpdateDate, Date, plain) \
    X(mediaItemsCount, MediaItemsCount, Integer64, plain)

#define CORVANE_PLAYLIST_MEDIA_ITEM_FIELDS(X) \
    X(id, Id, UUID, unique) \
    X(mediaItemId, MediaItemId, UUID, plain) \
    X(tvTmdbId, TvTmdbId, Integer64, plain) \
    X(movieCollectionTmdbId, MovieCollectionTmdbId, Integer64, plain) \
    X(type, Type, String, plain) \
    X(backdropImage, BackdropImage, URI, plain) \
    X(mediaItemPath, MediaItemPath, String, plain) \
    X(cloudDriveFileID, CloudDriveFileID, String, plain) \
    X(thumbnailImage, ThumbnailImage, URI, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(updateDate, UpdateDate, Date, plain)

#define CORVANE_PRIVACY_FOLDER_FIELDS(X) \
    X(id, Id, UUID, unique) \
    X(fileSourceProviderID, FileSourceProviderID, UUID, indexed) \
    X(fileSourceID, FileSourceID, UUID, indexed) \
    X(fileSourceProviderType, FileSourceProviderType, String, plain) \
    X(path, Path, String, indexed) \
    X(cloudDriveFileID, CloudDriveFileID, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(updateDate, UpdateDate, Date, plain)

#define CORVANE_TV_EPISODE_INFO_FIELDS(X) \
    X(createDate, CreateDate, Date, plain) \
    X(episodeNumber, EpisodeNumber, Integer16, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(overview, Overview, String, plain) \
    X(releaseDate, ReleaseDate, Date, plain) \
    X(stillImage, StillImage, URI, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain) \
    X(voteAverage, VoteAverage, Double, plain)

#define CORVANE_TV_INFO_FIELDS(X) \
    X(adult, Adult, Boolean, plain) \
    X(backdropImage, BackdropImage, URI, plain) \
    X(certification, Certification, String, plain) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(logoImage, LogoImage, URI, plain) \
    X(name, Name, String, plain) \
    X(originalCountry, OriginalCountry, String, plain) \
    X(originalLanguage, OriginalLanguage, String, plain) \
    X(originalName, OriginalName, String, plain) \
    X(overview, Overview, String, plain) \
    X(popularity, Popularity, Double, plain) \
    X(posterImage, PosterImage, URI, plain) \
    X(releaseDate, ReleaseDate, Date, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain) \
    X(voteAverage, VoteAverage, Double, plain)

#define CORVANE_TV_SEASON_INFO_FIELDS(X) \
    X(createDate, CreateDate, Date, plain) \
    X(id, Id, UUID, unique) \
    X(name, Name, String, plain) \
    X(overview, Overview, String, plain) \
    X(posterImage, PosterImage, URI, plain) \
    X(releaseDate, ReleaseDate, Date, plain) \
    X(seasonNumber, SeasonNumber, Integer16, plain) \
    X(tmdbID, TmdbID, Integer64, indexed) \
    X(updateDate, UpdateDate, Date, plain) \
    X(voteAverage, VoteAverage, Double, plain)
