// Lookups by id through a real store file: visibility, absence, and the records built from the
// stored rows with their related rows.

#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

// Gives each test its own manager over a fresh store file, together with the context its rows are
// inserted into. Tests insert inside performAndWait, call save(), and then look the rows up
// through the manager.
class Lookups : public ::testing::Test {
protected:
    // The file is named after the running test, so tests do not share rows. current_test_info() is
    // valid here because SetUp runs as part of that test.
    void SetUp() override {
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>(
            "Corvane", freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        ctx = manager->managedContext();
    }
    // A failed ASSERT_TRUE marks the test as failed but returns only from save(), so the caller
    // carries on.
    void save() { ASSERT_TRUE(manager->coreDataStack().saveContext()); }

    // Inserts one item and returns the id it was given on construction. It does not save; the
    // caller must call save() before relying on the stored row.
    UUID addItem(bool enabled, bool privacy, const std::string& path) {
        MediaItem item;
        item.path = path;
        item.realPath = path;
        ctx->performAndWait([&] {
            auto row = ctx->insertNew<MediaItemEntity>();
            row->fill(item);
            // The two flags are set after fill(), so the arguments have the last word over what
            // the item itself carries.
            row->setIsEnable(enabled);
            row->setIsPrivacy(privacy);
        });
        return item.id;
    }

    std::unique_ptr<LocalDBManager> manager;
    // Declared after the manager and so released before it.
    std::shared_ptr<NSManagedObjectContext> ctx;
};

// fetchFileSource finds a source whether or not it is enabled. fetchFileSourceEntity takes a flag
// instead: false accepts both kinds, true accepts enabled ones only.
TEST_F(Lookups, FileSourceByIdEnabledOrNot) {
    FileSource on, off;
    on.name = "On";
    on.path = "/srv/on";
    off.name = "Off";
    off.path = "/srv/off";
    // The disabled source also carries a provider type and a share, so the lookup below shows that
    // these come back from the stored row too.
    off.isEnable = false;
    off.providerType = FileSourceProviderType::SMB;
    off.share = "media";
    ctx->performAndWait([&] {
        ctx->insertNew<FileSourceEntity>()->fill(on);
        ctx->insertNew<FileSourceEntity>()->fill(off);
    });
    save();

    auto foundOff = manager->fetchFileSource(off.id);
    ASSERT_TRUE(foundOff.ok());
    ASSERT_TRUE(*foundOff);
    EXPECT_FALSE((*foundOff)->isEnable);
    EXPECT_EQ((*foundOff)->path, "/srv/off");
    EXPECT_EQ((*foundOff)->providerType, FileSourceProviderType::SMB);
    EXPECT_EQ((*foundOff)->share, "media");
    EXPECT_TRUE((*manager->fetchFileSource(on.id))->isEnable);

    auto missing = manager->fetchFileSource(UUID());
    // An unknown id is a successful lookup with nothing in it, not an error.
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(*missing);

    EXPECT_TRUE(*manager->fetchFileSourceEntity(off.id, false));
    // The row exists, as the line above shows, so the empty result comes from the enabled filter
    // alone. Dereferencing the outer result requires that the lookup itself succeeded.
    EXPECT_FALSE(*manager->fetchFileSourceEntity(off.id, true));
    EXPECT_TRUE(*manager->fetchFileSourceEntity(on.id, true));
}

// Walks through all four combinations of the two flags. Without the filter every item is found
// with its flags intact; with it, only the enabled and not private one is.
TEST_F(Lookups, MediaItemVisibilityOnlyWhenAsked) {
    struct Row {
        bool enabled, privacy;
    };
    for (auto r : {Row{true, false}, Row{false, false}, Row{true, true}, Row{false, true}}) {
        // All four items share one path, so only the id can tell them apart.
        UUID id = addItem(r.enabled, r.privacy, "/v.mkv");
        save();
        auto any = manager->fetchMediaItem(id, false);
        ASSERT_TRUE(any.ok() && *any);
        EXPECT_EQ((*any)->id, id);
        EXPECT_EQ((*any)->isEnable, r.enabled);
        EXPECT_EQ((*any)->isPrivacy, r.privacy);
        auto visible = manager->fetchMediaItem(id, true);
        ASSERT_TRUE(visible.ok());
        // For {true, false} the condition is true and a record is expected; the other three
        // combinations must give an empty optional. The flags are printed on failure to show which
        // combination broke.
        EXPECT_EQ(visible->has_value(), r.enabled && !r.privacy) << r.enabled << r.privacy;
    }
    auto none = manager->fetchMediaItem(UUID(), false);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
}

// Stores an item linked to a movie, the movie's collection, its local facts and a show, then
// checks that one fetch by id brings back values from each of these rows.
TEST_F(Lookups, MediaItemCarriesItsMovieCollectionFactsAndShow) {
    MediaItem item;
    item.path = "/Movies/a.mkv";
    item.type = MediaType::Movie;
    item.cloudDriveFileID = "drive-7";
    MediaItemMovieInfo movie;
    movie.name = "A";
    // The movie gets a poster but no backdrop, and the show below gets a backdrop but no poster.
    // Neither has both pictures, so the final artwork check passes only if the two are considered
    // together.
    movie.posterImage = URL::string("https://image.example/a.jpg");
    MediaItemMovieCollectionInfo collection;
    collection.name = "A Collection";
    MediaItemLocalInfo facts;
    facts.duration = 5400;
    facts.width = 1920;
    facts.height = 1080;
    MediaItemTVInfo show;
    show.name = "Show";
    show.backdropImage = URL::string("https://image.example/show-b.jpg");
    // The related rows are inserted into the same context as the item and linked before a single
    // save, so the whole graph is written at once.
    ctx->performAndWait([&] {
        auto row = ctx->insertNew<MediaItemEntity>();
        row->fill(item);
        auto movieRow = ctx->insertNew<MovieInfoEntity>();
        movieRow->fill(movie);
        auto collectionRow = ctx->insertNew<MovieCollectionInfoEntity>();
        collectionRow->fill(collection);
        // The collection hangs on the movie row, not on the item, so reading it back takes two
        // steps: item to movie, then movie to collection.
        movieRow->setCollection(collectionRow);
        row->setMovieInfo(movieRow);
        auto factsRow = ctx->insertNew<MediaInfoEntity>();
        factsRow->fill(facts);
        row->setLocalInfo(factsRow);
        auto showRow = ctx->insertNew<TVInfoEntity>();
        showRow->fill(show);
        row->setTvInfo(showRow);
    });
    save();

    auto found = manager->fetchMediaItem(item.id, false);
    ASSERT_TRUE(found.ok() && *found);
    const MediaItem& read = **found;
    EXPECT_EQ(read.cloudDriveFileID, "drive-7");
    ASSERT_TRUE(read.movieInfo);
    EXPECT_EQ(read.movieInfo->name, "A");
    ASSERT_TRUE(read.movieInfo->collectionInfo);
    EXPECT_EQ(read.movieInfo->collectionInfo->name, "A Collection");
    ASSERT_TRUE(read.localInfo);
    EXPECT_EQ(read.localInfo->duration, 5400);
    // The show is checked through the id and name that the item record carries for it.
    EXPECT_EQ(read.tvInfoId, show.id);
    EXPECT_EQ(read.tvInfoName, "Show");
    // Movie poster and show backdrop: nothing is missing.
    EXPECT_FALSE(read.isMissingArtwork());
}

// Each case is answered twice: by isMissingArtwork() on the fully built record and by
// mediaItemMissesArtwork(), which is given only the id. The first answer is checked against the
// table, the second must agree.
TEST_F(Lookups, MissingArtworkIsToldAsTheWholeRecordTellsIt) {
    // The six picture flags say which images the related rows receive; missing is the expected
    // answer.
    struct Case {
        const char* name;
        MediaType type;
        bool moviePoster, movieBackdrop, showPoster, showBackdrop, sidePoster, sideBackdrop;
        bool missing;
    };
    // A poster and a backdrop are both needed, from whichever row has them. In the last case the
    // side poster fills one place, but neither the movie nor the side images give a backdrop, so
    // the answer is true.
    const Case cases[] = {
        {"nothing matched", MediaType::Video, false, false, false, false, false, false, true},
        {"movie with both", MediaType::Movie, true, true, false, false, false, false, false},
        {"movie without a backdrop", MediaType::Movie, true, false, false, false, false, false, true},
        {"episode of a show with both", MediaType::TV, false, false, true, true, false, false, false},
        {"episode of a show without a poster", MediaType::TV, false, false, false, true, false, false, true},
        {"movie pictured by its side images", MediaType::Movie, false, false, false, false, true, true, false},
        {"movie with a side poster only", MediaType::Movie, false, false, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        MediaItem item;
        item.path = std::string("/Movies/") + c.name + ".mkv";
        item.type = c.type;
        ctx->performAndWait([&] {
            auto row = ctx->insertNew<MediaItemEntity>();
            row->fill(item);
            // A Video item enters neither this branch nor the TV one, so it is stored without a
            // movie or show.
            if (c.type == MediaType::Movie) {
                MediaItemMovieInfo movie;
                movie.name = c.name;
                if (c.moviePoster) movie.posterImage = URL::string("https://image.example/p.jpg");
                if (c.movieBackdrop) movie.backdropImage = URL::string("https://image.example/b.jpg");
                auto movieRow = ctx->insertNew<MovieInfoEntity>();
                movieRow->fill(movie);
                // Credits and genres play no part in the pictures.
                MediaItemGenresInfo genre;
                genre.name = "Drama";
                auto genreRow = ctx->insertNew<GenresInfoEntity>();
                genreRow->fill(genre);
                movieRow->addGenresObject(genreRow);
                row->setMovieInfo(movieRow);
            }
            if (c.type == MediaType::TV) {
                MediaItemTVInfo show;
                show.name = c.name;
                if (c.showPoster) show.posterImage = URL::string("https://image.example/sp.jpg");
                if (c.showBackdrop) show.backdropImage = URL::string("https://image.example/sb.jpg");
                auto showRow = ctx->insertNew<TVInfoEntity>();
                showRow->fill(show);
                row->setTvInfo(showRow);
            }
            // Pairs each side image flag with its role, so one loop body can add a poster row, a
            // backdrop row, both or neither.
            for (auto [wanted, role] : {std::pair{c.sidePoster, LocalInfoImageType::poster},
                                        std::pair{c.sideBackdrop, LocalInfoImageType::backdrop}}) {
                if (!wanted) continue;
                LocalScrapperFileInfo side;
                side.fileType = LocalInfoFileType::image;
                side.imageType = role;
                // The path holds the item's id and the role, so the side files of different items
                // and roles do not collide.
                side.localPath = "/LocalScrapper/" + item.id.uuidString() + "/" + rawValue(role) + ".jpg";
                auto sideRow = ctx->insertNew<LocalScrapperFileInfoEntity>();
                sideRow->fill(side);
                row->addLocalImagesListObject(sideRow);
            }
        });
        save();
        auto whole = manager->fetchMediaItem(item.id, false);
        ASSERT_TRUE(whole.ok() && *whole) << c.name;
        // Checks the table against the whole record first; a failure here means the expectation or
        // the record is wrong, not the shorter query.
        ASSERT_EQ((*whole)->isMissingArtwork(), c.missing) << c.name;
        auto told = manager->mediaItemMissesArtwork(item.id);
        ASSERT_TRUE(told.ok()) << c.name;
        // There are three layers: the result, the optional and the bool. This line checks only
        // that the item was found; the answer itself is read with a second dereference below.
        ASSERT_TRUE(*told) << c.name;
        EXPECT_EQ(**told, c.missing) << c.name;
    }
    auto none = manager->mediaItemMissesArtwork(UUID());
    ASSERT_TRUE(none.ok());
    // An unknown id gives an empty optional, which keeps "no such item" apart from "nothing is
    // missing".
    EXPECT_FALSE(*none);
}

// Builds the display tile in two ways from one stored row and requires equal output for the show,
// season and episode types. The show has one season with three episodes, and the file is episode 2
// of season 1.
TEST_F(Lookups, AShowsTileIsTheSameWithoutReadingItsSeasons) {
    MediaItemTVInfo show;
    show.name = "Show";
    show.posterImage = URL::string("https://image.example/sp.jpg");
    MediaItemTVSeasonInfo s1;
    s1.seasonNumber = 1;
    s1.posterImage = URL::string("https://image.example/s1.jpg");
    MediaItemGenresInfo drama;
    drama.name = "Drama";
    MediaItem file;
    file.path = "/TV/Show.S01E02.mkv";
    file.type = MediaType::TV;
    file.seasonNumber = 1;
    file.episodeNumber = 2;
    ctx->performAndWait([&] {
        auto showRow = ctx->insertNew<TVInfoEntity>();
        showRow->fill(show);
        auto seasonRow = ctx->insertNew<TVSeasonInfoEntity>();
        seasonRow->fill(s1);
        // Three episodes, though there is only one file, so the season tile's count of 3 must come
        // from the episode rows.
        for (int number : {1, 2, 3}) {
            MediaItemTVEpisodeInfo episode;
            episode.episodeNumber = number;
            auto episodeRow = ctx->insertNew<TVEpisodeInfoEntity>();
            episodeRow->fill(episode);
            seasonRow->addEpisodesObject(episodeRow);
        }
        showRow->setSeasons({seasonRow});
        auto genreRow = ctx->insertNew<GenresInfoEntity>();
        genreRow->fill(drama);
        showRow->addGenresObject(genreRow);
        auto fileRow = ctx->insertNew<MediaItemEntity>();
        fileRow->fill(file);
        fileRow->setTvInfo(showRow);
    });
    save();
    // The rows belong to the context, so fetching them and following their relations both happen
    // inside its block.
    ctx->performAndWait([&] {
        auto row = manager->fetchMediaItemEntity(file.id, false);
        ASSERT_TRUE(row.ok() && *row);
        for (MediaType type : {MediaType::TV, MediaType::TVSeason, MediaType::TVEpisode}) {
            auto shown = displayMediaItem(**row, true, type);
            // The reference result: the row is first turned into a record by EntityRows::tile, and
            // the tile is built from that.
            auto whole = DisplayMediaItem::fromEntity(EntityRows::tile(**row), true, type);
            ASSERT_TRUE(shown && whole);
            // Comparing the JSON forms covers each serialized field at once; the type is printed
            // to show which tile differs.
            EXPECT_EQ(nlohmann::json(*shown), nlohmann::json(*whole)) << rawValue(type);
        }
        auto showTile = displayMediaItem(**row, true, MediaType::TV);
        // Fixed values are checked as well, because two tiles that were wrong in the same way
        // would still be equal.
        EXPECT_EQ(showTile->seasonsCount, 1);
        EXPECT_EQ(showTile->genresString, "Drama");
        // The season's tile still counts its episodes.
        EXPECT_EQ(displayMediaItem(**row, true, MediaType::TVSeason)->episodeCount, 3);
    });
}

// Reads a show back as a tree. Season 1 has two episodes and season 2 has none, which shows that
// an empty season is kept and that its episode list is present but empty.
TEST_F(Lookups, ShowWithSeasonsEpisodesGenresAndItsFilesSeasons) {
    MediaItemTVInfo show;
    show.name = "Show";
    MediaItemTVSeasonInfo s1, s2;
    s1.seasonNumber = 1;
    s2.seasonNumber = 2;
    MediaItemTVEpisodeInfo e1, e2;
    e1.episodeNumber = 1;
    e2.episodeNumber = 2;
    MediaItemGenresInfo drama;
    drama.name = "Drama";
    ctx->performAndWait([&] {
        auto showRow = ctx->insertNew<TVInfoEntity>();
        showRow->fill(show);
        auto s1Row = ctx->insertNew<TVSeasonInfoEntity>();
        s1Row->fill(s1);
        auto s2Row = ctx->insertNew<TVSeasonInfoEntity>();
        s2Row->fill(s2);
        // Both episodes go to the first season only; the second stays without any on purpose.
        for (auto* e : {&e1, &e2}) {
            auto eRow = ctx->insertNew<TVEpisodeInfoEntity>();
            eRow->fill(*e);
            s1Row->addEpisodesObject(eRow);
        }
        showRow->setSeasons({s1Row, s2Row});
        auto genreRow = ctx->insertNew<GenresInfoEntity>();
        genreRow->fill(drama);
        showRow->addGenresObject(genreRow);
        // Files of seasons 1, 1 and 2: two seasons in the library.
        for (int season : {1, 1, 2}) {
            MediaItem file;
            // The file's id is part of the path, so the two files of season 1 still have different
            // paths.
            file.path = "/TV/" + std::to_string(season) + "-" + file.id.uuidString() + ".mkv";
            file.seasonNumber = season;
            auto fileRow = ctx->insertNew<MediaItemEntity>();
            fileRow->fill(file);
            fileRow->setTvInfo(showRow);
        }
    });
    save();

    auto found = manager->fetchTVInfo(show.id);
    ASSERT_TRUE(found.ok() && *found);
    const MediaItemTVInfo& read = **found;
    EXPECT_EQ(read.name, "Show");
    // Three files carry the season numbers 1, 1 and 2, so the repeated 1 must count once; a plain
    // count of files would give 3.
    EXPECT_EQ(read.seasonsCount, 2);
    ASSERT_TRUE(read.seasonInfoList);
    ASSERT_EQ(read.seasonInfoList->size(), 2u);
    // The seasons are read by position, so this also checks that season 1 comes first in the list.
    // The episode checks below depend on that order.
    EXPECT_EQ((*read.seasonInfoList)[0].seasonNumber, 1);
    ASSERT_TRUE((*read.seasonInfoList)[0].episodeInfoList);
    EXPECT_EQ((*read.seasonInfoList)[0].episodeInfoList->size(), 2u);
    ASSERT_TRUE((*read.seasonInfoList)[1].episodeInfoList);
    EXPECT_TRUE((*read.seasonInfoList)[1].episodeInfoList->empty());
    ASSERT_TRUE(read.genresInfoList);
    ASSERT_EQ(read.genresInfoList->size(), 1u);
    EXPECT_EQ((*read.genresInfoList)[0].name, "Drama");

    // Having no id at all is treated like an unknown id: success with nothing found.
    auto noId = manager->fetchTVInfo(std::nullopt);
    ASSERT_TRUE(noId.ok());
    EXPECT_FALSE(*noId);
    auto unknown = manager->fetchTVInfo(UUID());
    ASSERT_TRUE(unknown.ok());
    EXPECT_FALSE(*unknown);
}

// Does not use the fixture, since the file has to be altered before a manager opens it. Building
// the manager still succeeds; the failure shows up in each lookup as a result that is not ok, so a
// caller can tell it from an absent row.
TEST(LookupFailures, AStoreThatCannotOpenReportsEveryLookupAsAnError) {
    auto path = freshStorePath("unopenable");
    // A store of a newer model: it cannot be used, and as it is not damaged it is not replaced.
    ASSERT_TRUE(execOnStore(path, "PRAGMA user_version = 999999"));
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", path));
    EXPECT_FALSE(manager.fetchFileSource(UUID()).ok());
    EXPECT_FALSE(manager.fetchMediaItem(UUID(), false).ok());
    EXPECT_FALSE(manager.fetchTVInfo(UUID()).ok());
    EXPECT_TRUE(manager.fetchTVInfo(std::nullopt).ok()); // no id: the store is not asked
}

} // namespace
