// Tiles built from stored rows: kinds and keys, side-file texts and images against the two
// settings, show, season, episode and collection tiles, and the recently-played tile.
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItemRows.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each id starts with a different digit, so a failed key comparison shows at once which record the
// key was built from.
const UUID kFile = *UUID::fromString("10000000-0000-4000-8000-000000000001");
const UUID kShow = *UUID::fromString("20000000-0000-4000-8000-000000000002");
const UUID kMovie = *UUID::fromString("30000000-0000-4000-8000-000000000003");
const UUID kCollection = *UUID::fromString("40000000-0000-4000-8000-000000000004");
const UUID kLocalShow = *UUID::fromString("50000000-0000-4000-8000-000000000005");

// Shared rows for the tile tests. Each helper returns a fresh value, so a test can alter its row
// without touching another's.
class TileFromEntity : public ::testing::Test {
protected:
    // The standard defaults are shared by the whole process, so both settings are removed to start
    // each test with neither written.
    void SetUp() override {
        UserDefaults::standard()->removeObject("useLocalScrapperNfoFirst");
        UserDefaults::standard()->removeObject("useLocalScrapperImagesFirst");
    }
    // Clears the settings again, so a value written by one test does not outlive it, even when a
    // failed assertion ends that test early.
    void TearDown() override { SetUp(); }

    // Asked for at run time, since the directory depends on where the tests run. The expected
    // side-file paths are built on it.
    static std::string documents() {
        return FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory).front().path();
    }

    // A file half played, at season 1 episode 2, with -1 as its search year. The path and progress
    // are set so that tests can tell a tile that stands for the file from one that stands for a
    // group.
    static MediaItemRow file(const char* type) {
        MediaItemRow r;
        r.id = kFile;
        r.type = type;
        r.path = "/share/file.mkv";
        r.fileName = "file.mkv";
        r.progress = 0.5;
        r.tmdbSearchYear = -1;
        r.seasonNumber = 1;
        r.episodeNumber = 2;
        r.localInfo = MediaInfoRow{};
        r.localInfo->name = "file";
        r.localInfo->duration = 1200;
        return r;
    }

    // An online show with deliberate irregularities: the middle one of three genres has no name,
    // the season numbers hold a repeat and a -1, and the season lists the same episode twice.
    static TVInfoRow show() {
        TVInfoRow s;
        s.id = kShow;
        s.tmdbID = 1396;
        s.name = "Show";
        s.originalCountry = "US";
        s.posterImage = URL::string("https://img/show.jpg");
        s.genres = std::vector<GenresInfoRow>(3);
        (*s.genres)[0].name = "Drama";
        (*s.genres)[2].name = "Crime";
        s.mediaItemSeasonNumbers = std::vector<int16_t>{0, 1, 1, 2, -1};
        TVSeasonInfoRow one;
        one.seasonNumber = 1;
        one.posterImage = URL::string("https://img/season1.jpg");
        one.overview = "Season one";
        TVEpisodeInfoRow two;
        two.episodeNumber = 2;
        two.name = "Second";
        two.voteAverage = 8.5;
        one.episodes = std::vector<TVEpisodeInfoRow>{two, two};
        s.seasons = std::vector<TVSeasonInfoRow>{one};
        return s;
    }

    // The role goes into imageType, while the season an image belongs to is told by its file name.
    // The path is relative to the documents directory, so "poster.jpg" is expected at documents()
    // + "/side/poster.jpg".
    static LocalScrapperFileInfoRow image(const char* role, const char* name) {
        LocalScrapperFileInfoRow f;
        f.fileType = "image";
        f.imageType = role;
        f.fileName = name;
        f.localPath = std::string("/side/") + name;
        return f;
    }
};

// An absent or unknown type makes a plain video, even with both a show and a movie record
// attached.
TEST_F(TileFromEntity, KindComesFromTheStoredTypeText) {
    for (std::optional<std::string> type : {std::optional<std::string>{}, std::optional<std::string>("Episode")}) {
        auto r = file("Video");
        r.type = type;
        r.tvInfo = show();
        r.movieInfo = MovieInfoRow{};
        r.movieInfo->id = kMovie;
        auto tile = DisplayMediaItem::fromEntity(r, true, MediaType::TV);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->type, MediaType::Video);
        EXPECT_EQ(tile->compareString, DisplayMediaItem::compareKey(MediaType::Video, kFile));
        EXPECT_EQ(tile->tmdbSearchYear, -1) << "the stored -1 stays present";
    }
    // The reverse case: the type says TV but there is no show to build a tile from, so the file
    // becomes a video titled by its local info.
    auto orphan = DisplayMediaItem::fromEntity(file("TV"), true, MediaType::TV);
    EXPECT_EQ(orphan->type, MediaType::Video) << "a TV file without its show";
    EXPECT_EQ(orphan->title, "file");
    // Without an id there is nothing to key the tile by, and no tile is made.
    MediaItemRow noID = file("Movie");
    noID.id.reset();
    EXPECT_FALSE(DisplayMediaItem::fromEntity(noID, true, MediaType::TV));
}

// Reads one row at three levels. The show and season keys use the show's id, not the file's, so
// files of one show fall on the same tile.
TEST_F(TileFromEntity, ShowSeasonAndEpisodeTiles) {
    auto r = file("TV");
    r.tvInfo = show();
    auto showTile = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
    EXPECT_EQ(showTile.type, MediaType::TV);
    // {0, 1, 1, 2, -1} leaves 0, 1 and 2 once the repeat and the -1 are dropped.
    EXPECT_EQ(showTile.seasonsCount, 3) << "seasons 0, 1 and 2; the unset season does not count";
    // A show tile stands for many files, so it takes neither the file's place in the season nor
    // its path and progress.
    EXPECT_EQ(showTile.seasonNumber, -1);
    EXPECT_EQ(showTile.episodeNumber, -1);
    EXPECT_FALSE(showTile.path);
    EXPECT_EQ(showTile.progress, 0);
    // The unnamed middle genre is skipped and leaves no empty place between the commas.
    EXPECT_EQ(showTile.genresString, "Drama,Crime");
    EXPECT_EQ(showTile.country, "US");
    EXPECT_EQ(showTile.compareString, DisplayMediaItem::compareKey(MediaType::TV, kShow));

    auto season = *DisplayMediaItem::fromEntity(r, true, MediaType::TVSeason);
    EXPECT_EQ(season.type, MediaType::TVSeason);
    EXPECT_EQ(season.posterImage->absoluteString(), "https://img/show.jpg") << "the show's poster wins over the season's";
    // The two stored episode rows both count, although they carry the same episode number.
    EXPECT_EQ(season.episodeCount, 2);
    EXPECT_EQ(season.overview, "Season one");
    EXPECT_EQ(season.compareString, DisplayMediaItem::compareKey(MediaType::TVSeason, kShow, 1));

    // With the show's poster gone, the season's own is next in line.
    r.tvInfo->posterImage.reset();
    season = *DisplayMediaItem::fromEntity(r, true, MediaType::TVSeason);
    EXPECT_EQ(season.posterImage->absoluteString(), "https://img/season1.jpg");

    // Title, rating and key come from the episode row whose number matches the file's: season 1,
    // episode 2.
    auto episode = *DisplayMediaItem::fromEntity(r, true, MediaType::TVEpisode);
    EXPECT_EQ(episode.type, MediaType::TVEpisode);
    EXPECT_EQ(episode.episodeTitle, "Second");
    EXPECT_EQ(episode.rating, 8.5);
    EXPECT_EQ(episode.path, "/share/file.mkv") << "an episode tile stands for its file";
    EXPECT_EQ(episode.compareString, DisplayMediaItem::compareKey(MediaType::TVEpisode, kShow, 1, 2));
}

// A movie is shown as its collection only when that holds more than one movie and the caller asks
// for grouping.
TEST_F(TileFromEntity, MovieAndCollectionTiles) {
    auto r = file("Movie");
    r.movieInfo = MovieInfoRow{};
    r.movieInfo->id = kMovie;
    r.movieInfo->name = "Movie";
    r.movieInfo->genres = std::vector<GenresInfoRow>{};
    r.movieInfo->collection = MovieCollectionInfoRow{};
    // A reference into the row: raising the count through it below changes what the next tile is
    // built from.
    auto& collection = *r.movieInfo->collection;
    collection.id = kCollection;
    collection.name = "Saga";
    collection.moviesCount = 1;
    // The first movie has no images, so a tile that looked at the first entry alone would have no
    // poster.
    collection.movieImages = {{std::nullopt, std::nullopt}, {URL::string("https://img/second.jpg"), std::nullopt}};
    r.localImagesList.push_back(image("poster", "poster.jpg"));

    auto alone = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
    EXPECT_EQ(alone.type, MediaType::Movie) << "a collection of one movie";
    EXPECT_EQ(alone.genresString, "") << "an empty genre list gives the empty text";
    EXPECT_EQ(alone.posterImage->path(), documents() + "/side/poster.jpg");

    collection.moviesCount = 2;
    auto grouped = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
    EXPECT_EQ(grouped.type, MediaType::MovieCollection);
    EXPECT_EQ(grouped.moviesCount, 2);
    // Like a show, a collection stands for several files and carries no path, progress or season.
    EXPECT_FALSE(grouped.path);
    EXPECT_EQ(grouped.progress, 0);
    EXPECT_EQ(grouped.seasonNumber, -1);
    EXPECT_EQ(grouped.title, "Saga");
    EXPECT_EQ(grouped.posterImage->absoluteString(), "https://img/second.jpg")
        << "the first movie with a poster, not the side file";
    EXPECT_FALSE(grouped.movieID);
    EXPECT_EQ(grouped.compareString, DisplayMediaItem::compareKey(MediaType::MovieCollection, kCollection));

    // The same row with grouping turned off gives the single movie, though the collection still
    // counts two.
    EXPECT_EQ(DisplayMediaItem::fromEntity(r, false, MediaType::TV)->type, MediaType::Movie);
}

TEST_F(TileFromEntity, AShowTakesItsOwnPosterNeverASeasonsNamedByWord) {
    // Listed in either order: the specials' and all seasons' artwork name seasons, not the show.
    for (bool specialsFirst : {true, false}) {
        auto r = file("TV");
        r.tvInfo = show();
        std::vector<LocalScrapperFileInfoRow> images = {image("poster", "poster.jpg"),
                                                        image("poster", "season-specials-poster.jpg"),
                                                        image("poster", "season-all-poster.jpg")};
        // Moves the show's poster from the front to the end, giving specials, all, poster. Taking
        // the first poster in the list would pass in the other order and fail in this one.
        if (specialsFirst) std::rotate(images.begin(), images.begin() + 1, images.end());
        r.localImagesList = images;
        auto tile = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
        ASSERT_TRUE(tile.posterImage) << specialsFirst;
        EXPECT_EQ(tile.posterImage->path(), documents() + "/side/poster.jpg") << specialsFirst;
    }
}

// One row is changed step by step, so the order of the steps matters: the setting written midway
// stays on for all the checks after it.
TEST_F(TileFromEntity, SideFileChoiceFollowsTheItemThenTheSettings) {
    auto r = file("TV");
    r.tvInfo = show();
    r.localTVInfo = LocalTVInfoRow{};
    r.localTVInfo->id = kLocalShow;
    r.localTVInfo->name = "Local Show";
    r.localImagesList = {image("poster", "poster.jpg"), image("poster", "season01-poster.jpg"),
                         image("thumbnail", "thumb.jpg"), image("logo", "")};
    // The last image is the logo. Its path is emptied here because the helper would have given it
    // "/side/".
    r.localImagesList.back().localPath = "";

    // Neither setting written: side-file images yes, side-file texts no.
    auto byDefault = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
    EXPECT_EQ(byDefault.title, "Show");
    EXPECT_EQ(byDefault.posterImage->path(), documents() + "/side/poster.jpg") << "a show takes the show poster";
    EXPECT_FALSE(byDefault.logoImage) << "an image with an empty path is passed over";
    EXPECT_FALSE(byDefault.scrapperInfoType);
    // The same list read for season 1: the file name "season01-poster.jpg" now wins over the
    // show's poster.
    auto seasonTile = *DisplayMediaItem::fromEntity(r, true, MediaType::TVSeason);
    EXPECT_EQ(seasonTile.posterImage->path(), documents() + "/side/season01-poster.jpg");

    // This setting concerns the texts: the title switches to the side file's, while the key stays
    // with the online show.
    UserDefaults::standard()->set(true, "useLocalScrapperNfoFirst");
    auto preferred = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
    EXPECT_EQ(preferred.title, "Local Show");
    EXPECT_EQ(preferred.compareString, DisplayMediaItem::compareKey(MediaType::TV, kShow))
        << "the online show's key, also with a side-file show";

    // The item's own choice outranks the settings, for texts and images alike: the online title
    // and poster return though the setting is still on.
    r.scrapperInfoType = "online";
    auto online = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
    EXPECT_EQ(online.title, "Show");
    EXPECT_EQ(online.posterImage->absoluteString(), "https://img/show.jpg");
    EXPECT_EQ(online.scrapperInfoType, ScrapperInfoType::online);

    // An unknown text is not the same as none: with the setting still on, an absent choice gave
    // "Local Show" above, but this one gives "Show".
    r.scrapperInfoType = "LOCAL";
    auto neither = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
    EXPECT_EQ(neither.title, "Show") << "only the exact text counts";
    EXPECT_FALSE(neither.scrapperInfoType);

    r.scrapperInfoType = "local";
    // With the online show removed, the key has to be built on the side-file show's id.
    r.tvInfo.reset();
    r.localTVEpisodeInfo = LocalTVEpisodeInfoRow{};
    r.localTVEpisodeInfo->id = UUID();
    // -1 marks an unset season, so the file's 1 stays, while the record's 7 replaces the file's
    // episode 2.
    r.localTVEpisodeInfo->seasonNumber = -1;
    r.localTVEpisodeInfo->episodeNumber = 7;
    auto localEpisode = *DisplayMediaItem::fromEntity(r, true, MediaType::TVEpisode);
    EXPECT_EQ(localEpisode.seasonNumber, 1) << "an unset local season keeps the file's";
    EXPECT_EQ(localEpisode.episodeNumber, 7);
    EXPECT_EQ(localEpisode.compareString, DisplayMediaItem::compareKey(MediaType::TVEpisode, kLocalShow, 1, 7));
}

// A file with its show's side-file record: a plain video is that show's episode whether or not it
// has an episode record of its own; a file taken for a movie joins the show only with one.
TEST_F(TileFromEntity, AShowsSideFileRecordMakesItsPlainVideosItsEpisodes) {
    // The four rows cross the stored type with the presence of an episode record; "Movie" without
    // one is the single combination that stays out of the show.
    struct Case {
        const char* type;
        bool episodeRecord;
        bool joins;
    } cases[] = {
        {"Video", false, true}, {"Video", true, true}, {"Movie", false, false}, {"Movie", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.episodeRecord ? " with" : " without") + " an episode record");
        auto r = file(c.type);
        r.scrapperInfoType = "local"; // the side files' texts chosen, also where an online record exists
        r.localTVInfo = LocalTVInfoRow{};
        r.localTVInfo->id = kLocalShow;
        r.localTVInfo->name = "Local Show";
        if (c.episodeRecord) {
            r.localTVEpisodeInfo = LocalTVEpisodeInfoRow{};
            r.localTVEpisodeInfo->id = UUID();
            r.localTVEpisodeInfo->seasonNumber = 1;
            r.localTVEpisodeInfo->episodeNumber = 2;
        }
        auto show = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
        auto season = *DisplayMediaItem::fromEntity(r, true, MediaType::TVSeason);
        auto episode = *DisplayMediaItem::fromEntity(r, true, MediaType::TVEpisode);
        // The file is typed as a movie but has no movie record either, so it ends as a plain video
        // with the file's own key. The checks below do not apply to it.
        if (!c.joins) {
            EXPECT_EQ(show.title, "file");
            EXPECT_EQ(show.compareString, DisplayMediaItem::compareKey(MediaType::Video, kFile));
            continue;
        }
        EXPECT_EQ(show.type, MediaType::TV);
        EXPECT_EQ(show.title, "Local Show");
        EXPECT_EQ(show.compareString, DisplayMediaItem::compareKey(MediaType::TV, kLocalShow));
        EXPECT_EQ(season.type, MediaType::TVSeason);
        EXPECT_EQ(season.compareString, DisplayMediaItem::compareKey(MediaType::TVSeason, kLocalShow, 1));
        EXPECT_EQ(episode.type, MediaType::TVEpisode);
        EXPECT_EQ(episode.title, "Local Show");
        EXPECT_EQ(episode.seasonNumber, 1);
        // Both sources agree on 2: the episode record where there is one, else the file's own
        // number.
        EXPECT_EQ(episode.episodeNumber, 2) << "the file's own place in its season";
    }
}

TEST_F(TileFromEntity, SideFilePathsCannotLeaveDocuments) {
    auto r = file("Video");
    r.scrapperInfoType = "local";
    r.localImagesList = {image("poster", "p.jpg"), image("backdrop", "b.jpg")};
    // This path climbs above the documents directory, so the poster is left out altogether.
    r.localImagesList[0].localPath = "/../../../etc/passwd";
    // An absolute path into another container's Documents: the part after that directory is kept
    // and placed under the current one, giving documents() + "/b.jpg".
    r.localImagesList[1].localPath = "/var/mobile/Containers/Data/Application/OLD/Documents/b.jpg";
    auto tile = *DisplayMediaItem::fromEntity(r, true, MediaType::TV);
    EXPECT_FALSE(tile.posterImage);
    EXPECT_EQ(tile.backdropImage->path(), documents() + "/b.jpg");
}

// The recently played tile stands for the file, so it keeps path and progress and is read as an
// episode, not as the show.
TEST_F(TileFromEntity, RecentlyPlayedTileIsTheFilesEpisode) {
    auto r = file("TV");
    r.tvInfo = show();
    // The file is in season 1, so this season 3 poster does not match it; it is still used ahead
    // of the online images.
    r.localImagesList = {image("poster", "season03-poster.jpg")};
    auto tile = *DisplayMediaItem::fromRecentlyPlayedEntity(r);
    EXPECT_TRUE(tile.isRecentlyPlayItem);
    EXPECT_EQ(tile.type, MediaType::TVEpisode);
    EXPECT_EQ(tile.path, "/share/file.mkv");
    EXPECT_EQ(tile.progress, 0.5);
    EXPECT_EQ(tile.episodeTitle, "Second");
    EXPECT_EQ(tile.posterImage->path(), documents() + "/side/season03-poster.jpg")
        << "a side-file season poster keeps the online season poster out";
    // The show record does have a country, "US"; this kind of tile leaves it out.
    EXPECT_FALSE(tile.country);
    EXPECT_EQ(tile.compareString, DisplayMediaItem::compareKey(MediaType::TVEpisode, kShow, 1, 2));

    // Without side files the season's poster is used, although the show has one too. A season tile
    // chooses the other way round.
    r.localImagesList.clear();
    EXPECT_EQ(DisplayMediaItem::fromRecentlyPlayedEntity(r)->posterImage->absoluteString(), "https://img/season1.jpg");

    auto movie = file("Movie");
    movie.movieInfo = MovieInfoRow{};
    movie.movieInfo->id = kMovie;
    movie.movieInfo->collection = MovieCollectionInfoRow{};
    movie.movieInfo->collection->id = kCollection;
    // Three movies would be enough for a collection tile in the grouped rows.
    movie.movieInfo->collection->moviesCount = 3;
    auto movieTile = *DisplayMediaItem::fromRecentlyPlayedEntity(movie);
    EXPECT_EQ(movieTile.type, MediaType::Movie) << "never a collection";
    EXPECT_EQ(movieTile.compareString, DisplayMediaItem::compareKey(MediaType::Movie, kMovie));
}

// A file known by its side-file record only is one item in the recently played row as in the
// others: the same key, so that a record read after the row was filled replaces its tile there
// too, and the same title and picture.
TEST_F(TileFromEntity, ASideFileItemIsTheSameItemInTheRecentlyPlayedRow) {
    // Stored as a plain video with no online record: the side-file movie record alone makes it a
    // movie with that record's id in its key.
    auto film = file("Video");
    film.scrapperInfoType = "local";
    film.localMovieInfo = LocalMovieInfoRow{};
    film.localMovieInfo->id = kMovie;
    film.localMovieInfo->name = "Justice League";
    film.localImagesList = {image("poster", "poster.jpg")};

    auto episode = file("Video");
    episode.scrapperInfoType = "local";
    episode.localTVInfo = LocalTVInfoRow{};
    episode.localTVInfo->id = kLocalShow;
    episode.localTVInfo->name = "Harbor Lights";
    episode.localTVEpisodeInfo = LocalTVEpisodeInfoRow{};
    episode.localTVEpisodeInfo->id = UUID();
    episode.localTVEpisodeInfo->seasonNumber = 1;
    // Differs from the file's own episode number 2, so the 3 in the expected key proves that the
    // record's number is used.
    episode.localTVEpisodeInfo->episodeNumber = 3;
    episode.localImagesList = {image("poster", "season01-poster.jpg")};

    // Both ways of building a tile get the same row, and the key is also spelled out, so the two
    // cannot agree on a wrong one unnoticed.
    struct Case {
        const char* what;
        MediaItemRow row;
        MediaType rowKind; // the granularity the other rows read the file at
        std::string key;
    };
    const Case cases[] = {
        {"a film of an NFO", film, MediaType::TV, DisplayMediaItem::compareKey(MediaType::Movie, kMovie)},
        {"an episode of NFOs", episode, MediaType::TVEpisode,
         DisplayMediaItem::compareKey(MediaType::TVEpisode, kLocalShow, 1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto played = *DisplayMediaItem::fromRecentlyPlayedEntity(c.row);
        const auto listed = *DisplayMediaItem::fromEntity(c.row, true, c.rowKind);
        EXPECT_EQ(played.compareString, c.key);
        EXPECT_EQ(played.compareString, listed.compareString);
        EXPECT_EQ(played, listed) << "the rows' update finds the played tile by the item's key";
        EXPECT_EQ(played.title, listed.title);
        // Both posters must be present before the next line reads through them.
        ASSERT_TRUE(played.posterImage && listed.posterImage);
        EXPECT_EQ(*played.posterImage, *listed.posterImage);
        EXPECT_EQ(played.mediaItemID, kFile) << "the played file, for playing it on";
    }
}

} // namespace
