/*
 * Builds the flat tile the screens show from a media item and, where there is one, its show, then
 * labels, compares, hashes and stores it. fromMediaItem first copies the file's own values and
 * keys the tile as a plain video; the show and movie branches then overwrite type, texts, images
 * and key together. The compareKey result decides which tiles count as the same one: equality and
 * hashing both rest on it and fall back to mediaItemID only when it is absent. The JSON pair
 * carries the finished key along with the other fields, so a tile read back keeps its stored
 * identity.
 */
#include "Corvane_iOS/Model/DisplayMediaItem.h"

#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"

using ModelCoding::get;
using ModelCoding::put;

std::string DisplayMediaItem::compareKey(MediaType type, const UUID& id, std::optional<int64_t> season,
                                         std::optional<int64_t> episode) {
    std::string key = rawValue(type) + id.uuidString();
    // Presence is tested, not value: season 0 still adds "S0", and season 2 with episode 5 ends
    // the key in "S2E5".
    if (season) key += "S" + std::to_string(*season);
    if (episode) key += "E" + std::to_string(*episode);
    return key;
}

namespace {

// Returns a pointer into the show's own list, so it is valid only while that show lives and its
// list is unchanged. Null means either no season list or no season with that number; with
// duplicate numbers the first one wins.
const MediaItemTVSeasonInfo* findSeason(const MediaItemTVInfo& show, int64_t seasonNumber) {
    if (!show.seasonInfoList) return nullptr;
    for (const auto& season : *show.seasonInfoList)
        if (season.seasonNumber == seasonNumber) return &season;
    return nullptr;
}

} // namespace

// mediaItemID, cloudDriveFileID, contentHash and fileSouceId are left alone, so a cleared tile
// still refers to the item it was built from. It must run after the file's values are copied, or
// they would come back.
void DisplayMediaItem::clearFileFields() {
    progress = 0;
    path.reset();
    realPath.reset();
    fileName.reset();
    resolution.reset();
    duration.reset();
}

DisplayMediaItem DisplayMediaItem::fromMediaItem(const MediaItem& m,
                                                 const std::optional<MediaItemTVInfo>& tvInfo,
                                                 bool groupIntoCollection, MediaType tvDisplayType) {
    DisplayMediaItem tile;
    tile.mediaItemID = m.id;
    tile.cloudDriveFileID = m.cloudDriveFileID;
    tile.contentHash = m.contentHash;
    tile.path = m.path;
    tile.realPath = m.realPath;
    tile.fileName = m.fileName;
    tile.tmdbSearchTitle = m.tmdbSearchTitle;
    tile.createDate = m.createDate;
    tile.updateDate = m.updateDate;
    tile.fileCreateDate = m.fileCreateDate;
    tile.fileUpdateDate = m.fileUpdateDate;
    tile.progress = m.progress;
    tile.fileSouceId = m.fileSourceID;
    tile.tmdbSearchYear = m.tmdbSearchYear;
    tile.seasonNumber = m.seasonNumber;
    tile.episodeNumber = m.episodeNumber;
    tile.relatedTmdbTVID = m.relatedTmdbTVID;
    tile.isScrapedFailed = m.isScrapedFailed;
    // These are starting values: a show or movie found below replaces the title, and
    // clearFileFields drops resolution and duration for grouped tiles.
    if (m.localInfo) {
        tile.title = m.localInfo->name;
        tile.resolution = m.localInfo->resolution;
        tile.duration = m.localInfo->duration;
    }
    // Matches the default type, Video, so each early return below hands back a consistent tile. A
    // branch that changes the type has to replace this key too.
    tile.compareString = compareKey(MediaType::Video, m.id);

    if (m.type == MediaType::TV) {
        // An episode file without its show stays a Video tile, with its local title and its own
        // season and episode numbers.
        if (!tvInfo) return tile;
        const MediaItemTVInfo& show = *tvInfo;
        tile.tvID = show.id;
        tile.tvTmdbID = show.tmdbID;
        // Season and episode tiles carry the show's name here as well; an episode's own name goes
        // into episodeTitle.
        tile.title = show.name;
        tile.genresString = genresText(std::nullopt, show.genresInfoList);
        tile.posterImage = show.posterImage;
        tile.backdropImage = show.backdropImage;
        tile.logoImage = show.logoImage;
        switch (tvDisplayType) {
        case MediaType::TV:
            tile.type = MediaType::TV;
            tile.clearFileFields();
            // The numbers were copied from one file and mean nothing for a whole show, so they
            // return to -1, the field's default for no number.
            tile.seasonNumber = -1;
            tile.episodeNumber = -1;
            tile.seasonsCount = show.seasonsCount;
            tile.releaseDate = show.releaseDate;
            tile.rating = show.voteAverage;
            tile.overview = show.overview;
            tile.certification = show.certification;
            tile.country = show.originalCountry;
            // Built from the show's id alone, so files from season 1 and season 4 of one show give
            // tiles that compare equal.
            tile.compareString = compareKey(MediaType::TV, show.id);
            break;
        case MediaType::TVSeason: {
            tile.type = MediaType::TVSeason;
            tile.clearFileFields();
            tile.episodeNumber = -1;
            tile.country = show.originalCountry;
            // Without a matching season the tile keeps the show's poster, has no date, rating or
            // overview, and its episodeCount stays 0.
            if (const auto* season = findSeason(show, m.seasonNumber)) {
                // Guarded so that a season without a poster does not wipe out the show's poster
                // set above.
                if (season->posterImage) tile.posterImage = season->posterImage;
                tile.releaseDate = season->releaseDate;
                tile.rating = season->voteAverage;
                tile.overview = season->overview;
                // A season whose episodes are not known has none to count: the library
                // builder counts 0 for it as well.
                tile.episodeCount =
                    season->episodeInfoList ? static_cast<int64_t>(season->episodeInfoList->size()) : 0;
            }
            // Uses the file's season number and sits outside the lookup, so files of a season
            // missing from the list still share one tile.
            tile.compareString = compareKey(MediaType::TVSeason, show.id, m.seasonNumber);
            break;
        }
        case MediaType::TVEpisode: {
            // File fields are not cleared here: an episode tile stands for a playable file and
            // keeps its progress, path and duration.
            tile.type = MediaType::TVEpisode;
            tile.country = show.originalCountry;
            if (const auto* season = findSeason(show, m.seasonNumber); season && season->episodeInfoList) {
                for (const auto& episode : *season->episodeInfoList) {
                    // The first entry with the file's episode number supplies the details. If none
                    // matches, the show's poster stays and the episode's title, date, rating and
                    // overview remain absent.
                    if (episode.episodeNumber != m.episodeNumber) continue;
                    tile.episodeTitle = episode.name;
                    if (season->posterImage) tile.posterImage = season->posterImage;
                    tile.releaseDate = episode.releaseDate;
                    tile.rating = episode.voteAverage;
                    tile.overview = episode.overview;
                    break;
                }
            }
            // The key holds no file id, so two files of the same episode, say in different
            // resolutions, compare equal.
            tile.compareString = compareKey(MediaType::TVEpisode, show.id, m.seasonNumber, m.episodeNumber);
            break;
        }
        // Any other display type leaves a Video tile under the file's key, though with the show's
        // ids, title, genres and images.
        default:
            break;
        }
        return tile;
    }

    if (m.type == MediaType::Movie) {
        if (!m.movieInfo) return tile;
        const MediaItemMovieInfo& movie = *m.movieInfo;
        // Set before the split below, so a collection tile carries the date, country and genres of
        // the movie it was built from.
        tile.releaseDate = movie.releaseDate;
        tile.country = movie.originalCountry;
        tile.genresString = genresText(std::nullopt, movie.genresInfoList);
        // A collection counting one movie fails this test and is shown as that movie; a count of
        // two passes.
        if (movie.collectionInfo && groupIntoCollection && movie.collectionInfo->movieCount >= 2) {
            const auto& collection = *movie.collectionInfo;
            tile.clearFileFields();
            tile.seasonNumber = -1;
            tile.episodeNumber = -1;
            tile.type = MediaType::MovieCollection;
            tile.movieCollectionID = collection.id;
            tile.movieCollectionTmdbID = collection.tmdbID;
            tile.moviesCount = collection.movieCount;
            auto fromItems = [&](auto image) -> std::optional<URL> {
                if (!collection.mediaItems) return std::nullopt;
                for (const auto& item : *collection.mediaItems)
                    if (item.movieInfo && image(*item.movieInfo)) return image(*item.movieInfo);
                return std::nullopt;
            };
            // The collection's own poster wins. If it has none and its first movie has none
            // either, the second movie's poster is used.
            tile.posterImage = collection.posterImage
                                   ? collection.posterImage
                                   : fromItems([](const MediaItemMovieInfo& mi) { return mi.posterImage; });
            tile.backdropImage =
                collection.backdropImage
                    ? collection.backdropImage
                    : fromItems([](const MediaItemMovieInfo& mi) { return mi.backdropImage; });
            tile.title = collection.name;
            tile.overview = collection.overview;
            tile.compareString = compareKey(MediaType::MovieCollection, collection.id);
        } else {
            // File fields stay, as with episodes, since the tile stands for one movie that can be
            // played.
            tile.type = MediaType::Movie;
            tile.movieID = movie.id;
            tile.movieTmdbID = movie.tmdbID;
            tile.posterImage = movie.posterImage;
            tile.backdropImage = movie.backdropImage;
            tile.logoImage = movie.logoImage;
            tile.title = movie.name;
            tile.rating = movie.voteAverage;
            tile.overview = movie.overview;
            tile.certification = movie.certification;
            // Keyed by the movie's id rather than the file's, so two files of one movie compare
            // equal.
            tile.compareString = compareKey(MediaType::Movie, movie.id);
        }
    }
    return tile;
}

// An empty result means the tile has no second line. The wording depends on type first, then on
// the counts or numbers held in the tile.
std::optional<std::string> DisplayMediaItem::detailText() const {
    // Looks up the localized pattern and fills in the numbers, so the order of args has to suit
    // the pattern's placeholders.
    auto text = [](const char* key, std::vector<int64_t> args) {
        return ModelSupport::formatted(Bundle::main().localizedString(key), args);
    };
    switch (type) {
    case MediaType::Movie: {
        if (!releaseDate) return std::nullopt;
        DateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd");
        return formatter.string(*releaseDate);
    }
    case MediaType::MovieCollection:
        return text("Corvane.DisplayMediaItem.MovieCollection.Detail", {moviesCount});
    case MediaType::TV:
        // 0 is also the field's default, so an unknown count shows nothing. One season takes the
        // singular string, two or more the plural.
        if (seasonsCount == 0) return std::nullopt;
        return text(seasonsCount < 2 ? "Corvane.DisplayMediaItem.TV.Detail"
                                     : "Corvane.DisplayMediaItem.TV.Details",
                    {seasonsCount});
    case MediaType::TVEpisode:
        // Covers season 0 as well as the default -1. Season 0 episode 3 passes only 3, while
        // season 2 episode 5 passes 2 and then 5.
        if (seasonNumber < 1)
            return text("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail.Special", {episodeNumber});
        return text("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail", {seasonNumber, episodeNumber});
    case MediaType::TVSeason:
        if (seasonNumber < 1)
            return Bundle::main().localizedString("Corvane.DisplayMediaItem.TVSeason.Detail.Special");
        return text("Corvane.DisplayMediaItem.TVSeason.Detail", {seasonNumber});
    case MediaType::Video:
        return std::nullopt;
    }
    // Reached only by a type value that none of the cases names.
    return std::nullopt;
}

// A tile with a key never equals one without, even for the same mediaItemID. Otherwise a keyless
// tile could equal two tiles whose keys differ. Other fields are ignored, so a change in progress
// or title does not make a tile unequal.
bool DisplayMediaItem::operator==(const DisplayMediaItem& other) const {
    if (compareString && other.compareString) return *compareString == *other.compareString;
    if (compareString || other.compareString) return false;
    return mediaItemID == other.mediaItemID;
}

// Follows the same choice as operator==, key first and mediaItemID otherwise, because equal tiles
// must hash alike. A change to one needs the same change in the other.
size_t std::hash<DisplayMediaItem>::operator()(const DisplayMediaItem& item) const noexcept {
    if (item.compareString) return std::hash<std::string>()(*item.compareString) ^ 0x9e3779b97f4a7c15ULL;
    return std::hash<UUID>()(item.mediaItemID);
}

// The key strings are the stored format and must match those in from_json; a new field has to be
// added to both.
void to_json(nlohmann::json& j, const DisplayMediaItem& v) {
    j = nlohmann::json::object();
    put(j, "mediaItemID", v.mediaItemID);
    put(j, "cloudDriveFileID", v.cloudDriveFileID);
    put(j, "contentHash", v.contentHash);
    put(j, "tvID", v.tvID);
    put(j, "movieCollectionID", v.movieCollectionID);
    put(j, "movieID", v.movieID);
    put(j, "tvTmdbID", v.tvTmdbID);
    put(j, "movieTmdbID", v.movieTmdbID);
    put(j, "movieCollectionTmdbID", v.movieCollectionTmdbID);
    put(j, "type", v.type);
    put(j, "seasonsCount", v.seasonsCount);
    put(j, "episodeCount", v.episodeCount);
    put(j, "moviesCount", v.moviesCount);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "episodeNumber", v.episodeNumber);
    put(j, "relatedTmdbTVID", v.relatedTmdbTVID);
    put(j, "episodeTitle", v.episodeTitle);
    put(j, "posterImage", v.posterImage);
    put(j, "backdropImage", v.backdropImage);
    put(j, "logoImage", v.logoImage);
    put(j, "title", v.title);
    put(j, "tmdbSearchTitle", v.tmdbSearchTitle);
    put(j, "tmdbSearchYear", v.tmdbSearchYear);
    put(j, "isScrapedFailed", v.isScrapedFailed);
    put(j, "progress", v.progress);
    put(j, "fileSouceId", v.fileSouceId);
    put(j, "path", v.path);
    put(j, "realPath", v.realPath);
    put(j, "fileName", v.fileName);
    put(j, "releaseDate", v.releaseDate);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "fileCreateDate", v.fileCreateDate);
    put(j, "fileUpdateDate", v.fileUpdateDate);
    put(j, "rating", v.rating);
    put(j, "overview", v.overview);
    put(j, "certification", v.certification);
    put(j, "country", v.country);
    put(j, "genresString", v.genresString);
    put(j, "duration", v.duration);
    put(j, "resolution", v.resolution);
    // Stored as it is and not rebuilt on reading, so changing the format of compareKey would make
    // stored tiles differ from freshly built ones.
    put(j, "compareString", v.compareString);
    put(j, "isRecentlyPlayItem", v.isRecentlyPlayItem);
    put(j, "scrapperInfoType", v.scrapperInfoType);
}

// The shape check comes before any field is read into the tile. The fields are then filled one by
// one under the names to_json writes.
void from_json(const nlohmann::json& j, DisplayMediaItem& v) {
    ModelCoding::requireObject(j);
    get(j, "mediaItemID", v.mediaItemID);
    get(j, "cloudDriveFileID", v.cloudDriveFileID);
    get(j, "contentHash", v.contentHash);
    get(j, "tvID", v.tvID);
    get(j, "movieCollectionID", v.movieCollectionID);
    get(j, "movieID", v.movieID);
    get(j, "tvTmdbID", v.tvTmdbID);
    get(j, "movieTmdbID", v.movieTmdbID);
    get(j, "movieCollectionTmdbID", v.movieCollectionTmdbID);
    get(j, "type", v.type);
    get(j, "seasonsCount", v.seasonsCount);
    get(j, "episodeCount", v.episodeCount);
    get(j, "moviesCount", v.moviesCount);
    get(j, "seasonNumber", v.seasonNumber);
    get(j, "episodeNumber", v.episodeNumber);
    get(j, "relatedTmdbTVID", v.relatedTmdbTVID);
    get(j, "episodeTitle", v.episodeTitle);
    get(j, "posterImage", v.posterImage);
    get(j, "backdropImage", v.backdropImage);
    get(j, "logoImage", v.logoImage);
    get(j, "title", v.title);
    get(j, "tmdbSearchTitle", v.tmdbSearchTitle);
    get(j, "tmdbSearchYear", v.tmdbSearchYear);
    get(j, "isScrapedFailed", v.isScrapedFailed);
    get(j, "progress", v.progress);
    get(j, "fileSouceId", v.fileSouceId);
    get(j, "path", v.path);
    get(j, "realPath", v.realPath);
    get(j, "fileName", v.fileName);
    get(j, "releaseDate", v.releaseDate);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "fileCreateDate", v.fileCreateDate);
    get(j, "fileUpdateDate", v.fileUpdateDate);
    get(j, "rating", v.rating);
    get(j, "overview", v.overview);
    get(j, "certification", v.certification);
    get(j, "country", v.country);
    get(j, "genresString", v.genresString);
    get(j, "duration", v.duration);
    get(j, "resolution", v.resolution);
    get(j, "compareString", v.compareString);
    get(j, "isRecentlyPlayItem", v.isRecentlyPlayItem);
    get(j, "scrapperInfoType", v.scrapperInfoType);
}
