#pragma once
// A home-screen library written through the store's own writes (sources, scanned items with
// their movie and show records, play states, favourites, playlists, home rows) and the settings
// the home rows read, in the real user-defaults file. What tests assert on comes back by name.
//
//     auto library = seedHomeLibrary(*manager);            // every row has something
//     storeHomeRows(*manager, kPartlyDisabledHomeRows);    // or leave the rows absent
//     writeHomeSettings({.mediaSortType = 1, .mediaSortOrderType = 0});
//
// The writes wait on the store's context only, never on the main queue.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/Foundation/PropertyList.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LocalDBManager;

struct SeededTitle {
    std::string title;       // the tile's title (a movie's or show's name, a video's file name)
    MediaType type = MediaType::Video;
    std::vector<std::string> files;  // its file names, as seeded
    std::optional<std::string> posterPath;   // TMDB image path ("/heat-poster.jpg")
    std::optional<std::string> backdropPath;
    std::optional<double> rating;
    std::optional<int> releaseYear;
    std::optional<std::string> certification;
    std::vector<std::string> genres;
    bool hasFileSource = true;
};

struct HomeLibrary {
    FileSource share;                    // the network share holding the seeded files
    std::vector<SeededTitle> titles;     // movies, shows and plain videos, in seeding order
    std::map<std::string, UUID> itemIDs; // file name -> media item id

    // File names, most recently played first: started, not watched, in the recently-played row.
    std::vector<std::string> recentlyPlayed;
    // Titles whose every file is watched.
    std::vector<std::string> watched;
    // Titles never started (no file played, none watched).
    std::vector<std::string> unwatched;
    // Titles of the favourites, latest added first.
    std::vector<std::string> favorites;
    // Playlist names, newest first, and which of them hold items with a backdrop.
    std::vector<std::string> playlists;
    std::vector<std::string> playlistsWithBackdrops;
    // The group names the four group rows should show.
    std::vector<std::string> genres;
    std::vector<std::string> certifications;

    const SeededTitle& title(const std::string& name) const;
    std::vector<std::string> titlesOfType(MediaType type) const;
    // Every TMDB image path the seeded titles name (posters and backdrops).
    std::vector<std::string> imagePaths() const;
};

// Seeds the library into an empty store. Files are dated an hour apart from a fixed day; play
// states, favourites and playlists are written one after another, so their own dates follow the
// store's clock in that order.
HomeLibrary seedHomeLibrary(LocalDBManager& manager);

// Deletes every row of every entity: the app's shared store (which the home screen reads) starts
// each test empty. False when the store refused.
bool emptyStore(LocalDBManager& manager);

// The home rows of the library section, in order, each on or off.
using HomeRowList = std::vector<std::pair<MediaDisplayType, bool>>;
// All thirteen in case order, on.
HomeRowList allHomeRows();
// A saved order that is not the case order, with some rows off.
extern const HomeRowList kPartlyDisabledHomeRows;
// Stores the rows through the section editor's save (file-source and media-server sections as
// a fresh install has them). False when the store refused.
bool storeHomeRows(LocalDBManager& manager, const HomeRowList& rows);

// The settings the home screen reads. An absent value removes the key; a value is written as
// given (an integer, or another type to try what the readers make of it).
struct HomeSettings {
    std::optional<PropertyListValue> mediaSortType;
    std::optional<PropertyListValue> mediaSortOrderType;
    std::optional<bool> show20CoreIntroAlert;
    std::optional<bool> hasShowRescanFilesTutorialAlert;
};
// Writes them into the standard user defaults and flushes its file; returns the file's path.
std::string writeHomeSettings(const HomeSettings& settings);
