// Up-next entries from library items and tiles, and what they show through the player screen's
// list-item protocol. Texts from the English string table.
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"

#include <gtest/gtest.h>

namespace {

// The item gets a file source, which keeps the " - Local" suffix off its title; the item without
// one further down does get the suffix. A season or episode of -1 stands for unknown.
MediaItem episodeItem(int64_t season, int64_t episode, MediaType type = MediaType::TVEpisode) {
    MediaItem item;
    item.type = type;
    item.seasonNumber = season;
    item.episodeNumber = episode;
    item.fileName = "file.mkv";
    item.tvInfoName = "Show";
    item.fileSourceID = UUID();
    return item;
}

TEST(UpNextEntries, FromLibraryItems) {
    // Numbers join the show's name only when both are known: season 2 with episode 5 gives "Show
    // S2 E5", season 0 becomes "Special", and -1 on either side leaves the plain name. Zero is a
    // real episode number, so the season row ends in "E0". A movie shows no numbers even when it
    // carries them.
    struct Case {
        const char* what;
        MediaItem item;
        const char* title;
    } cases[] = {
        {"episode", episodeItem(2, 5), "Show S2 E5"},
        {"special", episodeItem(0, 5), "Show Special E5"},
        {"unknown season", episodeItem(-1, 5), "Show"},
        {"unknown episode", episodeItem(1, -1), "Show"},
        {"movie with numbers", episodeItem(1, 1, MediaType::Movie), "Show"},
        {"season", episodeItem(3, 0, MediaType::TVSeason), "Show S3 E0"},
    };
    for (auto& c : cases) {
        auto entry = PlaylistPlayableMediaItem::fromMediaItem(c.item);
        EXPECT_EQ(entry.title, c.title) << c.what;
        EXPECT_EQ(entry.mediaItemId, c.item.id) << c.what;
        EXPECT_FALSE(entry.isLocal) << c.what;
        // For a library item the numbers appear in the title alone; an entry made from an episode
        // tile fills eposideInfo as well.
        EXPECT_FALSE(entry.eposideInfo) << c.what;
        EXPECT_FALSE(entry.thumbnail) << c.what;
        // An ASSERT, because the next line dereferences the stored item.
        ASSERT_TRUE(entry.storedCachedMediaItem) << c.what;
        EXPECT_EQ(entry.storedCachedMediaItem->id, c.item.id) << c.what;
    }

    MediaItem bare; // no names and no file source
    bare.type = MediaType::Video;
    EXPECT_EQ(PlaylistPlayableMediaItem::fromMediaItem(bare).title, " - Local");

    MediaItem movie;
    movie.type = MediaType::Movie;
    movie.fileName = "heat.mkv";
    // The movie info's name wins over the file name, so the title starts with "Heat" and not
    // "heat.mkv".
    MediaItemMovieInfo info;
    info.name = "Heat";
    movie.movieInfo = info;
    auto entry = PlaylistPlayableMediaItem::fromMediaItem(movie);
    EXPECT_EQ(entry.title, "Heat - Local");
    EXPECT_TRUE(entry.isLocal);
}

DisplayMediaItem tile(int64_t season, int64_t episode, MediaType type) {
    DisplayMediaItem d;
    d.mediaItemID = UUID();
    d.title = "Show";
    d.seasonNumber = season;
    d.episodeNumber = episode;
    d.type = type;
    d.fileSouceId = UUID();
    return d;
}

TEST(UpNextEntries, FromTiles) {
    auto d = tile(1, 2, MediaType::TVEpisode);
    // Both images are set so that the thumbnail check below proves the backdrop is the one chosen.
    d.backdropImage = URL::string("/backdrop.jpg");
    d.posterImage = URL::string("/poster.jpg");
    auto entry = PlaylistPlayableMediaItem::fromDisplayMediaItem(d);
    EXPECT_EQ(entry.title, "Show S1 E2");
    EXPECT_EQ(entry.mediaItemId, d.mediaItemID);
    EXPECT_EQ(entry.eposideInfo, (SeasonEpisodeInfo{1, 2}));
    ASSERT_TRUE(entry.thumbnail);
    EXPECT_EQ(entry.thumbnail->absoluteString(),
              "https://" + AppConstants::tmdbImageMirrorHost() + "/t/p/w400/backdrop.jpg");
    EXPECT_FALSE(entry.storedCachedMediaItem);
    EXPECT_FALSE(entry.episodeName);

    // One unknown number is enough to leave eposideInfo empty, a poster alone gives no thumbnail,
    // and with neither title nor file source only the suffix remains.
    auto posterOnly = tile(-1, 2, MediaType::TVEpisode);
    posterOnly.posterImage = URL::string("/poster.jpg");
    posterOnly.fileSouceId.reset();
    posterOnly.title.reset();
    entry = PlaylistPlayableMediaItem::fromDisplayMediaItem(posterOnly);
    EXPECT_FALSE(entry.thumbnail);
    EXPECT_FALSE(entry.eposideInfo);
    EXPECT_EQ(entry.title, " - Local");

    entry = PlaylistPlayableMediaItem::fromDisplayMediaItem(tile(1, 1, MediaType::Movie));
    EXPECT_FALSE(entry.eposideInfo);
    EXPECT_EQ(entry.title, "Show");
}

TEST(UpNextEntries, EqualByItemAndShownThroughTheListProtocol) {
    auto a = PlaylistPlayableMediaItem::fromDisplayMediaItem(tile(1, 2, MediaType::TVEpisode));
    // The copy shares the item id, so a new title and thumbnail leave the two equal until the id
    // itself is replaced.
    auto b = a;
    b.title = "Other";
    b.thumbnail = URL::string("https://x/y.jpg");
    EXPECT_EQ(a, b);
    b.mediaItemId = UUID();
    EXPECT_FALSE(a == b);

    a.episodeName = "Pilot";
    // A reference, not a copy, so the later reset of episodeName is seen through it. The episode
    // name takes the title's place in the list while a.title keeps its own text.
    const KZPlayerListItemConvertible& row = a;
    EXPECT_EQ(row.listItemIdentifier(), a.mediaItemId.uuidString());
    EXPECT_EQ(row.listItemTitle(), "Pilot");
    EXPECT_EQ(a.title, "Show S1 E2");
    EXPECT_EQ(row.listItemType(), KZPlayerListItemType::playableMediaItem);
    EXPECT_EQ(row.listItemProgress(), 0);
    EXPECT_EQ(row.listItemThumbnail(), a.thumbnail);
    EXPECT_EQ(row.listItemSeasonEpisode(), (SeasonEpisodeInfo{1, 2}));
    a.episodeName.reset();
    EXPECT_EQ(row.listItemTitle(), "Show S1 E2");
}

} // namespace
