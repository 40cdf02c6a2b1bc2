#pragma once
// A library for the detail page, written through the store's own writes: a movie with credits
// of every job and two files; a collection whose movies lack some backdrops; a show with
// specials and two numbered seasons (episodes with and without files, stills and names, season
// and episode credits) and a season none of whose episodes is in the library; a plain video; a
// disabled item (its source switched off) and a private one (in a private folder). Cached frame
// thumbnails are made by the ffmpeg command under the thumbnail manager's names.
//
//     auto library = seedDetailLibrary(*manager);
//     writeDetailThumbnails(library);   // Library/Caches/Thumbnails
//     auto page = manager->fetchDisplayMediaItemDetail(library.tile("Heat"));
//
// The writes wait on the store's context only, never on the main queue.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"

#include <map>
#include <string>
#include <vector>

class LocalDBManager;

struct SeededDetailLibrary {
    FileSource share;    // holds every seeded file
    FileSource oldShare; // switched off: its item is disabled
    // Tiles as the store returned them on saving: by title for movies, shows and the
    // collection's movies, by file name for everything.
    std::map<std::string, DisplayMediaItem> tiles;
    std::map<std::string, UUID> itemIDs;           // file name -> media item id
    std::map<std::string, std::string> filePaths;  // file name -> stored path

    // What the tests look for, by name.
    static constexpr const char* movie = "Heat";
    static constexpr const char* collection = "Saga Collection";
    static constexpr const char* show = "Harbor Lights";
    static constexpr const char* video = "holiday.mp4";
    static constexpr const char* disabledFile = "Old.Movie.mkv";
    static constexpr const char* privateFile = "Secret.Movie.mkv";
    std::vector<std::string> movieFiles;       // Heat's two versions, best first
    std::vector<std::string> collectionMovies; // in release order
    std::vector<std::string> collectionMoviesWithoutBackdrop;
    // File names whose frame thumbnail writeDetailThumbnails makes.
    std::vector<std::string> thumbnailFiles;
    // The show's seasons as seeded: the numbers with episodes in the library, and the one without.
    std::vector<int> seasonsWithFiles;
    int seasonWithoutFiles = 0;

    const DisplayMediaItem& tile(const std::string& key) const;
    // The stored path of a seeded file.
    std::string path(const std::string& fileName) const;
};

SeededDetailLibrary seedDetailLibrary(LocalDBManager& manager);

// One small JPEG per thumbnailFiles entry in the thumbnail manager's folder, named by its rule;
// each a different colour (thumbnailColour). Throws when ffmpeg fails.
void writeDetailThumbnails(const SeededDetailLibrary& library);
// The ffmpeg colour name of a file's thumbnail ("green", "purple", ...).
std::string thumbnailColour(const SeededDetailLibrary& library, const std::string& fileName);
