/*
 * Builds media items from stored rows and from newly scanned files, and turns items and their
 * version entries into JSON and back. For a stored row, the online records are loaded first, then
 * records and images from side files are laid over them where the item's settings allow. For a
 * scanned file, a shared builder fills the file facts, and the two fromVideoFile overloads add
 * either a lookup result or only what the file name gave. The JSON functions pair up key by key,
 * so a new field must be added on both sides.
 */
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Model/SideFileRecordChoice.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Bundle.h"

#include <cmath>
#include <cstdio>

using ModelCoding::get;
using ModelCoding::put;

namespace {

// Tells whether a white-space character starts at byte pos and, if so, gives its size in bytes
// through length. On false, length keeps its old value, so callers may read it only after true.
// pos must be below s.size().
bool isTrimmable(std::string_view s, size_t pos, size_t& length) {
    // In UTF-8 these characters take two bytes (U+0085, U+00A0) or three (the rest). trimmed
    // relies on three being the longest, so a longer entry would need a wider backward search
    // there.
    static constexpr std::string_view kWide[] = {
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
        "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\u0085"};
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        length = 1;
        return true;
    }
    for (auto w : kWide) {
        if (s.substr(pos, w.size()) == w) {
            length = w.size();
            return true;
        }
    }
    return false;
}

// White space and line breaks off both ends.
std::string trimmed(std::string_view s) {
    // Text made only of white space moves begin to the end here, so the second loop does not run
    // and the result is empty.
    size_t begin = 0, len = 0;
    while (begin < s.size() && isTrimmable(s, begin, len))
        begin += len;
    size_t end = s.size();
    while (end > begin) {
        bool cut = false;
        // Characters have no fixed width, so the last one is sought by stepping back one to three
        // bytes, never past begin. For "a" followed by U+00A0 (three bytes in all), one step back
        // finds only the tail byte A0 and no match; two steps find C2 A0, and end goes from 3 to
        // 1.
        for (size_t back = 1; back <= 3 && back <= end - begin; ++back) {
            // The match must reach exactly to end. In "x é" the space lies three bytes before the
            // end but is one byte long; without the length test, the é after it would be cut off
            // too.
            if (isTrimmable(s, end - back, len) && len == back) {
                end -= back;
                cut = true;
                break;
            }
        }
        if (!cut) break;
    }
    return std::string(s.substr(begin, end - begin));
}

// The file's version label: everything after the first hyphen-separated piece.
std::string versionTitle(const std::string& fileName) {
    // Empty pieces are dropped, so leading and doubled hyphens do not count. "Film-4K-HDR.mkv"
    // gives the pieces "Film", "4K" and "HDR.mkv" and the label "4K-HDR.mkv"; "-Film--4K.mkv"
    // gives "4K.mkv". The extension stays in the label.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= fileName.size()) {
        size_t dash = fileName.find('-', start);
        // With no further hyphen the piece runs to the end of the name, and start then becomes
        // size + 1, which ends the loop.
        if (dash == std::string::npos) dash = fileName.size();
        if (dash > start) pieces.push_back(fileName.substr(start, dash - start));
        start = dash + 1;
    }
    std::string rest;
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (i > 1) rest += "-";
        rest += pieces[i];
    }
    rest = trimmed(rest);
    // A name with a single piece, or with only white space after the first one, has no label of
    // its own, so the whole file name is returned.
    return rest.empty() ? fileName : rest;
}

// Adjusts the item for the kind of source its file came from. The choice follows the file's own
// fileSourceType, not the FileSource record, which may be absent. It has to run after the item's
// general path fields are filled, because the local case replaces them.
void applyFileKindRules(MediaItem& item, const VideoFileObject& file, const std::optional<URL>& fileURL) {
    using T = FileSourceProviderType;
    switch (file.fileSourceType) {
    case T::WebDAV:
    case T::OneDrive:
    case T::GoogleDrive:
    case T::BaiduDrive:
    case T::AliyunDrive:
    case T::Premiumize:
    case T::Yun139:
    case T::Drive123:
    case T::Drive115:
    case T::Drive189:
        // These sources keep the listed file's id on the item in addition to its path.
        item.cloudDriveFileID = file.id;
        break;
    case T::Local:
        // A local file takes both paths from the URL. Without a URL, the paths copied from the
        // file object stay.
        if (fileURL) {
            item.path = fileURL->path();
            item.realPath = fileURL->path();
        }
        break;
    // These kinds are listed although they need nothing extra, and there is no default case, so a
    // compiler that checks enum switches can point out a newly added kind.
    case T::SMB:
    case T::Dropbox:
    case T::otherDrives:
        break;
    }
}

// Fields both scanned-file builders set the same way.
MediaItem newScannedItem(const VideoFileObject& file, const std::optional<FileSource>& fileSource,
                         const std::optional<URL>& fileURL, const VideoMetaData& probe) {
    MediaItem item;
    item.id = UUID();
    // Without a source the three source fields stay unset. MediaItemSource::fromMediaItem later
    // reads a missing fileSourceID as a local file.
    if (fileSource) {
        item.fileSourceID = fileSource->id;
        item.fileSourceProviderID = fileSource->providerId;
        item.fileSourceProviderType = fileSource->providerType;
    }
    // The clock is read once so that the three record dates are identical on a new item.
    Date now = Date::now();
    item.createDate = now;
    item.updateDate = now;
    item.metadataUpdateDate = now;
    // A listing may lack a creation date; the modification date then stands in for it, and if both
    // are missing the field stays empty.
    item.fileCreateDate = file.creationDate ? file.creationDate : file.modifiedDate;
    item.fileUpdateDate = file.modifiedDate;
    item.isEnable = true;
    item.isPrivacy = false;
    item.watched = false;
    item.displayableInRecently = true;
    item.fileName = file.name;
    item.fileParent = file.fileParent;
    item.contentHash = file.contentHash;
    item.isScrapedFailed = false;
    item.path = file.path;
    item.realPath = file.realPath;
    // Video is the starting type. The fromVideoFile overloads replace it once a lookup or the file
    // name has given a type.
    item.type = MediaType::Video;
    item.progress = 0;
    item.localInfo = MediaItemLocalInfo::fromVideoMetaData(probe);
    // This comes last among the path settings, since it may overwrite path and realPath set above.
    applyFileKindRules(item, file, fileURL);
    return item;
}

} // namespace

// MARK: - MediaItemSource

MediaItemSource MediaItemSource::fromMediaItem(const MediaItem& item) {
    // Makes the short entry that stands for one version of a title. The label comes from
    // versionTitle, and an item without a file name gets no title from here.
    MediaItemSource source;
    source.mediaItemId = item.id;
    if (item.fileName) {
        std::string title = versionTitle(*item.fileName);
        // An item with no source gets the localized local-file text in front, so "Film-4K.mkv"
        // reads as that text, then " - 4K.mkv".
        if (!item.fileSourceID) title = Bundle::main().localizedString("File.Title.Local") + " - " + title;
        source.title = title;
    }
    source.progress = item.progress;
    source.watched = item.watched;
    return source;
}

// MARK: - MediaItem

std::optional<MediaItem> MediaItem::fromEntity(const MediaItemRow& row) {
    // Everything below depends on an id, so a row without one yields no item.
    if (!row.id) return std::nullopt;
    MediaItem item;
    item.id = *row.id;
    {
        // The attributes the sync record carries as they are; an absent path stays "".
        auto& to = item;
        // The names to and from are what the field macro is given to work with here, so the extra
        // scope keeps them from leaking into the rest of the function.
        const auto& from = row;
        CORVANE_CLOUD_SYNC_MEDIA_ITEM_FIELDS(CORVANE_SYNC_CARRY)
    }
    if (row.fileSourceProviderType)
        item.fileSourceProviderType = FileSourceProviderTypeFromRawValue(*row.fileSourceProviderType);
    if (row.scrapperInfoType) item.scrapperInfoType = ScrapperInfoTypeFromRawValue(*row.scrapperInfoType);
    item.tmdbSearchYear = row.tmdbSearchYear;
    // A missing type and an unknown type text both end up as Video, so a row is never refused
    // because of its type.
    item.type = MediaTypeFromRawValue(row.type.value_or("Video")).value_or(MediaType::Video);
    item.lastMainSubtitlePath = row.lastMainSubtitlePath;
    item.lastSecondSubtitlePath = row.lastSecondSubtitlePath;

    if (row.localInfo) item.localInfo = MediaItemLocalInfo::fromEntity(*row.localInfo);
    // The show record is flattened into separate tvInfo fields on the item, whereas the movie
    // record below stays a nested value.
    if (row.tvInfo) {
        item.tvInfoId = row.tvInfo->id;
        item.tvInfoTmdbId = row.tvInfo->tmdbID;
        item.tvInfoName = row.tvInfo->name;
        item.tvInfoOverview = row.tvInfo->overview;
        item.tvInfoPosterImage = row.tvInfo->posterImage;
        item.tvInfoBackdropImage = row.tvInfo->backdropImage;
    }
    if (row.movieInfo) item.movieInfo = MediaItemMovieInfo::fromEntity(*row.movieInfo);

    // Side images work on copies that are written back at the end, so a movie record taken
    // from a side file keeps the TMDB images unless side images of the same role replace them.
    std::optional<URL> movieLogo, moviePoster, movieBackdrop;
    if (item.movieInfo) {
        movieLogo = item.movieInfo->logoImage;
        moviePoster = item.movieInfo->posterImage;
        movieBackdrop = item.movieInfo->backdropImage;
    }
    std::optional<URL> tvPoster = item.tvInfoPosterImage, tvBackdrop = item.tvInfoBackdropImage;

    // A linked side-file record without an id counts as absent. The four pointers refer into row
    // and copy nothing, so they are valid only as long as row is.
    const LocalMovieInfoRow* localMovie =
        row.localMovieInfo && row.localMovieInfo->id ? &*row.localMovieInfo : nullptr;
    const LocalTVInfoRow* localTV = row.localTVInfo && row.localTVInfo->id ? &*row.localTVInfo : nullptr;
    const LocalTVEpisodeInfoRow* localEpisode =
        row.localTVEpisodeInfo && row.localTVEpisodeInfo->id ? &*row.localTVEpisodeInfo : nullptr;
    const LocalTVSeasonInfoRow* localSeason =
        row.localTVSeasonInfo && row.localTVSeasonInfo->id ? &*row.localTVSeasonInfo : nullptr;
    // This says that side-file data exists, even if the settings keep it from being used;
    // useLocalScrapperInfo records actual use. Episode and season records alone do not set it.
    item.hasLocalScrapperInfo = localMovie || localTV || !row.localImagesList.empty();

    // Both decisions are taken from the stored row, not from item, so the type changes made below
    // cannot influence them. The last argument asks about images rather than texts.
    const bool textsApply = sideFileRecordsApply(row.scrapperInfoType, row.type, false);
    const bool imagesApply = sideFileRecordsApply(row.scrapperInfoType, row.type, true);

    if (textsApply) {
        if (localMovie) {
            item.type = MediaType::Movie;
            // The side-file record replaces the online movie record completely, so the credits are
            // taken out first and handed to the new one; otherwise the cast and crew would be
            // lost.
            std::optional<std::vector<MediaItemCreditInfo>> credits;
            if (item.movieInfo) credits = item.movieInfo->creditInfoList;
            item.movieInfo = MediaItemMovieInfo::fromLocalEntity(*localMovie, std::move(credits));
            item.useLocalScrapperInfo = true;
        }
        // Only the name and overview are replaced; the show's id and TMDB id stay as loaded. If a
        // row links both a movie and a show record, this block runs second and the type ends as
        // TV.
        if (localTV) {
            item.type = MediaType::TV;
            item.tvInfoName = localTV->name;
            item.tvInfoOverview = localTV->overview;
            item.useLocalScrapperInfo = true;
        }
        // These records are attached beside the show's fields and change neither the type nor
        // useLocalScrapperInfo.
        if (localEpisode) item.localTVEpisodeInfo = LocalTVEpisodeInfo::fromEntity(*localEpisode);
        if (localSeason) item.localTVSeasonInfo = LocalTVSeasonInfo::fromEntity(*localSeason);
    }

    // The loop looks at item.type, which the text block may just have changed, so it must stay
    // after that block. When several images have the same role, the last usable one in the list
    // wins.
    if (imagesApply && !row.localImagesList.empty()) {
        for (const auto& file : row.localImagesList) {
            // An image can be used only if it has a local copy and a role; others are passed over
            // without ending the loop.
            if (!file.localPath || file.localPath->empty() || !file.imageType) continue;
            std::string path = file.absoluteLocalPath();
            if (path.empty()) continue;
            URL image = URL::fileURLWithPath(path, false);
            const std::string& role = *file.imageType;
            if (role == "logo") {
                if (item.type == MediaType::Movie) movieLogo = image;
            } else if (role == "poster") {
                if (item.type == MediaType::TV) {
                    // A season's poster must not stand in for the show's own, so season artwork is
                    // skipped here and the poster already loaded remains.
                    if (!sideFileIsSeasonArtwork(file.fileType, file.fileName)) {
                        tvPoster = image;
                        item.useLocalScrapperInfo = true;
                    }
                } else if (item.type == MediaType::Movie) {
                    moviePoster = image;
                    item.useLocalScrapperInfo = true;
                }
            } else if (role == "backdrop") {
                if (item.type == MediaType::Movie) {
                    movieBackdrop = image;
                    item.useLocalScrapperInfo = true;
                } else if (item.type == MediaType::TV) {
                    tvBackdrop = image;
                    item.useLocalScrapperInfo = true;
                }
            } else if (role == "thumbnail") {
                // Thumbnails go to the episode field whatever the item's type is.
                item.localTVEpisodeThumb = image;
                item.useLocalScrapperInfo = true;
            }
        }
    }

    // This write-back overrides whatever images the current movie record holds, including one just
    // built from a side file. With no movie record, the collected movie images are dropped.
    if (item.movieInfo) {
        item.movieInfo->logoImage = movieLogo;
        item.movieInfo->posterImage = moviePoster;
        item.movieInfo->backdropImage = movieBackdrop;
    }
    item.tvInfoPosterImage = tvPoster;
    item.tvInfoBackdropImage = tvBackdrop;
    return item;
}

// Builds an item for a scanned file together with its lookup result. With no result, the item
// keeps only the file facts and the Video type.
MediaItem MediaItem::fromVideoFile(const VideoFileObject& videoFile,
                                   const std::optional<FileSource>& fileSource,
                                   const std::optional<URL>& fileURL, const VideoMetaData& videoMetaData,
                                   const std::optional<TMDBScrapeResult>& scrapeResult) {
    MediaItem item = newScannedItem(videoFile, fileSource, fileURL, videoMetaData);
    if (!scrapeResult) return item;

    const auto& analysis = scrapeResult->fileNameExtractedMediaInfo;
    item.type = scrapeResult->mediaType;
    if (analysis) {
        item.tmdbSearchTitle = analysis->title;
        item.tmdbSearchYear = analysis->year;
        item.relatedTmdbTVID = analysis->relatedTmdbTVID.value_or(-1);
    }
    // The failure mark is copied whatever the type, so an item can carry a search title and still
    // be marked as failed.
    item.isScrapedFailed = scrapeResult->isScrapeFailed;

    // A record is used only if it fits the reported type. A Movie result without a movie record
    // keeps the Movie type and simply has no movieInfo.
    if (item.type == MediaType::Movie && scrapeResult->movieInfo) {
        item.movieInfo = MediaItemMovieInfo::fromTmdbMovie(*scrapeResult->movieInfo);
    } else if (item.type == MediaType::TV && scrapeResult->tvInfo) {
        auto show = MediaItemTVInfo::fromTmdbTV(*scrapeResult->tvInfo);
        item.tvInfoId = show.id;
        item.tvInfoTmdbId = show.tmdbID;
        item.tvInfoName = show.name;
        item.tvInfoOverview = show.overview;
        item.tvInfoPosterImage = show.posterImage;
        item.tvInfoBackdropImage = show.backdropImage;
        // For a show, a number the file name did not give becomes -1. With episode 5 and no
        // season, the item gets episode 5 and season -1.
        if (analysis) {
            item.episodeNumber = analysis->episode.value_or(-1);
            item.seasonNumber = analysis->season.value_or(-1);
        }
    } else if (item.type == MediaType::Video) {
        // A plain video takes the numbers only as a pair. With episode 5 and no season, neither is
        // set and both keep their defaults.
        if (analysis && analysis->episode && analysis->season) {
            item.episodeNumber = *analysis->episode;
            item.seasonNumber = *analysis->season;
        }
    }
    return item;
}

// Builds an item from the file name analysis alone, so no movie or show record is attached and the
// failure mark stays false. Numbers the name did not give are stored as -1.
MediaItem MediaItem::fromVideoFile(const VideoFileObject& videoFile,
                                   const std::optional<FileSource>& fileSource,
                                   const std::optional<URL>& fileURL, const VideoMetaData& videoMetaData,
                                   const FileNameExtractedMediaInfo& extractedInfo) {
    MediaItem item = newScannedItem(videoFile, fileSource, fileURL, videoMetaData);
    item.tmdbSearchTitle = extractedInfo.title;
    item.tmdbSearchYear = extractedInfo.year.value_or(-1);
    item.type = extractedInfo.mediaType;
    item.episodeNumber = extractedInfo.episode.value_or(-1);
    item.seasonNumber = extractedInfo.season.value_or(-1);
    item.relatedTmdbTVID = extractedInfo.relatedTmdbTVID.value_or(-1);
    return item;
}

// An item is complete once it has a poster and a backdrop, and each may come from either the movie
// record or the show fields. The item's type is not consulted, so a movie poster with a show
// backdrop counts as complete.
bool MediaItem::isMissingArtwork() const {
    bool noPoster = (!movieInfo || !movieInfo->posterImage) && !tvInfoPosterImage;
    if (noPoster) return true;
    bool noBackdrop = (!movieInfo || !movieInfo->backdropImage) && !tvInfoBackdropImage;
    return noBackdrop;
}

// Two items are equal if they share an id, or if provider, source and path all agree. The same
// file scanned twice under different ids therefore compares equal, and a hash built from the id
// alone would not agree with this operator. Two missing source ids also count as a match, which
// leaves the path to decide for items without a source.
bool MediaItem::operator==(const MediaItem& other) const {
    if (id == other.id) return true;
    if (fileSourceProviderID != other.fileSourceProviderID) return false;
    if (fileSourceID != other.fileSourceID) return false;
    // The path comparison is canonical rather than byte by byte, so the same name in composed and
    // decomposed Unicode form is meant to match.
    return ModelSupport::canonicallyEqual(path, other.path);
}

// MARK: - Serialised forms

void to_json(nlohmann::json& j, const MediaItemSource& v) {
    j = nlohmann::json::object();
    put(j, "mediaItemId", v.mediaItemId);
    put(j, "title", v.title);
    put(j, "progress", v.progress);
    put(j, "watched", v.watched);
}

void from_json(const nlohmann::json& j, MediaItemSource& v) {
    ModelCoding::requireObject(j);
    get(j, "mediaItemId", v.mediaItemId);
    get(j, "title", v.title);
    get(j, "progress", v.progress);
    get(j, "watched", v.watched);
}

// Writes the item in its flat form: the show's fields appear as separate tvInfo keys, while
// localInfo, movieInfo and the side-file episode and season records go in as nested values through
// their own conversions.
void to_json(nlohmann::json& j, const MediaItem& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "fileSourceID", v.fileSourceID);
    put(j, "fileSourceProviderID", v.fileSourceProviderID);
    put(j, "fileSourceProviderType", v.fileSourceProviderType);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "metadataUpdateDate", v.metadataUpdateDate);
    put(j, "fileCreateDate", v.fileCreateDate);
    put(j, "fileUpdateDate", v.fileUpdateDate);
    put(j, "isEnable", v.isEnable);
    put(j, "isPrivacy", v.isPrivacy);
    put(j, "scrapperInfoType", v.scrapperInfoType);
    put(j, "watched", v.watched);
    put(j, "displayableInRecently", v.displayableInRecently);
    put(j, "fileName", v.fileName);
    put(j, "fileParent", v.fileParent);
    put(j, "cloudDriveFileID", v.cloudDriveFileID);
    put(j, "contentHash", v.contentHash);
    put(j, "tmdbSearchTitle", v.tmdbSearchTitle);
    put(j, "tmdbSearchYear", v.tmdbSearchYear);
    put(j, "isScrapedFailed", v.isScrapedFailed);
    put(j, "path", v.path);
    put(j, "realPath", v.realPath);
    put(j, "type", v.type);
    put(j, "progress", v.progress);
    put(j, "episodeNumber", v.episodeNumber);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "relatedTmdbTVID", v.relatedTmdbTVID);
    put(j, "localInfo", v.localInfo);
    put(j, "movieInfo", v.movieInfo);
    put(j, "localTVEpisodeInfo", v.localTVEpisodeInfo);
    put(j, "localTVEpisodeThumb", v.localTVEpisodeThumb);
    put(j, "localTVSeasonInfo", v.localTVSeasonInfo);
    put(j, "tvInfoId", v.tvInfoId);
    put(j, "tvInfoTmdbId", v.tvInfoTmdbId);
    put(j, "tvInfoName", v.tvInfoName);
    put(j, "tvInfoOverview", v.tvInfoOverview);
    put(j, "tvInfoPosterImage", v.tvInfoPosterImage);
    put(j, "tvInfoBackdropImage", v.tvInfoBackdropImage);
    put(j, "lastAudioIndex", v.lastAudioIndex);
    put(j, "lastMainSubtitleIndex", v.lastMainSubtitleIndex);
    put(j, "lastSecondSubtitleIndex", v.lastSecondSubtitleIndex);
    put(j, "lastMainSubtitlePath", v.lastMainSubtitlePath);
    put(j, "lastSecondSubtitlePath", v.lastSecondSubtitlePath);
    put(j, "relatedMediaItemSources", v.relatedMediaItemSources);
    // Both side-file flags are stored as they stand and not worked out again on reading, so they
    // describe the item at the moment it was written.
    put(j, "hasLocalScrapperInfo", v.hasLocalScrapperInfo);
    put(j, "useLocalScrapperInfo", v.useLocalScrapperInfo);
}

// Reads the same keys that to_json writes. The values are taken as given, and the side-file rules
// of fromEntity are not applied again.
void from_json(const nlohmann::json& j, MediaItem& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "fileSourceID", v.fileSourceID);
    get(j, "fileSourceProviderID", v.fileSourceProviderID);
    get(j, "fileSourceProviderType", v.fileSourceProviderType);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "metadataUpdateDate", v.metadataUpdateDate);
    get(j, "fileCreateDate", v.fileCreateDate);
    get(j, "fileUpdateDate", v.fileUpdateDate);
    get(j, "isEnable", v.isEnable);
    get(j, "isPrivacy", v.isPrivacy);
    get(j, "scrapperInfoType", v.scrapperInfoType);
    get(j, "watched", v.watched);
    get(j, "displayableInRecently", v.displayableInRecently);
    get(j, "fileName", v.fileName);
    get(j, "fileParent", v.fileParent);
    get(j, "cloudDriveFileID", v.cloudDriveFileID);
    get(j, "contentHash", v.contentHash);
    get(j, "tmdbSearchTitle", v.tmdbSearchTitle);
    get(j, "tmdbSearchYear", v.tmdbSearchYear);
    get(j, "isScrapedFailed", v.isScrapedFailed);
    get(j, "path", v.path);
    get(j, "realPath", v.realPath);
    get(j, "type", v.type);
    get(j, "progress", v.progress);
    get(j, "episodeNumber", v.episodeNumber);
    get(j, "seasonNumber", v.seasonNumber);
    get(j, "relatedTmdbTVID", v.relatedTmdbTVID);
    get(j, "localInfo", v.localInfo);
    get(j, "movieInfo", v.movieInfo);
    get(j, "localTVEpisodeInfo", v.localTVEpisodeInfo);
    get(j, "localTVEpisodeThumb", v.localTVEpisodeThumb);
    get(j, "localTVSeasonInfo", v.localTVSeasonInfo);
    get(j, "tvInfoId", v.tvInfoId);
    get(j, "tvInfoTmdbId", v.tvInfoTmdbId);
    get(j, "tvInfoName", v.tvInfoName);
    get(j, "tvInfoOverview", v.tvInfoOverview);
    get(j, "tvInfoPosterImage", v.tvInfoPosterImage);
    get(j, "tvInfoBackdropImage", v.tvInfoBackdropImage);
    get(j, "lastAudioIndex", v.lastAudioIndex);
    get(j, "lastMainSubtitleIndex", v.lastMainSubtitleIndex);
    get(j, "lastSecondSubtitleIndex", v.lastSecondSubtitleIndex);
    get(j, "lastMainSubtitlePath", v.lastMainSubtitlePath);
    get(j, "lastSecondSubtitlePath", v.lastSecondSubtitlePath);
    get(j, "relatedMediaItemSources", v.relatedMediaItemSources);
    get(j, "hasLocalScrapperInfo", v.hasLocalScrapperInfo);
    get(j, "useLocalScrapperInfo", v.useLocalScrapperInfo);
}
