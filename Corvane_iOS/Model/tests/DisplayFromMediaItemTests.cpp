// Tiles built from a media item and its show, and the tile's second line.
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"

#include <gtest/gtest.h>

namespace {

// Each call to show() puts this one id into the show, so tiles built from separate calls can be
// compared by key. The result is dereferenced at once, so the text must parse as a UUID.
const UUID kShow = *UUID::fromString("11111111-2222-4333-8444-555555555555");

// Path, progress and duration are filled so the tests can tell tile levels apart: the episode tile
// is expected to carry path and duration, while the show tile must have neither and a progress of
// 0.
MediaItem episodeFile(int64_t season, int64_t episode) {
    MediaItem m;
    m.type = MediaType::TV;
    m.seasonNumber = season;
    m.episodeNumber = episode;
    m.path = "/tv/file.mkv";
    m.progress = 0.4;
    // The optional has to hold a value before duration is written through it on the next line.
    m.localInfo = MediaItemLocalInfo{};
    m.localInfo->duration = 1500;
    return m;
}

// Season 1 has two episodes, season 3 has no episode list, season 4 has an empty one, and season 2
// is left out. The three listed seasons disagree with seasonsCount on purpose to the assertions:
// expecting 5 on the show tile proves that the list is not counted.
MediaItemTVInfo show() {
    MediaItemTVInfo s;
    s.id = kShow;
    s.tmdbID = 1396;
    s.name = "Breaking Bad";
    s.posterImage = URL::string("/show.jpg");
    s.seasonsCount = 5;
    s.genresInfoList = std::vector<MediaItemGenresInfo>(2);
    s.genresInfoList->at(0).name = "Drama";
    s.genresInfoList->at(1).name = "Crime";
    MediaItemTVSeasonInfo one = MediaItemTVSeasonInfo::fromSeasonNumber(1);
    // Only season 1 gets its own poster, so a season tile showing /show.jpg has fallen back to the
    // show's image.
    one.posterImage = URL::string("/season1.jpg");
    auto e2 = MediaItemTVEpisodeInfo::fromEpisodeNumber(2);
    e2.name = "Cat's in the Bag...";
    e2.voteAverage = 8.1;
    // The list stores a copy of e2, so its name and vote must be set before this line. The
    // nameless episode 1 comes first, so a lookup that took the first entry instead of matching
    // the number would fail the title check.
    one.episodeInfoList = std::vector{MediaItemTVEpisodeInfo::fromEpisodeNumber(1), e2};
    MediaItemTVSeasonInfo three = MediaItemTVSeasonInfo::fromSeasonNumber(3); // episodes unknown
    MediaItemTVSeasonInfo four = MediaItemTVSeasonInfo::fromSeasonNumber(4);
    four.episodeInfoList = std::vector<MediaItemTVEpisodeInfo>{};
    s.seasonInfoList = std::vector{one, three, four};
    return s;
}

} // namespace

TEST(DisplayFromMediaItem, ShowSeasonAndEpisodeTiles) {
    auto file = episodeFile(1, 2);
    // The last argument picks the level of the tile. The same file and show give a show, a season
    // or an episode tile in the three calls of this test.
    auto showTile = DisplayMediaItem::fromMediaItem(file, show(), false, MediaType::TV);
    EXPECT_EQ(showTile.type, MediaType::TV);
    EXPECT_EQ(showTile.seasonsCount, 5);
    // -1 stands for no season: the file's own season 1 must not leak into the show tile.
    EXPECT_EQ(showTile.seasonNumber, -1);
    EXPECT_FALSE(showTile.path || showTile.duration);
    EXPECT_EQ(showTile.progress, 0);
    EXPECT_EQ(showTile.genresString, "Drama,Crime");
    EXPECT_EQ(showTile.compareString, DisplayMediaItem::compareKey(MediaType::TV, kShow));

    auto season = DisplayMediaItem::fromMediaItem(file, show(), false, MediaType::TVSeason);
    EXPECT_EQ(season.episodeCount, 2);
    EXPECT_EQ(season.posterImage->absoluteString(), "/season1.jpg");
    EXPECT_EQ(season.compareString, DisplayMediaItem::compareKey(MediaType::TVSeason, kShow, 1));

    // Title and rating come from the show's record for season 1, episode 2, while path and
    // duration come from the file.
    auto episode = DisplayMediaItem::fromMediaItem(file, show(), false, MediaType::TVEpisode);
    EXPECT_EQ(episode.episodeTitle, "Cat's in the Bag...");
    EXPECT_EQ(episode.rating, 8.1);
    EXPECT_EQ(episode.path, "/tv/file.mkv");
    EXPECT_EQ(episode.duration, 1500);
    EXPECT_TRUE(episode ==
                DisplayMediaItem::fromMediaItem(episodeFile(1, 2), show(), false, MediaType::TVEpisode))
        << "two files of one episode are one tile";
    // Season 1 episode 12 and season 11 episode 2 both read "112" when the numbers are simply
    // joined, so the key has to keep them apart.
    EXPECT_FALSE(DisplayMediaItem::fromMediaItem(episodeFile(1, 12), show(), false, MediaType::TVEpisode) ==
                 DisplayMediaItem::fromMediaItem(episodeFile(11, 2), show(), false, MediaType::TVEpisode));
}

// Whatever the reason for having no episodes, the count is 0 and never a failure, and the poster
// falls back to the show's. Season 1 is the contrasting case, with 2 episodes and its own poster.
TEST(DisplayFromMediaItem, SeasonEpisodeCounts) {
    struct Case {
        int64_t season;
        int64_t count;
        const char* poster;
    } cases[] = {
        {1, 2, "/season1.jpg"},
        {2, 0, "/show.jpg"}, // no such season
        {3, 0, "/show.jpg"}, // season without an episode list: none known, as the library counts
        {4, 0, "/show.jpg"},
    };
    for (const auto& c : cases) {
        auto tile =
            DisplayMediaItem::fromMediaItem(episodeFile(c.season, 1), show(), false, MediaType::TVSeason);
        EXPECT_EQ(tile.episodeCount, c.count) << "season " << c.season;
        EXPECT_EQ(tile.posterImage->absoluteString(), c.poster) << "season " << c.season;
    }
}

// An episode tile was asked for, but without a show there is nothing to group by. The tile becomes
// a plain video keyed by the file's own id, so two such files remain two tiles.
TEST(DisplayFromMediaItem, WithoutShowOrMovieStaysAVideoTile) {
    auto file = episodeFile(1, 2);
    auto tile = DisplayMediaItem::fromMediaItem(file, std::nullopt, true, MediaType::TVEpisode);
    EXPECT_EQ(tile.type, MediaType::Video);
    EXPECT_EQ(tile.compareString, "Video" + file.id.uuidString());
    // The file now claims to be a movie but has no movieInfo. Passing a show does not help,
    // because the file's type decides which record is needed.
    file.type = MediaType::Movie;
    EXPECT_EQ(DisplayMediaItem::fromMediaItem(file, show(), true, MediaType::TV).type, MediaType::Video);
}

TEST(DisplayFromMediaItem, MovieOrCollection) {
    MediaItem file;
    file.type = MediaType::Movie;
    file.movieInfo = MediaItemMovieInfo{};
    file.movieInfo->name = "The Matrix";
    file.movieInfo->tmdbID = 603;
    MediaItemMovieCollectionInfo collection;
    collection.name = "The Matrix Collection";
    // A count of 1 keeps the first tile a single movie, even though mediaItems below holds two
    // entries and the third argument is true.
    collection.movieCount = 1;
    MediaItem part;
    part.movieInfo = MediaItemMovieInfo{};
    part.movieInfo->posterImage = URL::string("/reloaded.jpg");
    // The first entry has no movie record and thus no poster, so the collection tile must look
    // past it to find /reloaded.jpg in the second.
    collection.mediaItems = std::vector{MediaItem{}, part};
    file.movieInfo->collectionInfo = collection;

    auto single = DisplayMediaItem::fromMediaItem(file, std::nullopt, true, MediaType::TV);
    EXPECT_EQ(single.type, MediaType::Movie);
    EXPECT_EQ(single.movieTmdbID, 603);
    EXPECT_EQ(single.compareString, DisplayMediaItem::compareKey(MediaType::Movie, file.movieInfo->id));

    // The collection was copied into the file above, so the count must be changed through the
    // file; changing the local variable would have no effect.
    file.movieInfo->collectionInfo->movieCount = 3;
    auto grouped = DisplayMediaItem::fromMediaItem(file, std::nullopt, true, MediaType::TV);
    EXPECT_EQ(grouped.type, MediaType::MovieCollection);
    EXPECT_EQ(grouped.moviesCount, 3);
    EXPECT_EQ(grouped.posterImage->absoluteString(), "/reloaded.jpg");
    EXPECT_FALSE(grouped.backdropImage);
    EXPECT_FALSE(grouped.movieID || grouped.logoImage || grouped.path);
    // The collection still counts 3 movies, but with the third argument false the tile stays a
    // single movie. Both the flag and the count are needed for grouping.
    EXPECT_EQ(DisplayMediaItem::fromMediaItem(file, std::nullopt, false, MediaType::TV).type,
              MediaType::Movie);
}

TEST(DisplayFromMediaItem, DetailText) {
    // Builds the expected text from the bundle's own string, so the test does not depend on one
    // language. Arguments fill the placeholders in the order they appear in the text.
    auto fill = [](const char* key, std::vector<int64_t> args) {
        std::string text = Bundle::main().localizedString(key);
        for (auto a : args) {
            auto at = text.find('%');
            if (at == std::string::npos) break;
            auto end = text.find_first_of("di@", at);
            // Cuts from the percent sign through the conversion letter: in "%lld" at 0 the letter
            // is at 3, so 4 characters go. The inserted digits contain no percent sign, so the
            // next search finds the next placeholder.
            text.replace(at, end - at + 1, std::to_string(a));
        }
        return text;
    };
    // One tile is reused for all cases, so fields set earlier still hold after the type changes.
    // The order of the assignments matters.
    DisplayMediaItem t;
    t.type = MediaType::TV;
    // Zero seasons give no line at all, 1 uses the "Detail" string and 4 the "Details" string.
    t.seasonsCount = 0;
    EXPECT_FALSE(t.detailText());
    t.seasonsCount = 1;
    EXPECT_EQ(t.detailText(), fill("Corvane.DisplayMediaItem.TV.Detail", {1}));
    t.seasonsCount = 4;
    EXPECT_EQ(t.detailText(), fill("Corvane.DisplayMediaItem.TV.Details", {4}));
    t.type = MediaType::TVSeason;
    t.seasonNumber = 0;
    EXPECT_EQ(t.detailText(),
              Bundle::main().localizedString("Corvane.DisplayMediaItem.TVSeason.Detail.Special"));
    // seasonNumber is still 0 from the season case, which selects the special wording with the
    // episode number alone. Setting it to 2 below brings in both numbers, season first.
    t.type = MediaType::TVEpisode;
    t.episodeNumber = 7;
    EXPECT_EQ(t.detailText(), fill("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail.Special", {7}));
    t.seasonNumber = 2;
    EXPECT_EQ(t.detailText(), fill("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail", {2, 7}));
    t.type = MediaType::Video;
    EXPECT_FALSE(t.detailText());
    // A movie's second line is its release date, so there is none until the date is set below.
    t.type = MediaType::Movie;
    EXPECT_FALSE(t.detailText());
    DateFormatter f;
    f.setDateFormat("yyyy-MM-dd");
    t.releaseDate = f.date("1999-03-31");
    EXPECT_EQ(t.detailText(), "1999-03-31");
}
