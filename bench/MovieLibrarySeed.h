#pragma once
// A generated library of movies, one file each on one share, written through the store, for the
// list and grid benchmarks: every title in one of eight genres, and by option in a second one,
// with names, ratings and release dates the sorts tell apart, and empty playlists.

#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace bench {

inline const char* const kMovieGenres[] = {"Action",  "Comedy",          "Drama",    "Horror",
                                           "Romance", "Science Fiction", "Thriller", "Western"};

struct MovieLibrary {
    int titles = 20000;
    // Names in an order apart from the files' ("Movie 9" before "Movie 10" only by the numeric
    // collation), ratings, and release dates on all but every 23rd title.
    bool sortableFacts = false;
    // Every n-th title also in the genre three further on; 0: one genre each.
    int secondGenreEvery = 0;
    // Playlists without entries, created an hour apart in a shuffled order.
    int playlists = 0;
};

inline std::string storePath() {
    return LocalDBManager::shared().coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
}

// Aborts on any failure: a benchmark over a half-written library measures nothing.
inline void seedMovieLibrary(const MovieLibrary& library) {
    auto& manager = LocalDBManager::shared();
    if (!emptyStore(manager)) std::abort();
    auto provider = manager.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::string("/media"), std::nullopt);
    auto source = manager.addFileSource("Media", "/media", *provider, std::string("media"));
    if (!source) std::abort();
    auto ctx = manager.managedContext();
    ctx->performAndWait([&] {
        std::vector<std::shared_ptr<GenresInfoEntity>> genres;
        for (size_t g = 0; g < std::size(kMovieGenres); ++g) {
            MediaItemGenresInfo record;
            record.name = kMovieGenres[g];
            record.tmdbID = int64_t(g + 1);
            auto row = ctx->insertNew<GenresInfoEntity>();
            row->fill(record);
            genres.push_back(row);
        }
        for (int m = 0; m < library.titles; ++m) {
            MediaItemMovieInfo record;
            record.tmdbID = m + 1;
            if (library.sortableFacts) {
                record.name = "Movie " + std::to_string((m * 7919) % library.titles);
                record.voteAverage = (m % 90) / 10.0 + 0.5;
                if (m % 23) record.releaseDate = Date(-1.5e9 + 2.9e9 * double(m % 101) / 100.0);
            } else {
                record.name = "Movie " + std::to_string(m);
            }
            auto movie = ctx->insertNew<MovieInfoEntity>();
            movie->fill(record);
            movie->addGenresObject(genres[size_t(m) % genres.size()]);
            if (library.secondGenreEvery > 0 && m % library.secondGenreEvery == 0)
                movie->addGenresObject(genres[size_t(m + 3) % genres.size()]);
            MediaItem item;
            item.fileName = "movie-" + std::to_string(m) + ".mkv";
            item.path = item.realPath = "/media/" + *item.fileName;
            item.fileSourceID = source->id;
            item.fileSourceProviderID = source->providerId;
            item.fileSourceProviderType = FileSourceProviderType::SMB;
            item.type = MediaType::Movie;
            item.fileCreateDate = Date(1.7e9 - 60.0 * m);
            item.createDate = item.updateDate = item.fileCreateDate;
            auto row = ctx->insertNew<MediaItemEntity>();
            row->fill(item);
            row->setMovieInfo(movie);
        }
        for (int p = 0; p < library.playlists; ++p) {
            Playlist playlist;
            playlist.id = UUID();
            playlist.name = "Playlist " + std::to_string(p);
            playlist.createDate = playlist.updateDate = Date(1.6e9 + 3600.0 * ((p * 37) % library.playlists));
            ctx->insertNew<PlaylistEntity>()->fill(playlist);
        }
    });
    if (!manager.coreDataStack().saveContext()) std::abort();
}

} // namespace bench
