// Tiles from stored rows: the list queries' converter and the recently-played row's.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/SideFileRecordChoice.h"

#include <set>

namespace {

// Which side-file data a row's tile uses.
struct Sources {
    // Governs the movie, show, season and episode records, and with them the tile's texts.
    bool localInfo = false;
    // Governs the pictures, and is decided separately: a row can take its texts from side files
    // and its pictures from the online record, or the reverse.
    bool localImages = false;
};

// Besides choosing the sources, this copies the row's own scrapper choice into the tile. The last
// argument of sideFileRecordsApply asks about texts when false and about images when true.
Sources sourcesOf(const MediaItemRow& row, DisplayMediaItem& tile) {
    if (row.scrapperInfoType) tile.scrapperInfoType = ScrapperInfoTypeFromRawValue(*row.scrapperInfoType);
    return {sideFileRecordsApply(row.scrapperInfoType, row.type, false),
            sideFileRecordsApply(row.scrapperInfoType, row.type, true)};
}

// A side-file record counts only when side-file data is used and it has its id.
template <class Record>
const Record* localRecord(const std::optional<Record>& record, bool used) {
    // The pointer refers into the row and lives no longer than it. A non-null result has an id,
    // which is why callers dereference that id without another test.
    return used && record && record->id ? &*record : nullptr;
}

template <class T>
void fillIfAbsent(std::optional<T>& field, const std::optional<T>& value) {
    // The first value set wins, so the order of the calls is the order of preference among picture
    // sources.
    if (!field) field = value;
}

// The record's pictures where the tile has none yet (side-file images win).
template <class Record>
void fillImagesIfAbsent(DisplayMediaItem& tile, const Record& record) {
    fillIfAbsent(tile.posterImage, record.posterImage);
    fillIfAbsent(tile.backdropImage, record.backdropImage);
    fillIfAbsent(tile.logoImage, record.logoImage);
}

// The file data every tile starts from (both builders' first steps).
DisplayMediaItem fileTile(const MediaItemRow& row) {
    // The row must have an id, which is dereferenced below; both builders return early without
    // one.
    DisplayMediaItem tile;
    tile.mediaItemID = *row.id;
    tile.cloudDriveFileID = row.cloudDriveFileID;
    tile.contentHash = row.contentHash;
    tile.path = row.path;
    tile.realPath = row.realPath;
    tile.fileName = row.fileName;
    tile.tmdbSearchTitle = row.tmdbSearchTitle;
    tile.createDate = row.createDate;
    tile.updateDate = row.updateDate;
    tile.fileCreateDate = row.fileCreateDate;
    tile.fileUpdateDate = row.fileUpdateDate;
    tile.progress = row.progress;
    tile.fileSouceId = row.fileSourceID;
    tile.tmdbSearchYear = row.tmdbSearchYear;
    tile.seasonNumber = row.seasonNumber;
    tile.episodeNumber = row.episodeNumber;
    tile.relatedTmdbTVID = row.relatedTmdbTVID;
    tile.isScrapedFailed = row.isScrapedFailed;
    // The file's own name serves as the title until a side-file or online record replaces it.
    if (row.localInfo) {
        tile.title = row.localInfo->name;
        tile.resolution = row.localInfo->resolution;
        tile.duration = row.localInfo->duration;
    }
    // The starting key is the file's own, so an unmatched file stays a tile by itself. Later steps
    // replace it with the key of the movie, show, season, episode or collection the tile turns out
    // to stand for.
    tile.compareString = DisplayMediaItem::compareKey(MediaType::Video, tile.mediaItemID);
    return tile;
}

// A missing type and an unknown raw value both count as a plain video.
MediaType kindOf(const MediaItemRow& row) {
    return row.type ? MediaTypeFromRawValue(*row.type).value_or(MediaType::Video) : MediaType::Video;
}

// Copies the side-file texts only. The pictures, the tile's movieID and its key are left to the
// callers.
void applyLocalMovie(DisplayMediaItem& tile, const LocalMovieInfoRow& movie) {
    tile.type = MediaType::Movie;
    tile.title = movie.name;
    tile.overview = movie.overview;
    tile.country = movie.originalCountry;
    tile.movieTmdbID = movie.tmdbID;
    tile.rating = movie.voteAverage;
    tile.certification = movie.certification;
    tile.genresString = movie.genres;
    tile.releaseDate = movie.releaseDate;
}

// Visits the usable side-file images: a role and a file URL (inside Documents, or inside the
// folder of a Local source that lies outside it).
template <class Visit>
void forEachSideImage(const MediaItemRow& row, Visit visit) {
    for (const auto& file : row.localImagesList) {
        // The role is tested here because it is dereferenced for the visitor below.
        if (!file.localPath || file.localPath->empty() || !file.imageType) continue;
        std::string path = file.absoluteLocalPath();
        // An empty result means the stored path leads to no usable place, so the image is skipped.
        if (path.empty()) continue;
        visit(file, *file.imageType, URL::fileURLWithPath(path, false));
    }
}

// Gives null both when the show has no season list and when the number is not in it. The pointer
// refers into the show.
const TVSeasonInfoRow* seasonOf(const TVInfoRow& show, int64_t seasonNumber) {
    if (!show.seasons) return nullptr;
    for (const auto& season : *show.seasons)
        if (season.seasonNumber == seasonNumber) return &season;
    return nullptr;
}

const TVEpisodeInfoRow* episodeOf(const TVSeasonInfoRow& season, int64_t episodeNumber) {
    if (!season.episodes) return nullptr;
    for (const auto& episode : *season.episodes)
        if (episode.episodeNumber == episodeNumber) return &episode;
    return nullptr;
}

// Adds the online show to a tile that may already hold side-file data. The three flags protect
// side-file texts at their own level only: with a local show but no local season, a season tile
// keeps the local title and takes the online season's overview. Pictures need no flag, since they
// only fill gaps; side-file images must therefore be in place before this runs.
void showTile(DisplayMediaItem& tile, const TVInfoRow& show, const UUID& showID, MediaType tvDisplayType,
              bool hasLocalShow, bool hasLocalSeason, bool hasLocalEpisode) {
    tile.tvID = showID;
    tile.tvTmdbID = show.tmdbID;
    if (!hasLocalShow) {
        tile.title = show.name;
        tile.genresString = joinedGenreNames(show.genres);
    }
    fillImagesIfAbsent(tile, show);
    switch (tvDisplayType) {
    case MediaType::TV: {
        // The tile now stands for a whole show rather than for one file, so the file's fields go,
        // and season and episode become -1.
        tile.clearFileFields();
        tile.type = MediaType::TV;
        tile.seasonNumber = -1;
        tile.episodeNumber = -1;
        // The set counts each season once however many files it has, and negative numbers are left
        // out: 1, 1, 2 and -1 give 2 seasons. Season 0 counts.
        std::set<int64_t> seasons;
        for (int16_t number : show.mediaItemSeasonNumbers.value_or(std::vector<int16_t>{}))
            if (number >= 0) seasons.insert(number);
        tile.seasonsCount = static_cast<int64_t>(seasons.size());
        if (!hasLocalShow) {
            tile.releaseDate = show.releaseDate;
            tile.rating = show.voteAverage;
            tile.overview = show.overview;
            tile.certification = show.certification;
        }
        // Set even beside a local show, because the side-file show step fills no country.
        tile.country = show.originalCountry;
        tile.compareString = DisplayMediaItem::compareKey(MediaType::TV, showID);
        break;
    }
    case MediaType::TVSeason:
        // The season number is kept, unlike for a show tile, because the lookup and the key below
        // both need it.
        tile.clearFileFields();
        tile.episodeNumber = -1;
        tile.type = MediaType::TVSeason;
        tile.country = show.originalCountry;
        if (const auto* season = seasonOf(show, tile.seasonNumber)) {
            fillIfAbsent(tile.posterImage, season->posterImage);
            if (!hasLocalSeason) {
                tile.releaseDate = season->releaseDate;
                tile.rating = season->voteAverage;
                tile.overview = season->overview;
            }
            // A season found without an episode list counts 0; a season that is not found leaves
            // the count as it was.
            tile.episodeCount = season->episodes ? static_cast<int64_t>(season->episodes->size()) : 0;
        }
        // All files of one season get the same key, built from the show's id and the season
        // number, even when the show has no record of that season.
        tile.compareString = DisplayMediaItem::compareKey(MediaType::TVSeason, showID, tile.seasonNumber);
        break;
    case MediaType::TVEpisode:
        tile.type = MediaType::TVEpisode;
        tile.country = show.originalCountry;
        if (const auto* season = seasonOf(show, tile.seasonNumber)) {
            if (const auto* episode = episodeOf(*season, tile.episodeNumber)) {
                tile.episodeTitle = episode->name;
                fillIfAbsent(tile.posterImage, season->posterImage);
                if (!hasLocalEpisode) {
                    tile.rating = episode->voteAverage;
                    tile.releaseDate = episode->releaseDate;
                    tile.overview = episode->overview;
                }
            }
        }
        // Set outside the lookups, so an episode the online show does not list still gets an
        // episode key from its numbers.
        tile.compareString =
            DisplayMediaItem::compareKey(MediaType::TVEpisode, showID, tile.seasonNumber, tile.episodeNumber);
        break;
    // For other display types only the ids, texts and pictures set above the switch apply; type
    // and key stay as they were.
    default:
        break;
    }
}

void movieTile(DisplayMediaItem& tile, const MovieInfoRow& movie, const UUID& movieID, bool groupIntoCollection,
               bool hasLocalMovie) {
    // These come before the collection branch, which sets none of the three itself.
    if (!hasLocalMovie) {
        tile.releaseDate = movie.releaseDate;
        tile.country = movie.originalCountry;
        tile.genresString = joinedGenreNames(movie.genres);
    }
    const auto& collection = movie.collection;
    // A collection needs at least two movies to replace its members: a count of 1, or none stored,
    // gives an ordinary movie tile.
    if (collection && collection->id && groupIntoCollection && collection->moviesCount.value_or(0) >= 2) {
        tile.clearFileFields();
        tile.seasonNumber = -1;
        tile.episodeNumber = -1;
        tile.type = MediaType::MovieCollection;
        tile.movieCollectionID = collection->id;
        tile.movieCollectionTmdbID = collection->tmdbID;
        // The count is present here, as the condition above requires at least 2.
        tile.moviesCount = *collection->moviesCount;
        // A collection without its own picture shows the first of its movies that has one.
        tile.posterImage = collection->posterImage;
        // Assigned rather than filled, like the poster: a picture found for this one movie is
        // dropped even when the collection has none.
        tile.backdropImage = collection->backdropImage;
        // Poster and backdrop are filled independently, so they may come from different movies.
        // Once set, a picture is not replaced by a later member's.
        for (const auto& member : collection->movieImages) {
            fillIfAbsent(tile.posterImage, member.posterImage);
            fillIfAbsent(tile.backdropImage, member.backdropImage);
        }
        tile.title = collection->name;
        tile.overview = collection->overview;
        // All the movies of a collection share this key, whichever of them the tile was built
        // from.
        tile.compareString = DisplayMediaItem::compareKey(MediaType::MovieCollection, *collection->id);
        return;
    }
    tile.type = MediaType::Movie;
    tile.movieID = movieID;
    tile.movieTmdbID = movie.tmdbID;
    // Side-file pictures are already in the tile, so the online ones fill only the gaps.
    fillImagesIfAbsent(tile, movie);
    if (!hasLocalMovie) {
        tile.title = movie.name;
        tile.rating = movie.voteAverage;
        tile.overview = movie.overview;
        tile.certification = movie.certification;
    }
    // Takes over from the side-file movie's key, so files matched to one online movie share a key
    // whether or not they have a side-file record.
    tile.compareString = DisplayMediaItem::compareKey(MediaType::Movie, movieID);
}

} // namespace

// Builds a list tile in layers: the file's data, then side-file records, then side-file images,
// then the online record. The online step comes last because it fills only missing pictures, skips
// texts the side files supplied, and replaces the key with one based on the online id. The
// variable kind follows what the side files reveal and decides which online record is consulted;
// tvDisplayType decides whether a show's file appears as show, season or episode. Gives nothing
// for a row without id.
std::optional<DisplayMediaItem> DisplayMediaItem::fromEntity(const MediaItemRow& row, bool groupIntoCollection,
                                                             MediaType tvDisplayType) {
    if (!row.id) return std::nullopt;
    DisplayMediaItem tile = fileTile(row);
    MediaType kind = kindOf(row);
    Sources use = sourcesOf(row, tile);

    const auto* localMovie = localRecord(row.localMovieInfo, use.localInfo);
    const auto* localShow = localRecord(row.localTVInfo, use.localInfo);
    const auto* localSeason = localRecord(row.localTVSeasonInfo, use.localInfo);
    const auto* localEpisode = localRecord(row.localTVEpisodeInfo, use.localInfo);

    if (localMovie) {
        applyLocalMovie(tile, *localMovie);
        // A file stored as a plain video is treated as a movie from here on, so the online step
        // looks at its movie record.
        kind = MediaType::Movie;
        // One side-file movie record is one film however many files share it, as a show's
        // record is one show; a matched online movie below takes its own key.
        tile.compareString = compareKey(MediaType::Movie, *localMovie->id);
    }
    bool showApplies = false;
    if (localShow) {
        // The kind passed in already reflects a side-file movie record found above.
        showApplies = sideFileShowApplies(kind, localEpisode != nullptr);
        // The show turns a video or movie into a series item, so the picture choice and the online
        // step below follow the show.
        if (showApplies && (kind == MediaType::Video || kind == MediaType::Movie)) kind = MediaType::TV;
    }
    if (showApplies) {
        tile.title = localShow->name;
        tile.genresString = localShow->genres;
        const UUID& showID = *localShow->id;
        // Show and season tiles stand for many files, so the file's fields are cleared before the
        // switch sets their own. An episode tile is still one file and keeps them.
        if (tvDisplayType == MediaType::TV || tvDisplayType == MediaType::TVSeason) {
            tile.clearFileFields();
            tile.episodeNumber = -1;
        }
        switch (tvDisplayType) {
        case MediaType::TV:
            tile.type = MediaType::TV;
            tile.seasonNumber = -1;
            tile.releaseDate = localShow->releaseDate;
            tile.rating = localShow->voteAverage;
            tile.overview = localShow->overview;
            tile.certification = localShow->certification;
            tile.compareString = compareKey(MediaType::TV, showID);
            break;
        case MediaType::TVSeason:
            tile.type = MediaType::TVSeason;
            if (localSeason) {
                // A negative number in the record means it names no season. With 2 in the row and
                // -1 in the record, the tile and its key stay at season 2.
                if (localSeason->seasonNumber >= 0) tile.seasonNumber = localSeason->seasonNumber;
                tile.releaseDate = localSeason->releaseDate;
                tile.overview = localSeason->overview;
            }
            // Built after the season number is settled, since the number is part of the key.
            tile.compareString = compareKey(MediaType::TVSeason, showID, tile.seasonNumber);
            break;
        case MediaType::TVEpisode:
            tile.type = MediaType::TVEpisode;
            if (localEpisode) {
                tile.episodeTitle = localEpisode->name;
                tile.overview = localEpisode->overview;
                tile.rating = localEpisode->voteAverage;
                tile.releaseDate = localEpisode->releaseDate;
                if (localEpisode->seasonNumber >= 0) tile.seasonNumber = localEpisode->seasonNumber;
                if (localEpisode->episodeNumber >= 0) tile.episodeNumber = localEpisode->episodeNumber;
                // Needs the episode record; without one the tile keeps the key it had before the
                // show step.
                tile.compareString = compareKey(MediaType::TVEpisode, showID, tile.seasonNumber, tile.episodeNumber);
            }
            break;
        default:
            break;
        }
    }

    // Must run after the records, which settle kind, and before the online step, which only fills
    // pictures still missing.
    if (use.localImages) {
        // When several files share a role, the last accepted one wins, because each assignment
        // replaces the one before.
        forEachSideImage(row, [&](const LocalScrapperFileInfoRow& file, const std::string& role, const URL& image) {
            if (role == "logo") {
                tile.logoImage = image;
            } else if (role == "backdrop") {
                tile.backdropImage = image;
            } else if (role == "poster") {
                // A show tile takes the show's poster, a season or episode tile a season's.
                bool take = kind != MediaType::TV ||
                            (tvDisplayType == MediaType::TV &&
                             !sideFileIsSeasonArtwork(file.fileType, file.fileName)) ||
                            ((tvDisplayType == MediaType::TVEpisode || tvDisplayType == MediaType::TVSeason) &&
                             file.isSeasonImage());
                // For a movie or plain video each poster is accepted. For a series, a season's
                // poster is refused on a show tile and a general show poster is refused on a
                // season or episode tile, which then waits for the online picture.
                if (take) tile.posterImage = image;
            }
        });
    }

    // Without a matching online record the tile goes out with what the file and its side files
    // gave it. The flags passed on tell the online step which texts to leave alone.
    if (kind == MediaType::TV) {
        if (row.tvInfo && row.tvInfo->id)
            showTile(tile, *row.tvInfo, *row.tvInfo->id, tvDisplayType, localShow != nullptr, localSeason != nullptr,
                     localEpisode != nullptr);
    } else if (kind == MediaType::Movie) {
        if (row.movieInfo && row.movieInfo->id)
            movieTile(tile, *row.movieInfo, *row.movieInfo->id, groupIntoCollection, localMovie != nullptr);
    }
    return tile;
}

// Builds the recently-played tile, which stands for the one file played: a series file becomes an
// episode tile and a movie is not folded into its collection. The layers come in the same order as
// in fromEntity, from file to side files to the online record.
std::optional<DisplayMediaItem> DisplayMediaItem::fromRecentlyPlayedEntity(const MediaItemRow& row) {
    if (!row.id) return std::nullopt;
    DisplayMediaItem tile = fileTile(row);
    tile.isRecentlyPlayItem = true;
    MediaType kind = kindOf(row);
    Sources use = sourcesOf(row, tile);

    // Record what the side files supplied, so that the online step below does not overwrite it.
    bool localTitle = false, localEpisodeText = false, localSeasonPoster = false;
    // A side-file record makes the tile the same item as in the other rows, by the same key: a
    // key left at the file's would keep the row's old tile (its file-name title, no picture)
    // when the record is read later, as on a device the source came to by sync.
    if (const auto* movie = localRecord(row.localMovieInfo, use.localInfo)) {
        applyLocalMovie(tile, *movie);
        kind = MediaType::Movie;
        localTitle = true;
        tile.compareString = compareKey(MediaType::Movie, *movie->id);
    }
    // Runs after the movie record, so when a row has both, the show's title and genres stay and
    // the item is treated as a series.
    if (const auto* show = localRecord(row.localTVInfo, use.localInfo)) {
        tile.type = MediaType::TVEpisode;
        tile.title = show->name;
        tile.genresString = show->genres;
        if (const auto* episode = localRecord(row.localTVEpisodeInfo, use.localInfo)) {
            tile.episodeTitle = episode->name;
            tile.rating = episode->voteAverage;
            tile.overview = episode->overview;
            tile.releaseDate = episode->releaseDate;
            localEpisodeText = true;
            // A number missing from the record, shown by a negative value, falls back to the
            // row's: episode -1 in the record and 5 in the row give a key for episode 5.
            const int64_t season = episode->seasonNumber >= 0 ? episode->seasonNumber : row.seasonNumber;
            const int64_t number = episode->episodeNumber >= 0 ? episode->episodeNumber : row.episodeNumber;
            tile.compareString = compareKey(MediaType::TVEpisode, *show->id, season, number);
        }
        kind = MediaType::TV;
        localTitle = true;
    }

    if (use.localImages) {
        forEachSideImage(row, [&](const LocalScrapperFileInfoRow& file, const std::string& role, const URL& image) {
            if (role == "logo") {
                tile.logoImage = image;
            } else if (role == "backdrop") {
                tile.backdropImage = image;
            } else if (role == "poster") {
                // A series tile accepts only a season's poster from the side files, and remembers
                // that it did; other items take the poster as it is.
                if (kind != MediaType::TV) {
                    tile.posterImage = image;
                } else if (file.isSeasonImage()) {
                    tile.posterImage = image;
                    localSeasonPoster = true;
                }
            }
        });
    }

    if (kind == MediaType::TV) {
        // No online match: the side-file tile, or the bare file's, is complete as it stands.
        if (!row.tvInfo || !row.tvInfo->id) return tile;
        const TVInfoRow& show = *row.tvInfo;
        tile.type = MediaType::TVEpisode;
        tile.tvID = show.id;
        tile.tvTmdbID = show.tmdbID;
        // Comes before the season lookup, so the show's poster is there when the season has none.
        fillImagesIfAbsent(tile, show);
        if (!localTitle) {
            tile.title = show.name;
            tile.genresString = joinedGenreNames(show.genres);
        }
        // Looked up by the row's numbers. When the season or episode is not listed, the tile keeps
        // the show's title and pictures without episode details.
        if (const auto* season = seasonOf(show, row.seasonNumber)) {
            if (const auto* episode = episodeOf(*season, row.episodeNumber)) {
                if (!localEpisodeText) {
                    tile.episodeTitle = episode->name;
                    tile.rating = episode->voteAverage;
                    tile.overview = episode->overview;
                    tile.releaseDate = episode->releaseDate;
                }
                // Replaces the show's poster just filled in, but not a season poster taken from
                // the side files.
                if (season->posterImage && !localSeasonPoster) tile.posterImage = season->posterImage;
            }
        }
        // The online show's id replaces the side-file one in the key.
        tile.compareString = compareKey(MediaType::TVEpisode, *show.id, row.seasonNumber, row.episodeNumber);
    } else if (kind == MediaType::Movie) {
        if (!row.movieInfo || !row.movieInfo->id) return tile;
        const MovieInfoRow& movie = *row.movieInfo;
        tile.type = MediaType::Movie;
        tile.movieID = movie.id;
        tile.movieTmdbID = movie.tmdbID;
        fillImagesIfAbsent(tile, movie);
        // The texts are taken as a set: with a side-file movie or show record none of these are
        // read, even where that record left a field empty.
        if (!localTitle) {
            tile.title = movie.name;
            tile.releaseDate = movie.releaseDate;
            tile.rating = movie.voteAverage;
            tile.overview = movie.overview;
            tile.certification = movie.certification;
            tile.country = movie.originalCountry;
            tile.genresString = joinedGenreNames(movie.genres);
        }
        // Files matched to the same online movie end up with one key, the same as in the list
        // tiles that show the movie by itself.
        tile.compareString = compareKey(MediaType::Movie, *movie.id);
    }
    return tile;
}
