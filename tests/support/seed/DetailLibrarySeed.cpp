/*
 * Fills a LocalDBManager with one fixed media library and notes what was stored: tiles, ids and
 * paths by key, and lists of the files and seasons that stand for special cases. Seeder builds
 * each item with scanned(), adds its metadata and stores it with save(), which does most of the
 * noting; a refusal throws and ends the run. The remaining functions only read that record: tile()
 * and path() look up keys, and writeDetailThumbnails() makes a coloured picture for each name in
 * thumbnailFiles. Seeding must therefore come before the thumbnails, whose colours depend on the
 * order of that list.
 */
#include "tests/support/seed/DetailLibrarySeed.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "tests/support/Subprocess.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("seedDetailLibrary: " + what); }

std::optional<URL> image(const std::string& path) { return ModelSupport::bareImageURL(path); }

// The credit id joins person and job, so one person holding two jobs, as Michael Mann does with
// 638, gets two different ids. A personID of 0 means there is no person record: personInfo and the
// profile image are then not filled in, and only the names tell who it is.
MediaItemCreditInfo credit(CreditJob job, const std::string& name, std::optional<std::string> character,
                           int64_t personID) {
    MediaItemCreditInfo c;
    c.job = job;
    c.name = name;
    c.characterName = std::move(character);
    c.tmdbCreditID = "credit-" + std::to_string(personID) + "-" + std::to_string(int(job));
    if (personID > 0) {
        // A person record only for TMDB people, as the scraper stores them.
        MediaItemPersonInfo person;
        person.tmdbID = personID;
        person.name = name;
        person.profileImage = image("/person-" + std::to_string(personID) + ".jpg");
        c.personInfo = person;
        c.profileImage = person.profileImage;
    }
    return c;
}

// Keeps a reference to the manager, which must outlive it, and serves for one run only, since
// run() moves the collected record out.
class Seeder {
public:
    explicit Seeder(LocalDBManager& manager) : manager_(manager) {}

    SeededDetailLibrary run() {
        // The shares come first because every item takes its source and provider ids from one of
        // them. The order of the later calls decides the file dates and the order of
        // thumbnailFiles, and with it the thumbnail colours.
        library_.share = addShare("NAS", "Media", "/media");
        library_.oldShare = addShare("Old NAS", "Old", "/old");
        addMovie();
        addCollection();
        addShow();
        addVideo();
        addHiddenItems();
        return std::move(library_);
    }

private:
    FileSource addShare(const std::string& providerName, const std::string& name, const std::string& root) {
        auto provider = manager_.addFileSourceProvider(FileSourceProviderType::SMB, providerName, root, std::nullopt);
        if (!provider) fail("the provider " + providerName + " was refused");
        auto source = manager_.addFileSource(name, root, *provider, std::string(name));
        if (!source) fail("the source " + name + " was refused");
        return *source;
    }

    // Fills in what depends on the file alone; the caller adds type and metadata. `folder` brings
    // its own leading slash and no trailing one: with a source path of /media, /Movies and
    // Heat.1995.1080p.mkv give /media/Movies/Heat.1995.1080p.mkv and the parent /media/Movies. An
    // empty folder puts the file directly under the source's path.
    MediaItem scanned(const std::string& fileName, const FileSource& source, const std::string& folder = "") {
        MediaItem item;
        item.fileName = fileName;
        item.path = source.path + folder + "/" + fileName;
        item.fileSourceID = source.id;
        item.fileSourceProviderID = source.providerId;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        item.realPath = item.path;
        item.fileParent = std::filesystem::path(item.path).parent_path().string();
        // Each file is dated 3600 after the one before, so no two share a date and sorting by it
        // gives the seeding order: the two Heat files get offsets 0 and 3600, Saga One 7200.
        item.fileCreateDate = Date(kFirstFile + 3600.0 * double(fileCount_++));
        item.createDate = item.fileCreateDate;
        item.updateDate = item.fileCreateDate;
        return item;
    }

    // Stores the item and records it under its file name, which must be set and unique in the
    // library: a second item of the same name would overwrite the first one's id, path and tile.
    // The result can be an error or an empty value, and both end the run. Callers that want the
    // tile under a title as well use the returned copy.
    DisplayMediaItem save(const MediaItem& item, const std::optional<MediaItemTVInfo>& show = std::nullopt) {
        auto tile = manager_.saveNewMediaItem(item, show, std::nullopt, true);
        if (!tile.ok() || !*tile) fail("the store did not take " + *item.fileName);
        library_.itemIDs[*item.fileName] = item.id;
        library_.filePaths[*item.fileName] = item.path;
        library_.tiles[*item.fileName] = **tile;
        return **tile;
    }

    void addMovie() {
        MediaItemMovieInfo movie;
        movie.tmdbID = 949;
        movie.name = SeededDetailLibrary::movie;
        movie.overview = "A group of professional bank robbers start to feel the heat from police when they "
                         "unknowingly leave a clue at their latest heist.";
        movie.voteAverage = 7.9;
        movie.certification = "R";
        movie.releaseDate = yearMonthDayDate("1995-12-15");
        movie.posterImage = image("/heat-poster.jpg");
        movie.backdropImage = image("/heat-backdrop.jpg");
        // Every job, the director not first, and one credit without a person record.
        movie.creditInfoList = std::vector<MediaItemCreditInfo>{
            credit(CreditJob::Cast, "Al Pacino", "Vincent Hanna", 1158),
            credit(CreditJob::Producer, "Art Linson", std::nullopt, 5000),
            credit(CreditJob::Director, "Michael Mann", std::nullopt, 638),
            credit(CreditJob::Cast, "Robert De Niro", "Neil McCauley", 380),
            credit(CreditJob::Writer, "Michael Mann", std::nullopt, 638),
            credit(CreditJob::Novel, "Chuck Adamson", std::nullopt, 5001),
            credit(CreditJob::GuestStar, "Uncredited Extra", "Bank Teller", 0),
        };
        const std::vector<std::string> files = {"Heat.1995.2160p.mkv", "Heat.1995.1080p.mkv"};
        // Both files carry the same movie record, so they are two copies of one film. The tile
        // under the film's title is written twice and ends as that of the 1080p file, the one that
        // also goes into thumbnailFiles.
        for (const auto& file : files) {
            auto item = scanned(file, library_.share, "/Movies");
            item.type = MediaType::Movie;
            item.movieInfo = movie;
            library_.tiles[SeededDetailLibrary::movie] = save(item);
        }
        library_.movieFiles = files;
        library_.thumbnailFiles.push_back(files.back());
    }

    void addCollection() {
        MediaItemMovieCollectionInfo saga;
        saga.tmdbID = 10;
        saga.name = SeededDetailLibrary::collection;
        saga.overview = "Three films about one family.";
        saga.posterImage = image("/saga-poster.jpg");
        saga.backdropImage = image("/saga-backdrop.jpg");
        struct Part {
            const char* title;
            int64_t tmdbID;
            const char* date;
            bool backdrop;
        };
        const std::vector<Part> parts = {{"Saga One", 1001, "1990-05-01", true},
                                         {"Saga Two", 1002, "1994-06-01", false},
                                         {"Saga Three", 1003, "1999-07-01", false}};
        for (const auto& part : parts) {
            MediaItemMovieInfo movie;
            movie.tmdbID = part.tmdbID;
            movie.name = part.title;
            movie.releaseDate = yearMonthDayDate(part.date);
            movie.posterImage = image("/" + std::to_string(part.tmdbID) + "-poster.jpg");
            if (part.backdrop) movie.backdropImage = image("/" + std::to_string(part.tmdbID) + "-backdrop.jpg");
            movie.collectionInfo = saga;
            // The person ids are offset by the film's own id, so each film has its own lead and
            // director: Saga One gets 8001 and 9001, Saga Two 8002 and 9002.
            movie.creditInfoList = std::vector<MediaItemCreditInfo>{
                credit(CreditJob::Cast, "Lead of " + std::string(part.title), "Hero", 7000 + part.tmdbID),
                credit(CreditJob::Director, "Director of " + std::string(part.title), std::nullopt, 8000 + part.tmdbID),
            };
            auto item = scanned(std::string(part.title) + ".mkv", library_.share, "/Movies");
            item.type = MediaType::Movie;
            item.movieInfo = movie;
            library_.tiles[part.title] = save(item);
            library_.collectionMovies.emplace_back(part.title);
            if (!part.backdrop) library_.collectionMoviesWithoutBackdrop.emplace_back(part.title);
        }
        // The collection's own tile, as the home and list screens group it.
        auto grouped = manager_.fetchDisplayMediaItem(library_.itemIDs.at("Saga One.mkv"), true, MediaType::TV);
        // The id asked for is that of a single film, so the type check makes sure the answer is
        // the group and not the film's own tile.
        if (!grouped.ok() || !*grouped || (*grouped)->type != MediaType::MovieCollection)
            fail("the collection's tile was not read back");
        library_.tiles[SeededDetailLibrary::collection] = **grouped;
    }

    void addShow() {
        MediaItemTVInfo show;
        show.tmdbID = 71001;
        show.name = SeededDetailLibrary::show;
        show.overview = "Lighthouse keepers on a northern coast.";
        show.voteAverage = 8.6;
        show.certification = "TV-MA";
        show.releaseDate = yearMonthDayDate("2019-03-01");
        show.posterImage = image("/harbor-poster.jpg");
        show.backdropImage = image("/harbor-backdrop.jpg");
        show.seasonInfoList.emplace();
        struct Episode {
            int number;
            const char* name; // nullptr: none
            bool still, file;
        };
        struct Season {
            int number;
            std::vector<Episode> episodes;
        };
        // The two flags of an episode are still and file. Season 1 has an episode with a still but
        // no file, season 2 one without a name, and season 3 no files at all. S00E01, S01E02 and
        // S02E01 have a file but no still, so they end up in thumbnailFiles.
        const std::vector<Season> seasons = {
            {0, {{1, "Making Of", false, true}}},
            {1, {{1, "Arrival", true, true}, {2, "The Storm", false, true}, {3, "Fog", true, false}}},
            {2, {{1, nullptr, false, true}, {2, "Winter", true, true}}},
            {3, {{1, "Later", true, false}, {2, "Much Later", false, false}}},
        };
        // The show record is completed in this loop because the next one hands the whole of it to
        // every save; a file stored here would carry only the seasons built so far.
        for (const auto& s : seasons) {
            auto season = MediaItemTVSeasonInfo::fromSeasonNumber(s.number);
            // Ids grow from the parent's: show 71001 gives season 2 the id 710012 and that
            // season's episode 1 the id 71001201. They stay distinct while season numbers have one
            // digit and episode numbers at most two.
            season.tmdbID = show.tmdbID * 10 + s.number;
            season.name = s.number == 0 ? "Specials" : "Season " + std::to_string(s.number);
            season.posterImage = image("/harbor-s" + std::to_string(s.number) + ".jpg");
            // Season credits: its regulars and a director of the season.
            season.creditInfoList = std::vector<MediaItemCreditInfo>{
                credit(CreditJob::Cast, "Keeper Actor", "Keeper", 9100),
                credit(CreditJob::Producer, "Season Producer", std::nullopt, 9101),
                credit(CreditJob::Cast, "Sister Actor", "Sister", 9102),
                credit(CreditJob::Director, "Season Director", std::nullopt, 9103),
            };
            season.episodeInfoList.emplace();
            for (const auto& e : s.episodes) {
                auto episode = MediaItemTVEpisodeInfo::fromEpisodeNumber(e.number);
                episode.tmdbID = season.tmdbID * 100 + e.number;
                if (e.name) episode.name = e.name;
                if (e.still)
                    episode.stillImage =
                        image("/harbor-s" + std::to_string(s.number) + "e" + std::to_string(e.number) + ".jpg");
                // Episode credits: its director and guest stars.
                episode.creditInfoList = std::vector<MediaItemCreditInfo>{
                    credit(CreditJob::GuestStar, "Guest " + std::to_string(e.number), "Visitor", 9200 + e.number),
                    credit(CreditJob::Director, "Episode Director " + std::to_string(e.number), std::nullopt,
                           9300 + e.number),
                };
                season.episodeInfoList->push_back(episode);
            }
            show.seasonInfoList->push_back(season);
        }
        for (const auto& s : seasons) {
            bool any = false;
            for (const auto& e : s.episodes) {
                if (!e.file) continue;
                any = true;
                char name[64];
                // Gives names such as Harbor.Lights.S02E01.mkv, 24 characters long. They are also
                // keys of the library's maps, so another format changes what callers must ask for.
                std::snprintf(name, sizeof name, "Harbor.Lights.S%02dE%02d.mkv", s.number, e.number);
                auto item = scanned(name, library_.share, "/TV");
                item.type = MediaType::TV;
                item.seasonNumber = s.number;
                item.episodeNumber = e.number;
                item.tmdbSearchTitle = SeededDetailLibrary::show;
                // Each save replaces the show's tile, so the one left is that of S02E02, the last
                // file stored.
                library_.tiles[SeededDetailLibrary::show] = save(item, show);
                // Episodes without a still show their frame thumbnail.
                if (!e.still) library_.thumbnailFiles.emplace_back(name);
            }
            // seasonWithoutFiles is a single number, which a second season without files would
            // overwrite. With this table it is 3, and seasonsWithFiles is 0, 1, 2.
            if (any) library_.seasonsWithFiles.push_back(s.number);
            else library_.seasonWithoutFiles = s.number;
        }
    }

    void addVideo() {
        auto item = scanned(SeededDetailLibrary::video, library_.share, "/Home");
        item.type = MediaType::Video;
        save(item);
        library_.thumbnailFiles.emplace_back(SeededDetailLibrary::video);
    }

    // Each file is stored first and hidden afterwards, so the tile recorded for it dates from
    // before the hiding. Both keep their entries among the ids and paths, and neither is listed
    // for a thumbnail.
    void addHiddenItems() {
        auto old = scanned(SeededDetailLibrary::disabledFile, library_.oldShare);
        old.type = MediaType::Video;
        save(old);
        if (!manager_.disableMediaItems(library_.oldShare.id, std::nullopt)) fail("the old source stays on");
        auto secret = scanned(SeededDetailLibrary::privateFile, library_.share, "/Private");
        secret.type = MediaType::Video;
        save(secret);
        if (!manager_.updateMediaItemsPrivacyStatus(library_.share.id, FileSourceProviderType::SMB,
                                                    library_.share.path + "/Private", std::nullopt, true,
                                                    std::nullopt))
            fail("the private folder was refused");
    }

    static constexpr double kFirstFile = 1.7e9;
    LocalDBManager& manager_;
    SeededDetailLibrary library_;
    int fileCount_ = 0;
};

// The seeded library lists five thumbnail files, so no two share a colour; a seventh would be
// green again.
const std::vector<std::string> kThumbnailColours = {"green", "purple", "teal", "olive", "maroon", "navy"};

} // namespace

// Keys are file names, and also the titles of the movie, the three saga films, the collection and
// the show. An unknown key throws with its name in the message.
const DisplayMediaItem& SeededDetailLibrary::tile(const std::string& key) const {
    auto it = tiles.find(key);
    if (it == tiles.end()) throw std::out_of_range("no seeded tile " + key);
    return it->second;
}

std::string SeededDetailLibrary::path(const std::string& fileName) const {
    auto it = filePaths.find(fileName);
    if (it == filePaths.end()) throw std::out_of_range("no seeded file " + fileName);
    return it->second;
}

SeededDetailLibrary seedDetailLibrary(LocalDBManager& manager) { return Seeder(manager).run(); }

// The colour follows the file's place in the list: Heat.1995.1080p.mkv comes first and is green,
// Harbor.Lights.S01E02.mkv third and teal.
std::string thumbnailColour(const SeededDetailLibrary& library, const std::string& fileName) {
    auto it = std::find(library.thumbnailFiles.begin(), library.thumbnailFiles.end(), fileName);
    if (it == library.thumbnailFiles.end()) throw std::out_of_range("no thumbnail for " + fileName);
    return kThumbnailColours[size_t(it - library.thumbnailFiles.begin()) % kThumbnailColours.size()];
}

// The cache name is worked out from the path recorded at seeding, so a name in thumbnailFiles
// without a recorded path throws before its picture is made.
void writeDetailThumbnails(const SeededDetailLibrary& library) {
    const std::string folder = FFmpegThumbnailManager::shared().thumbnailDirectory().path();
    std::filesystem::create_directories(folder);
    for (const auto& file : library.thumbnailFiles) {
        // Shares keep no cloud-drive id, so the key alone names the file.
        const std::string target =
            folder + "/" + FFmpegThumbnailManager::cacheFileName(library.path(file), std::nullopt);
        // Draws one 320 × 180 frame of a flat colour. -y overwrites an earlier picture, so the
        // function can be called again, and -nostdin keeps ffmpeg from reading the test's own
        // input.
        auto made = Subprocess::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=" + thumbnailColour(library, file) + ":s=320x180", "-frames:v", "1",
                                     "-update", "1", target});
        if (made.exitCode != 0) throw std::runtime_error("ffmpeg could not make the thumbnail of " + file + ": " + made.err);
    }
}
