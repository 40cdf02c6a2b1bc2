// The "Corvane" model on a real database file: every entity, its links, and reopening.

#include "Corvane_iOS/Database/CorvaneModel.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Platform/CoreData/SQLiteDatabase.h"

#include <gtest/gtest.h>

namespace {

// Fetches the rows of T's entity and hands back the single one, which lets the tests prove both
// that a row survived and that it was not duplicated. With no row, two rows or a failed fetch it
// records a failure and returns nullptr. It uses EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value; a caller that goes on to read fields puts its own
// ASSERT_TRUE on the pointer. The tests pair it with a write, close and reopen cycle, so the row
// it finds comes from the file.
template <class T>
std::shared_ptr<T> only(NSManagedObjectContext& ctx) {
    auto rows = ctx.fetchAs<T>(T::fetchRequest());
    EXPECT_TRUE(rows.ok());
    // A failed fetch is reported as size 0, so the result is not dereferenced and the message
    // still names the entity.
    EXPECT_EQ(rows.ok() ? rows->size() : 0u, 1u) << T::entityName;
    return rows.ok() && rows->size() == 1 ? rows->front() : nullptr;
}

// Counts the rows of an entity that match p. On a failed count it returns -1, which no real count
// can equal, so the caller's comparison fails as well as the EXPECT in here.
int64_t countWhere(NSManagedObjectContext& ctx, const char* entity, NSPredicate p) {
    NSFetchRequest r(entity);
    r.predicate = std::move(p);
    auto n = ctx.count(r);
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : -1;
}

// Builds one connected graph with a row of each entity, saves it, lets the whole stack go out of
// scope, and reads the graph back through a second stack on the same path. Links are set from one
// side when writing and followed from the other side when reading, so the inverses are tested
// along with the stored values.
TEST(LibraryModel, AllEntitiesWithTheirLinksSurviveCloseAndReopen) {
    auto model = CorvaneModel::make();
    // finalize gives back something that tests true when the model is inconsistent, hence
    // ASSERT_FALSE for success.
    ASSERT_FALSE(model->finalize());
    // The block below inserts one row for each of these 23 entities. An entity added to the model
    // has to change this number and should get a row and a check here too.
    ASSERT_EQ(model->entities().size(), 23u);

    auto path = freshStorePath("library");
    // Declared outside the block so that the value written by the first stack can be compared
    // after the second one has read it.
    UUID itemID;
    {
        CoreDataStack stack("Corvane", path);
        auto ctx = stack.backgroundContext();
        ctx->performAndWait([&] {
            auto item = ctx->insertNew<MediaItemEntity>();
            item->setId(itemID);
            item->setPath("/Movies/A.mkv");
            item->setIsEnable(true);
            auto info = ctx->insertNew<MediaInfoEntity>();
            info->setWidth(1920);
            item->setLocalInfo(info);
            auto movie = ctx->insertNew<MovieInfoEntity>();
            movie->setTmdbID(603);
            item->setMovieInfo(movie);
            auto collection = ctx->insertNew<MovieCollectionInfoEntity>();
            movie->setCollection(collection);
            auto genre = ctx->insertNew<GenresInfoEntity>();
            genre->setName("Action");
            movie->addGenresObject(genre);
            auto person = ctx->insertNew<PersonInfoEntity>();
            auto credit = ctx->insertNew<CreditInfoEntity>();
            credit->setTmdbCreditID("c1");
            credit->setPerson(person);
            // The same credit row is linked to the movie here and to the season a few lines down.
            // After reopening it must still be one row with both links, which the checks on
            // person() and tvSeason() rely on.
            movie->addCreditsObject(credit);
            auto tv = ctx->insertNew<TVInfoEntity>();
            auto season = ctx->insertNew<TVSeasonInfoEntity>();
            auto episode = ctx->insertNew<TVEpisodeInfoEntity>();
            tv->addSeasonsObject(season);
            season->addEpisodes({episode});
            season->addCreditsObject(credit);
            tv->addGenresObject(genre);
            // This one side file is reached by three routes: as the local show's file, as the
            // local episode's file and as an entry in the item's image list. The checks after
            // reopening compare all three with each other.
            auto side = ctx->insertNew<LocalScrapperFileInfoEntity>();
            auto localTV = ctx->insertNew<LocalTVInfoEntity>();
            auto localSeason = ctx->insertNew<LocalTVSeasonInfoEntity>();
            auto localEpisode = ctx->insertNew<LocalTVEpisodeInfoEntity>();
            auto localMovie = ctx->insertNew<LocalMovieInfoEntity>();
            side->setLocalTVInfo(localTV);
            localSeason->setTv(localTV);
            localEpisode->setLocalScrapperFileInfo(side);
            item->setLocalTVInfo(localTV);
            item->setLocalTVSeasonInfo(localSeason);
            item->setLocalTVEpisodeInfo(localEpisode);
            item->setLocalMovieInfo(localMovie);
            item->addLocalImagesListObject(side);
            ctx->insertNew<FileSourceProviderEntity>()->setName("nas");
            ctx->insertNew<FileSourceEntity>()->setName("films");
            ctx->insertNew<PrivacyFolderEntity>()->setPath("/private");
            ctx->insertNew<MediaServerEntity>()->setName("emby");
            // A favourite refers to its item by UUID value and not by a link, so it is checked
            // against itemID and not against the item object.
            ctx->insertNew<FavoriteMediaItemEntity>()->setMediaItemId(itemID);
            auto playlist = ctx->insertNew<PlaylistEntity>();
            auto entry = ctx->insertNew<PlaylistMediaItemEntity>();
            playlist->addMediaItemsObject(entry);
            ctx->insertNew<HomeResourceEntity>()->setDisplayType(9);
        });
        // Stops the test when writing fails, so that a lost row after reopening points to the file
        // or the loading and not to an unnoticed save error.
        ASSERT_TRUE(stack.saveContext());
    }
    CoreDataStack reopened("Corvane", path);
    auto ctx = reopened.backgroundContext();
    ctx->performAndWait([&] {
        auto item = only<MediaItemEntity>(*ctx);
        // An ASSERT inside the lambda leaves just the lambda. Here that is enough, since nothing
        // follows the block.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->id(), itemID);
        EXPECT_EQ(item->localInfo()->width(), 1920);
        // Both sides are shared pointers, so this compares addresses. It holds when the context
        // keeps one object per row: walking from the item to its info and back must arrive at the
        // very object that was fetched.
        EXPECT_EQ(item->localInfo()->mediaItem(), item);
        auto movie = item->movieInfo();
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->tmdbID(), 603);
        EXPECT_EQ(movie->collection()->movies().size(), 1u);
        EXPECT_EQ(movie->genres().front()->name(), "Action");
        auto credit = movie->credits().front();
        EXPECT_EQ(credit->person()->credits().front(), credit);
        EXPECT_EQ(credit->tvSeason().size(), 1u);
        auto tv = only<TVInfoEntity>(*ctx);
        EXPECT_EQ(tv->seasons().front()->episodes().front()->season(), tv->seasons().front());
        EXPECT_EQ(item->localTVInfo()->localScrapperFileInfo(), item->localImagesList().front());
        EXPECT_EQ(item->localTVSeasonInfo()->tv(), item->localTVInfo());
        EXPECT_EQ(item->localTVEpisodeInfo()->localScrapperFileInfo(), item->localImagesList().front());
        EXPECT_TRUE(item->localMovieInfo());
        EXPECT_EQ(item->localImagesList().front()->mediaItemList().front(), item);
        EXPECT_EQ(only<PlaylistEntity>(*ctx)->mediaItems().size(), 1u);
        EXPECT_EQ(only<FavoriteMediaItemEntity>(*ctx)->mediaItemId(), itemID);
        EXPECT_EQ(only<HomeResourceEntity>(*ctx)->displayType(), 9);
        // These rows are checked by count, with the entity's name in the message. For the first
        // four it is their one check, as no link leads to them; the two local entities were also
        // reached through the item above.
        for (const char* name : {"FileSourceProviderEntity", "FileSourceEntity", "PrivacyFolderEntity",
                                 "MediaServerEntity", "LocalMovieInfoEntity", "LocalTVEpisodeInfoEntity"})
            EXPECT_EQ(*ctx->count(NSFetchRequest(name)), 1) << name;
    });
}

// A library file of the previous version (the same tables, without the indexes of a show's
// look-ups) opens at the current version with its rows as they were, and the look-ups then
// search those indexes rather than every item.
TEST(LibraryModel, AFileOfThePreviousVersionGetsTheShowLookupIndexes) {
    const std::vector<std::string> added = {"idx_MediaItemEntity_tmdbSearchTitle",
                                            "idx_MediaItemEntity_relatedTmdbTVID"};
    auto path = freshStorePath("library-v1");
    UUID itemID;
    {
        // No old file is kept for this test. A current one is written first and then turned back
        // to the earlier layout by hand, so the row contents are known exactly.
        CoreDataStack stack("Corvane", path);
        auto ctx = stack.backgroundContext();
        ctx->performAndWait([&] {
            auto item = ctx->insertNew<MediaItemEntity>();
            item->setId(itemID);
            item->setPath("/Shows/Dark.S01E01.mkv");
            item->setTmdbSearchTitle("Dark");
            item->setRelatedTmdbTVID(70523);
            item->setSeasonNumber(1);
            item->setTvInfo(ctx->insertNew<TVInfoEntity>());
        });
        ASSERT_TRUE(stack.saveContext());
    }
    {
        // The raw connection is opened after the stack has gone out of scope, so the layout is not
        // changed under a live stack.
        auto db = SQLiteDatabase::open(path);
        ASSERT_TRUE(db.ok());
        // DROP INDEX without IF EXISTS is an error when the index is absent, so this also proves
        // that a newly created file has both. An index name cannot be a bound parameter in SQLite,
        // which is why it is quoted into the text.
        for (const auto& index : added)
            ASSERT_FALSE((*db)->exec("DROP INDEX " + quoted(index)));
        // user_version is the integer SQLite keeps in the file header. Without this line the file
        // would still carry the current number although its indexes are gone, and would not look
        // like an earlier file.
        ASSERT_FALSE((*db)->exec("PRAGMA user_version = 1"));
    }

    CoreDataStack reopened("Corvane", path);
    auto ctx = reopened.backgroundContext();
    ctx->performAndWait([&] {
        auto item = only<MediaItemEntity>(*ctx);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->id(), itemID);
        EXPECT_EQ(item->tmdbSearchTitle(), std::optional<std::string>("Dark"));
        EXPECT_TRUE(item->tvInfo());
    });
    // A separate connection looks at the file itself, so the version and indexes found are those
    // the upgrade wrote and not something the reopened stack holds in memory.
    auto db = SQLiteDatabase::open(path);
    ASSERT_TRUE(db.ok());
    auto version = (*db)->scalar("PRAGMA user_version");
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(sqlInteger(*version), CorvaneModel::version);
    for (const auto& index : added) {
        auto found =
            (*db)->scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?", {index});
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(sqlInteger(*found), 1) << index;
    }
    // Pairs a condition with the index that should serve it. The conditions need not match the row
    // written above, because just the plan is read.
    struct Lookup {
        const char* where;
        const char* index;
    } lookups[] = {
        {"tmdbSearchTitle = 'Dark' AND tmdbSearchYear = -1 AND seasonNumber = 1",
         "idx_MediaItemEntity_tmdbSearchTitle"},
        {"relatedTmdbTVID = 70523 AND seasonNumber = 1", "idx_MediaItemEntity_relatedTmdbTVID"},
    };
    for (const auto& lookup : lookups) {
        // EXPLAIN QUERY PLAN does not run the query but returns one row per step, with the
        // description in the last column. A step served by an index reads like "SEARCH
        // MediaItemEntity USING INDEX idx_..."; a full pass reads "SCAN MediaItemEntity" and names
        // no such index, so looking for the name tells the two apart.
        auto plan = (*db)->query(std::string("EXPLAIN QUERY PLAN SELECT pk FROM MediaItemEntity WHERE ") +
                                 lookup.where + " AND tvInfo IS NOT NULL LIMIT 1");
        ASSERT_TRUE(plan.ok());
        std::string steps;
        for (const auto& row : *plan)
            steps += sqlText(row.back()).value_or("") + "; ";
        EXPECT_NE(steps.find(lookup.index), std::string::npos) << lookup.where << ": " << steps;
    }
}

// A library file of the version before the side files' sizes and dates: its side files open with
// everything they had, their size and date unknown (-1, none), which no listed file matches, so
// each is read once more. A file of the current version keeps what it recorded.
TEST(LibraryModel, SideFilesOfThePreviousVersionOpenWithAnUnknownSizeAndDate) {
    // size and modified are what must be read after reopening, not what is written: both cases
    // write 5120 and the same date. The half second in the date checks that fractions are kept,
    // and .5 has an exact binary form, so comparing for equality is sound.
    struct Case {
        const char* name;
        bool previousVersion;
        int64_t size;
        std::optional<Date> modified;
    } cases[] = {{"previous version", true, -1, std::nullopt},
                 {"current version", false, 5120, Date(1700000000.5)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name, so the altered file of the first case cannot be taken
        // for the second one's.
        auto path = freshStorePath(std::string("library-sidefiles-") + (c.previousVersion ? "v2" : "v3"));
        UUID sideFileID;
        {
            CoreDataStack stack("Corvane", path);
            auto ctx = stack.backgroundContext();
            ctx->performAndWait([&] {
                auto row = ctx->insertNew<LocalScrapperFileInfoEntity>();
                row->setId(sideFileID);
                row->setPath("/Films/Heat.1995.nfo");
                row->setLocalPath("LocalScrapper/Heat.1995.nfo");
                row->setFileType("nfo");
                row->setHasMatched(true);
                row->setFileSize(5120);
                row->setFileModifiedDate(Date(1700000000.5));
            });
            ASSERT_TRUE(stack.saveContext());
        }
        // Dropping the columns destroys the values written above, so the -1 and the missing date
        // can come just from the upgrade. The current-version case skips this and has to show 5120
        // unchanged.
        if (c.previousVersion) {
            auto db = SQLiteDatabase::open(path);
            ASSERT_TRUE(db.ok());
            for (const char* column : {"fileSize", "fileModifiedDate"})
                ASSERT_FALSE((*db)->exec(std::string("ALTER TABLE LocalScrapperFileInfoEntity DROP COLUMN ") + column));
            ASSERT_FALSE((*db)->exec("PRAGMA user_version = 2"));
        }

        CoreDataStack reopened("Corvane", path);
        auto ctx = reopened.backgroundContext();
        ctx->performAndWait([&] {
            auto row = only<LocalScrapperFileInfoEntity>(*ctx);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->id(), sideFileID);
            EXPECT_EQ(row->path(), std::optional<std::string>("/Films/Heat.1995.nfo"));
            EXPECT_EQ(row->localPath(), std::optional<std::string>("LocalScrapper/Heat.1995.nfo"));
            EXPECT_TRUE(row->hasMatched());
            EXPECT_EQ(row->fileSize(), c.size);
            EXPECT_EQ(row->fileModifiedDate(), c.modified);
        });
        auto db = SQLiteDatabase::open(path);
        ASSERT_TRUE(db.ok());
        auto version = (*db)->scalar("PRAGMA user_version");
        ASSERT_TRUE(version.ok());
        // Checked for both cases: the file marked 2 has been raised, and the file that was already
        // current keeps its number.
        EXPECT_EQ(sqlInteger(*version), CorvaneModel::version);
    }
}

// Nothing is saved until the last line of the block, so these counts and fetches have to take
// unsaved inserts and link changes into account.
TEST(LibraryModel, InversesAndCountsFollowTheWritersSide) {
    CoreDataStack stack("Corvane", freshStorePath("inverses"));
    auto ctx = stack.backgroundContext();
    ctx->performAndWait([&] {
        auto first = ctx->insertNew<MovieInfoEntity>();
        first->setTmdbID(1);
        auto second = ctx->insertNew<MovieInfoEntity>();
        second->setTmdbID(2);
        auto item = ctx->insertNew<MediaItemEntity>();
        item->setIsEnable(true);
        item->setMovieInfo(first);
        // The item points at the first movie, so the one movie without items is the second.
        EXPECT_EQ(countWhere(*ctx, "MovieInfoEntity", NSPredicate::count("mediaItems", NSComparison::equal, 0)), 1);
        item->setMovieInfo(second);
        EXPECT_TRUE(first->mediaItems().empty());
        // After the move the count would again be 1, which could not tell the two movies apart.
        // The rows are fetched so that tmdbID 1 shows it is the first movie that lost its item.
        NSFetchRequest orphans("MovieInfoEntity");
        orphans.predicate = NSPredicate::count("mediaItems", NSComparison::equal, 0);
        auto rows = ctx->fetchAs<MovieInfoEntity>(orphans);
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ(rows->front()->tmdbID(), 1);

        // One credit row shared by two seasons lists both, in the order they were added.
        auto credit = ctx->insertNew<CreditInfoEntity>();
        auto s1 = ctx->insertNew<TVSeasonInfoEntity>();
        s1->setSeasonNumber(1);
        auto s2 = ctx->insertNew<TVSeasonInfoEntity>();
        s2->setSeasonNumber(2);
        // Season 2 is linked before season 1, against both their numbers and their order of
        // insertion, so the result 2, 1 can come just from the order of adding.
        s2->addCreditsObject(credit);
        s1->addCreditsObject(credit);
        auto seasons = credit->tvSeason();
        ASSERT_EQ(seasons.size(), 2u);
        EXPECT_EQ(seasons[0]->seasonNumber(), 2);
        EXPECT_EQ(seasons[1]->seasonNumber(), 1);

        // A genre of one show is still in use.
        auto genre = ctx->insertNew<GenresInfoEntity>();
        ctx->insertNew<TVInfoEntity>()->addGenresObject(genre);
        // The genre has one show and no movie. Testing movies alone would report it as unused;
        // both counts must be 0, so nothing matches.
        EXPECT_EQ(countWhere(*ctx, "GenresInfoEntity",
                             NSPredicate::andPredicate({NSPredicate::count("tvs", NSComparison::equal, 0),
                                                        NSPredicate::count("movies", NSComparison::equal, 0)})),
                  0);

        // A playlist entry taken out of its last playlist stays, and is found by the clean-up.
        auto playlist = ctx->insertNew<PlaylistEntity>();
        auto entry = ctx->insertNew<PlaylistMediaItemEntity>();
        // The link is made from the entry and removed from the playlist, so the entry's playlists
        // must follow a change made at the other end.
        entry->addPlaylistsObject(playlist);
        playlist->removeMediaItemsObject(entry);
        EXPECT_EQ(countWhere(*ctx, "PlaylistMediaItemEntity", NSPredicate::count("playlists", NSComparison::equal, 0)),
                  1);

        // isPrivacy never set: the item is visible.
        EXPECT_FALSE(item->isPrivacy());
        // The getter and the query are checked apart. In SQL a NULL does not equal false, so an
        // unset flag that merely reads as false in the object could still be missed by the
        // predicate.
        EXPECT_EQ(countWhere(*ctx, "MediaItemEntity",
                             NSPredicate::andPredicate({NSPredicate::equal("isEnable", true),
                                                        NSPredicate::equal("isPrivacy", false)})),
                  1);
        EXPECT_TRUE(stack.saveContext());
    });
}

}  // namespace
