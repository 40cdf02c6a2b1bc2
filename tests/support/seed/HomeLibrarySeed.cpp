/*
 * Fills a store with a fixed set of movies, shows and videos through the manager's own writes, and
 * builds beside it a HomeLibrary listing what the home rows are expected to hold. Seeder works in
 * a strict order: the share, then the titles, then play states, favourites and playlists, which
 * look up saved items by file name or title. The genre and certification lists are derived last
 * from the recorded titles. Separate helpers empty the store, save row layouts and write the user
 * defaults. Failed seed writes throw, while emptying the store and saving rows report failure
 * through their result.
 */
#include "tests/support/seed/HomeLibrarySeed.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {

// A failed seed write ends the test at once: nothing asserted later would mean anything.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("seedHomeLibrary: " + what); }

// One row gives one file, one store item and one expected title. The title doubles as the key in
// tiles_, so it must be unique among the movies.
struct SeedMovie {
    const char* title;
    int64_t tmdbID;
    const char* file;
    const char* releaseDate; // nullptr: none
    // Zero is still stored as the vote average, but the expected title then carries no rating.
    double rating;
    // Empty for none, not nullptr: addMovie reads the first character without a null check.
    const char* certification;
    std::vector<const char*> genres;
    bool poster, backdrop;
};

// Spread over the rating bands, the eras and the certifications; two titles lack a poster,
// two a backdrop, one a release date.
const std::vector<SeedMovie> kMovies = {
    {"Heat", 949, "Heat.1995.1080p.mkv", "1995-12-15", 8.1, "R", {"Crime", "Drama"}, true, true},
    {"Alien", 348, "Alien.1979.mkv", "1979-05-25", 8.4, "R", {"Horror", "Science Fiction"}, true, true},
    {"Amelie", 194, "Amelie.2001.mkv", "2001-04-25", 7.9, "R", {"Comedy", "Romance"}, true, false},
    {"Up", 14160, "Up.2009.mkv", "2009-05-29", 7.9, "PG", {"Animation", "Comedy"}, true, true},
    {"Arrival", 329865, "Arrival.2016.mkv", "2016-11-11", 7.6, "PG-13", {"Drama", "Science Fiction"}, false, true},
    {"Metropolis", 19, "Metropolis.1927.mkv", "1927-01-10", 8.3, "NR", {"Science Fiction"}, true, true},
    {"Dune", 438631, "Dune.2021.mkv", "2021-10-22", 7.8, "PG-13", {"Science Fiction"}, true, true},
    {"Plan 9", 10513, "Plan.9.1957.mkv", "1957-07-22", 4.0, "NR", {"Horror"}, true, false},
    {"Untitled Cut", 990001, "Untitled.Cut.mkv", nullptr, 0, "", {}, false, false},
};

// Every genre named in the tables above and below needs an entry here, since genreRecords throws
// on an unknown name.
const std::map<std::string, int64_t> kGenreIDs = {
    {"Animation", 16}, {"Comedy", 35}, {"Crime", 80}, {"Drama", 18},
    {"Horror", 27},    {"Romance", 10749}, {"Science Fiction", 878},
};

// One row gives a file and a store item per episode, but a single expected title that gathers all
// the files.
struct SeedShow {
    const char* title;
    int64_t tmdbID;
    const char* filePrefix;
    const char* firstAirDate;
    double rating;
    const char* certification;
    std::vector<const char*> genres;
    std::vector<int> episodesPerSeason; // seasons from 1
    bool poster, backdrop;
};

// Quiet Fields counts as watched only because playStates finishes both of its episodes by file
// name; another episode added here must be finished there too. Harbor Lights with {3, 2} yields
// five files.
const std::vector<SeedShow> kShows = {
    {"Harbor Lights", 71001, "Harbor.Lights", "2019-03-01", 8.6, "TV-MA", {"Drama", "Crime"}, {3, 2}, true, true},
    {"Quiet Fields", 71002, "Quiet.Fields", "2008-09-14", 7.1, "TV-PG", {"Comedy"}, {2}, true, false},
};

// holiday.mp4 and birthday.mov are repeated as literals in the play states, favourites and
// playlists, so a rename has to reach those as well.
const std::vector<const char*> kVideos = {"holiday.mp4", "birthday.mov", "screen-capture.mkv"};
// A file played from the device, outside every source.
const char* kLooseVideo = "downloaded-clip.mp4";

// Works byte by byte and keeps the length: "Plan 9" becomes "plan-9". The unsigned cast matters
// because isalnum is undefined for negative char values.
std::string slug(std::string text) {
    std::string out;
    for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
    return out;
}

// "Plan 9" with kind "poster" gives "/plan-9-poster.jpg". The kind has to stay in the name:
// publishHomeArtwork picks the wide shape by finding "backdrop" in the path.
std::optional<URL> imageURL(bool present, const std::string& title, const char* kind) {
    if (!present) return std::nullopt;
    return ModelSupport::bareImageURL("/" + slug(title) + "-" + kind + ".jpg");
}

// Reads the path back from the very URL that is stored, so the expected title and the store item
// cannot drift apart.
std::optional<std::string> imagePath(const std::optional<URL>& url) {
    return url ? std::optional<std::string>(url->path()) : std::nullopt;
}

std::vector<MediaItemGenresInfo> genreRecords(const std::vector<const char*>& names) {
    std::vector<MediaItemGenresInfo> out;
    for (const char* name : names) {
        MediaItemGenresInfo genre;
        genre.name = name;
        genre.tmdbID = kGenreIDs.at(name);
        out.push_back(genre);
    }
    return out;
}

// Takes the first four characters, "1995-12-15" giving 1995. The date must not be nullptr, which
// addMovie checks before calling.
int yearOf(const char* date) { return std::stoi(std::string(date).substr(0, 4)); }

// Good for one run: the result is moved out at the end, and the file counter and tile map are not
// reset.
class Seeder {
public:
    explicit Seeder(LocalDBManager& manager) : manager_(manager) {}

    HomeLibrary run() {
        // Must come first, because scanned copies the ids of the share into each item.
        addShare();
        // Files are dated an hour apart, the first seeded oldest.
        for (const auto& seed : kMovies) addMovie(seed);
        for (const auto& seed : kShows) addShow(seed);
        for (const char* name : kVideos) addVideo(name, true);
        addVideo(kLooseVideo, false);
        playStates();
        favourites();
        playlists();
        groups();
        return std::move(library_);
    }

private:
    void addShare() {
        auto provider = manager_.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::string("/media"),
                                                       std::nullopt);
        if (!provider) fail("the share's provider was refused");
        auto source = manager_.addFileSource("Media", "/media", *provider, std::string("media"));
        if (!source) fail("the share was refused");
        library_.share = *source;
    }

    // Builds the fields common to every seeded file; the caller adds the type and the metadata.
    // Only the path is composed here, no file is created on disk.
    MediaItem scanned(const std::string& fileName, bool onShare) {
        MediaItem item;
        item.fileName = fileName;
        if (onShare) {
            item.path = "/media/" + fileName;
            item.fileSourceID = library_.share.id;
            item.fileSourceProviderID = library_.share.providerId;
            item.fileSourceProviderType = FileSourceProviderType::SMB;
        } else {
            // The source fields stay unset, which is what makes this file belong to no source.
            item.path = (std::filesystem::temp_directory_path() / fileName).string();
        }
        item.realPath = item.path;
        item.fileParent = std::filesystem::path(item.path).parent_path().string();
        // The counter runs across movies, episodes and videos alike. Heat is file 0 and gets
        // kFirstFile, Alien is file 1 and gets 3600 seconds more, so the order of the seed tables
        // decides which files are newest.
        item.fileCreateDate = Date(kFirstFile + 3600.0 * double(fileCount_++));
        item.createDate = item.fileCreateDate;
        item.updateDate = item.fileCreateDate;
        return item;
    }

    // The item must have a file name, as scanned gives it. Both levels of the result are checked:
    // the write may fail, or succeed without yielding a tile. The id is recorded here for
    // progress, while the caller files the tile under a key of its own choice.
    DisplayMediaItem save(const MediaItem& item, const std::optional<MediaItemTVInfo>& show = std::nullopt) {
        auto tile = manager_.saveNewMediaItem(item, show, std::nullopt, true);
        if (!tile.ok() || !*tile) fail("the store did not take " + *item.fileName);
        library_.itemIDs[*item.fileName] = item.id;
        return **tile;
    }

    // Writes the item to the store first, then records the same facts as the expected title. A
    // field added to one half usually needs its counterpart in the other.
    void addMovie(const SeedMovie& seed) {
        auto item = scanned(seed.file, true);
        item.type = MediaType::Movie;
        MediaItemMovieInfo movie;
        movie.tmdbID = seed.tmdbID;
        movie.name = seed.title;
        movie.voteAverage = seed.rating;
        // An empty certification leaves the field unset rather than storing an empty string.
        if (*seed.certification) movie.certification = seed.certification;
        if (seed.releaseDate) movie.releaseDate = yearMonthDayDate(seed.releaseDate);
        movie.posterImage = imageURL(seed.poster, seed.title, "poster");
        movie.backdropImage = imageURL(seed.backdrop, seed.title, "backdrop");
        movie.genresInfoList = genreRecords(seed.genres);
        item.movieInfo = movie;
        tiles_[seed.title] = save(item);

        SeededTitle title;
        title.title = seed.title;
        title.type = MediaType::Movie;
        title.files = {seed.file};
        title.posterPath = imagePath(movie.posterImage);
        title.backdropPath = imagePath(movie.backdropImage);
        // Untitled Cut has rating 0 and is therefore expected to have no rating at all.
        if (seed.rating > 0) title.rating = seed.rating;
        if (seed.releaseDate) title.releaseYear = yearOf(seed.releaseDate);
        if (*seed.certification) title.certification = seed.certification;
        for (const char* g : seed.genres) title.genres.emplace_back(g);
        library_.titles.push_back(title);
    }

    // Builds the complete show record once, with all seasons and episodes, and then saves every
    // episode file with that same record.
    void addShow(const SeedShow& seed) {
        MediaItemTVInfo show;
        show.tmdbID = seed.tmdbID;
        show.name = seed.title;
        show.voteAverage = seed.rating;
        show.certification = seed.certification;
        show.releaseDate = yearMonthDayDate(seed.firstAirDate);
        show.posterImage = imageURL(seed.poster, seed.title, "poster");
        show.backdropImage = imageURL(seed.backdrop, seed.title, "backdrop");
        show.genresInfoList = genreRecords(seed.genres);
        // The list is optional and must be created before anything can be pushed into it; the same
        // holds for the episode list of each season.
        show.seasonInfoList.emplace();
        for (size_t s = 0; s < seed.episodesPerSeason.size(); ++s) {
            auto season = MediaItemTVSeasonInfo::fromSeasonNumber(int64_t(s + 1));
            // Ids are derived by appending digits: show 71001, season 1 is 710011, and its episode
            // 2 is 71001102. They stay distinct for up to nine seasons and 99 episodes; season 11
            // of show 71001 would collide with season 1 of show 71002.
            season.tmdbID = seed.tmdbID * 10 + int64_t(s + 1);
            season.episodeInfoList.emplace();
            for (int e = 1; e <= seed.episodesPerSeason[s]; ++e) {
                auto episode = MediaItemTVEpisodeInfo::fromEpisodeNumber(e);
                episode.tmdbID = season.tmdbID * 100 + e;
                episode.name = "Episode " + std::to_string(e);
                season.episodeInfoList->push_back(episode);
            }
            // push_back copies the season, so its episodes have to be in place before this.
            show.seasonInfoList->push_back(season);
        }

        SeededTitle title;
        title.title = seed.title;
        title.type = MediaType::TV;
        title.posterPath = imagePath(show.posterImage);
        title.backdropPath = imagePath(show.backdropImage);
        title.rating = seed.rating;
        title.releaseYear = yearOf(seed.firstAirDate);
        title.certification = seed.certification;
        for (const char* g : seed.genres) title.genres.emplace_back(g);
        for (size_t s = 0; s < seed.episodesPerSeason.size(); ++s) {
            for (int e = 1; e <= seed.episodesPerSeason[s]; ++e) {
                char name[96];
                // Index 0 with episode 2 gives "Harbor.Lights.S01E02.mkv". Later steps spell these
                // names out, so the format and those literals must change together.
                std::snprintf(name, sizeof name, "%s.S%02zuE%02d.mkv", seed.filePrefix, s + 1, e);
                auto item = scanned(name, true);
                item.type = MediaType::TV;
                item.seasonNumber = int64_t(s + 1);
                item.episodeNumber = e;
                item.tmdbSearchTitle = seed.title;
                tiles_[name] = save(item, show);
                title.files.emplace_back(name);
            }
        }
        library_.titles.push_back(title);
    }

    // The file name serves as the title too, and the tile is filed under it.
    void addVideo(const std::string& name, bool onShare) {
        auto item = scanned(name, onShare);
        item.type = MediaType::Video;
        tiles_[name] = save(item);
        SeededTitle title;
        title.title = name;
        title.files = {name};
        title.hasFileSource = onShare;
        library_.titles.push_back(title);
    }

    // Takes a file name, not a title. An unknown name throws from at(), and a refused update ends
    // the seeding.
    void progress(const std::string& file, double value) {
        if (!manager_.updateMediaItemsProgress({library_.itemIDs.at(file)}, value)) fail("progress of " + file);
    }

    // Must follow all the saves, since it needs the item ids and walks the complete list of
    // titles.
    void playStates() {
        // Watched: two movies and a whole show.
        for (const char* file : {"Alien.1979.mkv", "Up.2009.mkv", "Quiet.Fields.S01E01.mkv", "Quiet.Fields.S01E02.mkv"})
            progress(file, 1.0);
        library_.watched = {"Alien", "Up", "Quiet Fields"};
        // Started, oldest play first; the loose file has no source.
        const std::vector<std::pair<std::string, double>> started = {
            {"Heat.1995.1080p.mkv", 0.4}, {"Harbor.Lights.S01E02.mkv", 0.3}, {"holiday.mp4", 0.6},
            {kLooseVideo, 0.5}};
        // Updated one by one, because the order of the calls is the order of play.
        for (const auto& [file, value] : started) progress(file, value);
        // Holds file names, latest first: downloaded-clip.mp4, holiday.mp4, the Harbor Lights
        // episode, then Heat's file.
        for (auto it = started.rbegin(); it != started.rend(); ++it) library_.recentlyPlayed.push_back(it->first);

        // What remains is neither started nor watched, in seeding order. One started episode takes
        // the whole show off the list, so Harbor Lights drops out although four of its episodes
        // are untouched. Of 15 titles, 4 are started and 3 watched, which leaves 8.
        for (const auto& title : library_.titles) {
            bool touched = std::any_of(title.files.begin(), title.files.end(), [&](const std::string& f) {
                return std::find_if(started.begin(), started.end(), [&](auto& s) { return s.first == f; }) !=
                       started.end();
            });
            if (!touched && std::find(library_.watched.begin(), library_.watched.end(), title.title) ==
                                library_.watched.end())
                library_.unwatched.push_back(title.title);
        }
    }

    void favourites() {
        // One at a time, so that each has its own date; the row lists the latest first.
        for (const char* key : {"birthday.mov", "Harbor.Lights.S01E01.mkv", "Heat"}) {
            // The keys mix movie titles and file names, as tiles_ does. The show is marked through
            // one of its episodes, yet the expected list names the show itself.
            if (!manager_.addFavorite({tiles_.at(key)})) fail(std::string("favourite ") + key);
        }
        library_.favorites = {"Heat", "Harbor Lights", "birthday.mov"};
    }

    void playlists() {
        // Looks every key up in tiles_, so the titles must be saved before. With no keys the
        // playlist is created and the call that adds entries is skipped.
        auto add = [&](const std::string& name, const std::vector<std::string>& keys) {
            auto playlist = manager_.addPlaylist(name);
            if (!playlist || !*playlist) fail("playlist " + name);
            std::vector<DisplayMediaItem> tiles;
            for (const auto& key : keys) tiles.push_back(tiles_.at(key));
            if (!tiles.empty() && !manager_.addToPlaylist(tiles, **playlist)) fail("entries of " + name);
        };
        // Created in this order: the row shows the newest first.
        add("Empty", {});
        add("Home Videos", {"holiday.mp4", "birthday.mov"});
        add("Weekend", {"Heat", "Dune"});
        library_.playlists = {"Weekend", "Home Videos", "Empty"};
        // Weekend qualifies through Heat and Dune, which both have a backdrop; the home videos
        // have no artwork.
        library_.playlistsWithBackdrops = {"Weekend"};
    }

    // Derived from the recorded titles, so a new row in a seed table shows up here by itself.
    // Titles without genres or certification, such as the plain videos, add nothing.
    void groups() {
        std::vector<std::string> genres, certifications;
        for (const auto& title : library_.titles) {
            genres.insert(genres.end(), title.genres.begin(), title.genres.end());
            if (title.certification) certifications.push_back(*title.certification);
        }
        // unique removes only neighbouring duplicates, hence the sort before it. The
        // certifications come out in byte order: NR, PG, PG-13, R, TV-MA, TV-PG.
        std::sort(genres.begin(), genres.end());
        genres.erase(std::unique(genres.begin(), genres.end()), genres.end());
        std::sort(certifications.begin(), certifications.end());
        certifications.erase(std::unique(certifications.begin(), certifications.end()), certifications.end());
        library_.genres = genres;
        library_.certifications = certifications;
    }

    // Date of the first seeded file in seconds; each further file adds 3600.
    static constexpr double kFirstFile = 1.7e9;
    LocalDBManager& manager_;
    HomeLibrary library_;
    int fileCount_ = 0;
    std::map<std::string, DisplayMediaItem> tiles_; // by title (movies) or file name
};

} // namespace

// The reference points into titles and is valid only while this library lives and the list is
// unchanged. An unknown name throws instead of returning an empty title.
const SeededTitle& HomeLibrary::title(const std::string& name) const {
    for (const auto& t : titles)
        if (t.title == name) return t;
    throw std::out_of_range("no seeded title " + name);
}

std::vector<std::string> HomeLibrary::titlesOfType(MediaType type) const {
    std::vector<std::string> out;
    for (const auto& t : titles)
        if (t.type == type) out.push_back(t.title);
    return out;
}

// Lists a title's poster before its backdrop, in seeding order, and skips absent ones. The seed
// tables give 16 paths, below the 24 at which publishHomeArtwork starts to repeat pictures.
std::vector<std::string> HomeLibrary::imagePaths() const {
    std::vector<std::string> out;
    for (const auto& t : titles) {
        if (t.posterPath) out.push_back(*t.posterPath);
        if (t.backdropPath) out.push_back(*t.backdropPath);
    }
    return out;
}

HomeLibrary seedHomeLibrary(LocalDBManager& manager) { return Seeder(manager).run(); }

bool emptyStore(LocalDBManager& manager) {
    auto ctx = manager.managedContext();
    bool ok = true;
    ctx->performAndWait([&] {
        // The delete is the left operand of &&, so it still runs for the remaining entities after
        // one has failed; the failure is kept in ok.
        for (const auto& entity : ctx->model().entities())
            ok = ctx->execute(NSBatchDeleteRequest(NSFetchRequest(entity.name))).ok() && ok;
        // Batch deletes work on the store and bypass the context, so objects it already holds
        // would otherwise keep their old values.
        ctx->refreshAllObjects();
    });
    return ok;
}

// Walks the raw values from 0 up to byCertification, which relies on the enum being contiguous
// with byCertification last; a type placed after it would be left out.
HomeRowList allHomeRows() {
    HomeRowList rows;
    for (int64_t raw = 0; raw <= int64_t(MediaDisplayType::byCertification); ++raw)
        rows.emplace_back(MediaDisplayType(raw), true);
    return rows;
}

// The order is part of the data, because storeHomeRows turns positions into sequence numbers.
// Disabled rows take a number too: recentlyPlayed gets 2 and allTVShows gets 4.
const HomeRowList kPartlyDisabledHomeRows = {
    {MediaDisplayType::favorite, true},      {MediaDisplayType::allMovies, true},
    {MediaDisplayType::recentlyPlayed, false}, {MediaDisplayType::byGenres, true},
    {MediaDisplayType::allTVShows, true},    {MediaDisplayType::playlists, false},
    {MediaDisplayType::recentlyAdd, true},   {MediaDisplayType::others, false},
    {MediaDisplayType::unwatched, false},    {MediaDisplayType::watched, true},
    {MediaDisplayType::byRating, false},     {MediaDisplayType::byReleaseDate, true},
    {MediaDisplayType::byCertification, false},
};

// Starts from the default resources and replaces the rows of the corvane section only; the other
// sections are saved with their defaults.
bool storeHomeRows(LocalDBManager& manager, const HomeRowList& rows) {
    auto resources = HomeResource::defaultResources();
    for (auto& resource : resources) {
        if (resource.resourceSectionType != ListSectionType::corvane) continue;
        // Cleared first, so that the given rows replace the default ones instead of following
        // them.
        resource.displayTypeList.clear();
        int64_t sequence = 0;
        for (const auto& [type, enabled] : rows) resource.displayTypeList.emplace_back(type, enabled, sequence++);
    }
    return manager.saveHomeResources(resources);
}

// An unset option removes its key, so a value left by an earlier call does not survive and the app
// sees the setting as absent.
std::string writeHomeSettings(const HomeSettings& settings) {
    auto defaults = UserDefaults::standard();
    auto put = [&](const char* key, const std::optional<PropertyListValue>& value) {
        if (value)
            defaults->set(*value, key);
        else
            defaults->removeObject(key);
    };
    put("mediaSortType", settings.mediaSortType);
    put("mediaSortOrderType", settings.mediaSortOrderType);
    // Keeps three states apart: true and false are both stored, and only an unset option removes
    // the key. Testing *v instead of v would turn a stored false into a missing key.
    auto flag = [](const std::optional<bool>& v) {
        return v ? std::optional<PropertyListValue>(PropertyListValue(*v)) : std::nullopt;
    };
    put("show20CoreIntroAlert", flag(settings.show20CoreIntroAlert));
    put("hasShowRescanFilesTutorialAlert", flag(settings.hasShowRescanFilesTutorialAlert));
    // A fresh container has no preferences folder yet.
    if (auto file = defaults->filePath(); !file.empty())
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // Flushes the values before the path is returned, so a caller reading the file finds them
    // there. The folder has to exist by this point.
    if (!defaults->synchronize()) fail("the user-defaults file was not written");
    return defaults->filePath();
}
