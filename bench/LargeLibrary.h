/*
 * Fills the app's shared store with a fixed, computed library and hands out one reference to it.
 * The first call does the work: it sets up a provider and a source, inserts the genre, title and
 * file rows in one block on the managed context, and saves. Only then does it fetch tiles back
 * through the manager to build favourites and playlists, and it stores the home rows last. Values
 * derive from loop counters, so titles, dates and ratings repeat from run to run. The checked
 * steps abort the program on failure, so that no benchmark measures a half-filled library.
 */
#pragma once
// The generated library of 20 000 media items the home screen benchmarks read: movies with
// genres, certifications, ratings, release dates and artwork or none; shows with seasons and
// episodes; plain videos; started and watched files; favourites and playlists; all thirteen home
// rows enabled. Written once per program through the store, in the program's own container.

#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace bench {

constexpr int kMovies = 8000, kShows = 500, kSeasons = 2, kEpisodes = 10, kVideos = 2000;
constexpr int kItems = kMovies + kShows * kSeasons * kEpisodes + kVideos; // 20 000
// 8000 movies, 500 * 2 * 10 = 10 000 episodes and 2000 videos. Changing one count without the
// others stops the build.
static_assert(kItems == 20000);

// In the app's shared store, which the home screen reads, inside the program's own container.
struct LargeLibrary {
    std::string storePath;
    // Points at the shared manager, which this struct does not own.
    LocalDBManager* manager = nullptr;
    // The one file source every item is on.
    UUID sourceID, providerID;
};

// Leaves out each title whose number divides by `every`, number 0 included. With 11 for posters
// and 13 for backdrops, movie 11 lacks a poster, movie 13 a backdrop, and movies 0 and 143 lack
// both.
inline std::optional<URL> image(int n, const char* kind, int every) {
    if (n % every == 0) return std::nullopt; // some titles have no artwork
    return ModelSupport::bareImageURL("/" + std::string(kind) + "-" + std::to_string(n) + ".jpg");
}

inline LargeLibrary& largeLibrary() {
    // A function-local static: the lambda runs on the first call, and later calls return the same
    // object without touching the store.
    static LargeLibrary lib = [] {
        LargeLibrary l;
        l.manager = &LocalDBManager::shared();
        SyncCloudPushes::installOn(*l.manager);
        auto& manager = *l.manager;
        l.storePath = manager.coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
        if (!emptyStore(manager)) std::abort();
        auto provider = manager.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::string("/media"),
                                                      std::nullopt);
        auto source = manager.addFileSource("Media", "/media", *provider, std::string("media"));
        if (!source) std::abort();
        l.sourceID = source->id;
        l.providerID = source->providerId;
        const char* genreNames[] = {"Action", "Adventure", "Animation", "Comedy", "Crime", "Documentary",
                                    "Drama", "Family", "Fantasy", "History", "Horror", "Music",
                                    "Mystery", "Romance", "Science Fiction", "Thriller", "War", "Western"};
        const char* certifications[] = {"G", "PG", "PG-13", "R", "NC-17", "NR", "TV-14", "TV-MA"};
        auto ctx = manager.managedContext();
        std::vector<UUID> ids;
        // The call returns after the block has finished, so the block can capture locals such as
        // `source` and `ids` by reference.
        ctx->performAndWait([&] {
            std::vector<std::shared_ptr<GenresInfoEntity>> genres;
            for (size_t g = 0; g < std::size(genreNames); ++g) {
                MediaItemGenresInfo record;
                record.name = genreNames[g];
                record.tmdbID = int64_t(g + 1);
                auto row = ctx->insertNew<GenresInfoEntity>();
                row->fill(record);
                genres.push_back(row);
            }
            // Runs on across all three kinds of file: movies take 0 to 7999, episodes 8000 to 17
            // 999, videos 18 000 to 19 999. Reordering the loops would change which files are
            // started or watched and how old they are.
            int fileIndex = 0;
            // Inserts the row for one media file and returns it, so that the caller can link it to
            // its movie or show.
            auto file = [&](const std::string& name, MediaType type) {
                MediaItem item;
                item.fileName = name;
                item.path = item.realPath = "/media/" + name;
                item.fileSourceID = source->id;
                item.fileSourceProviderID = source->providerId;
                item.fileSourceProviderType = FileSourceProviderType::SMB;
                item.type = type;
                // Each file is a minute older than the one before it, so the first movie is the
                // newest and the last video the oldest.
                item.fileCreateDate = Date(1.7e9 - 60.0 * fileIndex);
                item.createDate = item.updateDate = item.fileCreateDate;
                // Every 40th file started, every 9th watched.
                if (fileIndex % 40 == 3) {
                    // The started case is tested first: file 243 fits both rules (243 % 40 is 3,
                    // 243 % 9 is 0) and ends up started, not watched.
                    item.progress = 0.3;
                    // Later than the dates of all files not started, which stop at 1.7e9; among
                    // started files, the higher index is the more recent.
                    item.updateDate = Date(1.7e9 + fileIndex);
                } else if (fileIndex % 9 == 0) {
                    item.progress = 1.0;
                    item.watched = true;
                }
                ++fileIndex;
                auto row = ctx->insertNew<MediaItemEntity>();
                row->fill(item);
                ids.push_back(item.id);
                return row;
            };
            for (int m = 0; m < kMovies; ++m) {
                MediaItemMovieInfo record;
                record.tmdbID = m + 1;
                record.name = "Movie " + std::to_string(m);
                // Ranges from 0.5 to 9.4 in steps of 0.1.
                record.voteAverage = (m % 90) / 10.0 + 0.5;
                // Every 23rd movie has no release date. The others spread over 101 evenly spaced
                // values from -1.5e9 to 1.4e9.
                if (m % 23) record.releaseDate = Date(-1.5e9 + 2.9e9 * double(m % 101) / 100.0);
                // Every 7th movie has no certification. The remainder by 6 stays within the first
                // six names; the two TV ones are left to the shows.
                if (m % 7) record.certification = certifications[m % 6];
                record.posterImage = image(m, "poster", 11);
                record.backdropImage = image(m, "backdrop", 13);
                auto movie = ctx->insertNew<MovieInfoEntity>();
                movie->fill(record);
                movie->addGenresObject(genres[size_t(m) % genres.size()]);
                // Differs from the genre above for every m, since 6m + 3 is never a multiple of
                // 18. Movie 1 gets genres 1 and 10. Changing the number of genres can break this.
                movie->addGenresObject(genres[size_t(m * 7 + 3) % genres.size()]);
                file("movie-" + std::to_string(m) + ".mkv", MediaType::Movie)->setMovieInfo(movie);
            }
            for (int s = 0; s < kShows; ++s) {
                MediaItemTVInfo record;
                // Starts far above the movies' ids, which run from 1 to 8000, so the two ranges do
                // not meet.
                record.tmdbID = 100000 + s;
                record.name = "Series " + std::to_string(s);
                record.voteAverage = (s % 80) / 10.0 + 1.0;
                record.releaseDate = Date(-3e8 + 2e9 * double(s % 50) / 50.0);
                record.certification = certifications[6 + s % 2];
                record.posterImage = image(s, "show-poster", 9);
                record.backdropImage = image(s, "show-backdrop", 10);
                auto show = ctx->insertNew<TVInfoEntity>();
                show->fill(record);
                // 5 and 18 share no factor, so 18 shows in a row cover all the genres.
                show->addGenresObject(genres[size_t(s * 5) % genres.size()]);
                for (int season = 1; season <= kSeasons; ++season) {
                    auto seasonRow = ctx->insertNew<TVSeasonInfoEntity>();
                    seasonRow->fill(MediaItemTVSeasonInfo::fromSeasonNumber(season));
                    for (int e = 1; e <= kEpisodes; ++e) {
                        auto episode = ctx->insertNew<TVEpisodeInfoEntity>();
                        episode->setId(UUID());
                        episode->setEpisodeNumber(e);
                        seasonRow->addEpisodesObject(episode);
                        auto row = file("series-" + std::to_string(s) + "-s" + std::to_string(season) + "e" +
                                            std::to_string(e) + ".mkv",
                                        MediaType::TV);
                        // The file row carries the season and episode numbers itself and links to
                        // the show; nothing here links it to the episode row, so the two agree
                        // only through these numbers.
                        row->setSeasonNumber(season);
                        row->setEpisodeNumber(e);
                        row->setTvInfo(show);
                    }
                    show->addSeasonsObject(seasonRow);
                }
            }
            for (int v = 0; v < kVideos; ++v) file("clip-" + std::to_string(v) + ".mp4", MediaType::Video);
        });
        // Saved before the fetches below, which read these rows back through the manager.
        if (!manager.coreDataStack().saveContext()) std::abort();

        // Favourites and playlists through their own writes, from tiles of the library.
        auto movies = manager.fetchMovieDisplayItems(60, false, MediaSortType::dateAdded,
                                                     MediaSortOrderType::descending);
        auto shows = manager.fetchTVShowDisplayItems(20, false, MediaSortType::dateAdded,
                                                     MediaSortOrderType::descending);
        // Takes 20 movies without checking the count, and the playlists below reach up to movie
        // 47, so the fetch above must yield at least 48.
        std::vector<DisplayMediaItem> favourites(movies.begin(), movies.begin() + 20);
        favourites.insert(favourites.end(), shows.begin(), shows.end());
        if (!manager.addFavorite(favourites)) std::abort();
        for (int p = 0; p < 20; ++p) {
            auto playlist = manager.addPlaylist("Playlist " + std::to_string(p));
            if (!playlist || !*playlist) std::abort();
            // Ten movies, starting two further on for each playlist: playlist 0 takes 0 to 9,
            // playlist 1 takes 2 to 11, so neighbours share eight.
            std::vector<DisplayMediaItem> entries(movies.begin() + p * 2, movies.begin() + p * 2 + 10);
            // Playlists 0, 4, 8, 12 and 16 stay empty.
            if (p % 4 && !manager.addToPlaylist(entries, **playlist)) std::abort();
        }
        if (!storeHomeRows(manager, allHomeRows())) std::abort();
        std::printf("library: %d media items, all 13 home rows enabled\n", kItems);
        return l;
    }();
    return lib;
}

} // namespace bench
