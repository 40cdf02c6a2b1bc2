// Playlists on the seeded library: created once per exact name, renamed, filled from tiles (a
// show, a season, a collection stand for their visible files), reordered only by appending,
// shared entries as one row, emptied and deleted with their unheld entries cleaned, and entries
// of items that left the library removed. Nothing is pushed or announced after a refused write.
#include "Corvane_iOS/Database/ListedMediaItemFill.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <set>
#include <tuple>

namespace {

// Runs the playlist calls of the manager against a freshly seeded store and checks four things
// after each step: the returned value, the stored playlist read back, the log of cloud pushes, and
// the notifications counted. The log position is taken once the seed is in place, so pushes()
// starts with the test's own calls. Clean-up of entries is queued on the context, which is why
// tests that count rows wait with drainContext() before they look.
class Playlists : public LibrarySeed {
protected:
    void SetUp() override {
        LibrarySeed::SetUp();
        // Taken after the seed, so pushes made while seeding never show up in pushes().
        logStart = pushesSoFar();
        for (const char* name : {"kPlaylistItemChanged", "kMediaItemUpdated"})
            posted[name] = 0;
        // Both keys must exist before an observer is added: the callback uses at(), which throws
        // for an absent key, and so it only bumps a counter and never inserts into the map.
        for (const char* name : {"kPlaylistItemChanged", "kMediaItemUpdated"})
            observers.push_back(NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, nullptr, [this, name](const Notification&) { ++posted.at(name); }));
    }
    void TearDown() override {
        // The callbacks capture this, so they are removed before the fixture goes away.
        for (const auto& o : observers)
            NotificationCenter::defaultCenter()->removeObserver(o);
        LibrarySeed::TearDown();
    }
    // A failed add is recorded but does not stop the test; the caller then goes on with a default
    // Playlist, so later expectations may fail as a consequence.
    Playlist make(const std::string& name) {
        auto p = manager->addPlaylist(name);
        EXPECT_TRUE(p.ok() && p->has_value()) << name;
        return p.ok() && *p ? **p : Playlist{};
    }
    // Needs a playlist that is still stored, since the result is unwrapped without a check.
    Playlist reread(const Playlist& p) { return manager->fetchPlaylist(p.id)->value(); }
    std::vector<UUID> itemsOf(const Playlist& p) {
        std::vector<UUID> out;
        // An absent entry list reads as an empty one. value_or returns a vector of its own, so the
        // loop does not refer into the temporary playlist that reread() gave.
        for (const auto& e : reread(p).mediaItems.value_or(std::vector<PlaylistMediaItem>{}))
            out.push_back(e.mediaItemId);
        return out;
    }
    DisplayMediaItem fileTile(const std::string& name, MediaType type = MediaType::TVEpisode) {
        DisplayMediaItem t;
        t.type = type;
        t.mediaItemID = ids[name];
        return t;
    }
    // A negative season means the whole show. Season 0 is a season like the others: showTile(0) is
    // a TVSeason tile, showTile() a TV tile with season -1.
    DisplayMediaItem showTile(int64_t season = -1) {
        DisplayMediaItem t;
        t.type = season < 0 ? MediaType::TV : MediaType::TVSeason;
        t.mediaItemID = ids["Show.S01E01.mkv"];
        t.tvID = showID;
        t.seasonNumber = season;
        return t;
    }
    // Counts the entry rows of the whole store, whichever playlist holds them, so a row shared by
    // two playlists counts once.
    int64_t entryRows() {
        return *manager->countRecords(NSFetchRequest("PlaylistMediaItemEntity"), "count ");
    }
    std::vector<std::string> pushes() { return syncCallsSince(logStart); }
    // The context runs its work in order and onContext waits, so when this empty block has run,
    // clean-up queued before it has run too.
    void drainContext() {
        onContext([] {});
    }

    size_t logStart = 0;
    std::vector<NotificationToken> observers;
    std::map<std::string, std::atomic<int>> posted;
};

TEST_F(Playlists, ANameIsOnePlaylistAndARenameNeedsItsRow) {
    auto kids = make("Kids");
    auto again = manager->addPlaylist("Kids");
    ASSERT_TRUE(again.ok() && again->has_value());
    EXPECT_EQ((*again)->id, kids.id) << "the stored playlist, nothing written";
    auto lower = make("kids");
    EXPECT_NE(lower.id, kids.id) << "names compare with their case";
    // Three adds but two pushes: asking for "Kids" a second time sends nothing.
    EXPECT_EQ(pushes(), (std::vector<std::string>{"addPlaylistToCloud " + kids.id.uuidString(),
                                                  "addPlaylistToCloud " + lower.id.uuidString()}));

    kids.name = "Family";
    ASSERT_TRUE(manager->updatePlaylist(kids));
    EXPECT_EQ(reread(kids).name, "Family");
    ASSERT_TRUE(manager->deletePlaylist(kids));
    // An update does not bring a deleted playlist back as a new row.
    EXPECT_FALSE(manager->updatePlaylist(kids)) << "its row is gone";
    // The delete is still the last push, so the rename refused after it sent nothing.
    EXPECT_EQ(pushes().back(), "deletePlaylistsToCloud " + kids.id.uuidString());
}

TEST_F(Playlists, ShowSeasonAndCollectionTilesStandForTheirVisibleFilesEachOnce) {
    auto list = make("Mix");
    DisplayMediaItem saga;
    saga.type = MediaType::MovieCollection;
    saga.mediaItemID = ids["Heat2.mkv"];
    saga.movieCollectionID = collectionID;
    // The episode tile repeats a file the season tile already stands for. Three season files, none
    // more for the episode and four from the collection make the seven entries below.
    ASSERT_TRUE(manager->addToPlaylist({showTile(1), fileTile("Show.S01E01.mkv"), saga}, list));
    // Season 1's visible files (not the private S01E03), then the collection's, the later movie
    // last; the episode selected twice is stored once, where it came first.
    auto items = itemsOf(list);
    ASSERT_EQ(items.size(), 7u);
    const std::vector<UUID> season{ids["Show.S01E01.mkv"], ids["Show.S01E02.mkv"],
                                   ids["Show.S01E02.720p.mkv"]};
    EXPECT_TRUE(std::equal(season.begin(), season.end(), items.begin()));
    // Compared as a set because the order among the three files of one film is not part of what is
    // checked here.
    EXPECT_EQ((std::set<UUID>{items[3], items[4], items[5]}),
              (std::set<UUID>{ids["Heat.1080p.mkv"], ids["Heat.720p.mkv"], ids["Heat.local.mkv"]}));
    EXPECT_EQ(items[6], ids["Heat2.mkv"]);

    // Adding the whole show appends only what the playlist lacks, after what it holds.
    ASSERT_TRUE(manager->addToPlaylist({showTile()}, list));
    auto more = itemsOf(list);
    // Seven entries held already plus the two visible files outside season 1. Those come in season
    // order, 0 before 3, and the earlier seven keep their places.
    ASSERT_EQ(more.size(), 9u);
    EXPECT_TRUE(std::equal(items.begin(), items.end(), more.begin()));
    EXPECT_EQ(more[7], ids["Show.S00E01.mkv"]);
    EXPECT_EQ(more[8], ids["Show.S03E01.mkv"]);
    // The entries name files, not the show; the show tile counts as held because its visible files
    // are all there.
    EXPECT_TRUE(manager->isInPlaylist({showTile()}, reread(list)));
}

TEST_F(Playlists, AShowKnownFromSideFilesOnlyStandsForItsVisibleFiles) {
    // A show read from its NFO files alone: its tiles carry no show id, only a file of it.
    UserDefaults::standard()->set(true, "useLocalScrapperNfoFirst");
    onContext([&] {
        auto harbour = ctx->insertNew<LocalTVInfoEntity>();
        harbour->setId(UUID());
        harbour->setName(std::string("Harbour"));
        struct File {
            const char* name;
            int season, number;
            bool hidden;
        };
        // Stored out of order on purpose, S02E01 first, so the sorted result expected below cannot
        // come from insertion order. The hidden S01E03 must not appear in it.
        for (const File f : {File{"Harbour.S02E01.mkv", 2, 1, false}, File{"Harbour.S01E02.mkv", 1, 2, false},
                             File{"Harbour.S01E01.mkv", 1, 1, false}, File{"Harbour.S01E03.mkv", 1, 3, true}}) {
            auto row = item(f.name, "TV", 1, share);
            row->setSeasonNumber(f.season);
            row->setEpisodeNumber(f.number);
            row->setLocalTVInfo(harbour);
            auto episode = ctx->insertNew<LocalTVEpisodeInfoEntity>();
            episode->setId(UUID());
            episode->setSeasonNumber(f.season);
            episode->setEpisodeNumber(f.number);
            row->setLocalTVEpisodeInfo(episode);
            row->setIsPrivacy(f.hidden);
        }
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    // Reads the tile from the library instead of building it by hand, so it carries just the ids
    // the library gives for such a show.
    auto tileOf = [&](const char* name, MediaType kind) {
        auto read = manager->fetchDisplayMediaItem(ids[name], false, kind);
        EXPECT_TRUE(read.ok() && read->has_value()) << name;
        return read.ok() && *read ? **read : DisplayMediaItem{};
    };
    const auto show = tileOf("Harbour.S01E02.mkv", MediaType::TV);
    ASSERT_EQ(show.type, MediaType::TV);
    // With a show id the tile would take the ordinary route by stored show, and the rest would no
    // longer test the side-file one.
    ASSERT_FALSE(show.tvID) << "the fixture is a show without a stored show record";

    auto list = make("Weekend");
    ASSERT_TRUE(manager->addToPlaylist({show}, list));
    // The tile was read from S01E02, yet S01E01 comes first: the file behind the tile does not set
    // the order.
    EXPECT_EQ(itemsOf(list), (std::vector<UUID>{ids["Harbour.S01E01.mkv"], ids["Harbour.S01E02.mkv"],
                                                ids["Harbour.S02E01.mkv"]}))
        << "its visible files by season and episode";
    EXPECT_TRUE(manager->isInPlaylist({show}, reread(list)));
    // rfind with position 0 matches only at the start, so this checks the call name and leaves the
    // ids after it open.
    EXPECT_EQ(pushes().back().rfind("addPlaylistMediaItemsToCloud", 0), 0u) << pushes().back();

    // A season tile of it: that season's files only.
    auto seasons = make("Seasons");
    const auto second = tileOf("Harbour.S02E01.mkv", MediaType::TVSeason);
    ASSERT_EQ(second.type, MediaType::TVSeason);
    ASSERT_TRUE(manager->addToPlaylist({second}, seasons));
    EXPECT_EQ(itemsOf(seasons), (std::vector<UUID>{ids["Harbour.S02E01.mkv"]}));
}

TEST_F(Playlists, TilesThatStandForNoFileAddNothingAndSaySo) {
    auto list = make("Weekend");
    // Both baselines are taken after make(), whose own push and date must not count as a change.
    const auto before = reread(list).updateDate;
    const size_t pushed = pushes().size();
    // All three tiles still name a real file of the library. The empty list below shows that this
    // file is not added in place of the show or collection that could not be resolved.
    DisplayMediaItem gone = showTile();
    gone.tvID = UUID();  // a show the library does not hold
    DisplayMediaItem noShow = showTile();
    noShow.tvID.reset();  // nor a side-file show behind its file
    DisplayMediaItem noCollection;
    noCollection.type = MediaType::MovieCollection;
    noCollection.mediaItemID = ids["Heat2.mkv"];
    // Returns false although nothing failed to save: a call that has nothing to add is reported to
    // the caller as not done.
    EXPECT_FALSE(manager->addToPlaylist({gone, noShow, noCollection}, list));
    EXPECT_TRUE(itemsOf(list).empty());
    EXPECT_EQ(reread(list).updateDate, before) << "nothing was changed";
    EXPECT_EQ(pushes().size(), pushed) << "nothing was pushed";
    EXPECT_FALSE(manager->isInPlaylist({gone}, reread(list)));
}

TEST_F(Playlists, AnEntryHeldByTwoPlaylistsIsOneRowAndLeavesWithTheLastOne) {
    auto first = make("First");
    auto second = make("Second");
    ASSERT_TRUE(manager->addToPlaylist({fileTile("Show.S03E01.mkv")}, first));
    ASSERT_TRUE(manager->addToPlaylist({fileTile("Show.S03E01.mkv"), fileTile("Show.S00E01.mkv")}, second));
    // Three entries were asked for across the two playlists, but S03E01 is one row held by both.
    EXPECT_EQ(entryRows(), 2);
    EXPECT_TRUE(
        manager->isInPlaylist({fileTile("Show.S03E01.mkv"), fileTile("Show.S00E01.mkv")}, std::nullopt))
        << "without a playlist the files may lie in different ones";
    EXPECT_FALSE(manager->isInPlaylist({fileTile("Show.S00E01.mkv")}, reread(first)));
    // An empty selection is in no playlist, rather than trivially in all of them.
    EXPECT_FALSE(manager->isInPlaylist({}, std::nullopt));

    auto after = manager->removeFromPlaylist({fileTile("Show.S03E01.mkv")}, second);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->mediaItems->size(), 1u);
    // The clean-up of unheld entries runs after the call returned, so the count is only meaningful
    // once the context has caught up.
    drainContext();
    EXPECT_EQ(entryRows(), 2) << "still held by the first playlist";

    ASSERT_TRUE(manager->deletePlaylist(first));
    drainContext();
    // S03E01 lost its last holder with the first playlist; S00E01 stays because the second one
    // holds it.
    EXPECT_EQ(entryRows(), 1) << "the entry no playlist holds is gone";
    // One announcement in total for two adds, a removal and a deletion.
    EXPECT_EQ(posted.at("kPlaylistItemChanged").load(), 1);
    bool cloudDelete = false;
    for (const auto& call : pushes())
        cloudDelete |= call.rfind("deletePlaylistMediaItemsToCloud ", 0) == 0;
    EXPECT_TRUE(cloudDelete);
}

TEST_F(Playlists, TwoSeasonsOfOneShowAreTwoEntries) {
    // Entries of one kind sharing the show's TMDB id but naming different files.
    PlaylistMediaItem one, two;
    one.id = UUID();
    one.mediaItemId = ids["Show.S01E01.mkv"];
    one.type = MediaType::TVSeason;
    one.tvTmdbId = 1396;
    // Copies kind and TMDB id, then replaces id and file, so a match on kind and TMDB id alone
    // would wrongly merge the two seasons.
    two = one;
    two.id = UUID();
    two.mediaItemId = ids["Show.S03E01.mkv"];
    onContext([&] {
        auto rows = manager->findOrInsertPlaylistMediaItemEntities({one});
        ASSERT_TRUE(rows.ok());
        // Asked in reverse order to show that results follow the request: the known entry is now
        // at index 1. Nothing was saved in between, so its row is found while still pending in the
        // context.
        auto again = manager->findOrInsertPlaylistMediaItemEntities({two, one});
        ASSERT_TRUE(again.ok());
        ASSERT_EQ(again->size(), 2u);
        EXPECT_NE((*again)[0], (*again)[1]);
        EXPECT_EQ((*again)[1], (*rows)[0]) << "the same entry is found again";
    });
}

TEST_F(Playlists, EntriesFindTheFirstStoredRowOfTheSameIdOrItem) {
    auto entry = [](std::optional<UUID> id, UUID item, MediaType type) {
        PlaylistMediaItem e;
        e.id = id;
        e.mediaItemId = item;
        e.type = type;
        return e;
    };
    // Each default-made UUID is a new one, so these eight differ and a match in the cases can only
    // come from reusing the same variable.
    const UUID a, b, d, e, x, y, z, w;
    onContext([&] {
        // Stored in this order: A (a, x, movie), B (b, y, movie), C (no id, z, movie),
        // D (d, x, show), E (e, w, a type no entry has).
        std::vector<std::shared_ptr<PlaylistMediaItemEntity>> stored;
        for (const auto& [id, item, type] : {std::tuple{a, x, MediaType::Movie}, {b, y, MediaType::Movie},
                                             {UUID(), z, MediaType::Movie}, {d, x, MediaType::TV},
                                             {e, w, MediaType::Movie}}) {
            stored.push_back(manager->managedContext()->insertNew<PlaylistMediaItemEntity>());
            fillListedMediaItem(*stored.back(), entry(id, item, type));
        }
        // Changed after the fill, because entry() had given this row an id and the next one a
        // valid type.
        stored[2]->setId(std::nullopt);
        stored[4]->setType("NotAType");
        // An old, fixed date makes it visible later that a matched row is touched.
        for (const auto& row : stored)
            row->setUpdateDate(Date(1000));
        // Saved so the five rows are no longer marked as inserted, which sets them apart from rows
        // the call adds.
        ASSERT_TRUE(manager->coreDataStack().saveContext());

        struct Case {
            const char* what;
            PlaylistMediaItem wanted;
            int row;  // index into `stored`; -1: a new row
        };
        // A row matches by id, or by item and kind together, and the earliest stored match wins.
        // In the first case id b points at row 1 and item x at row 0, so row 0 is taken. Item x
        // asked as a show skips row 0, a movie, and gives row 3.
        const Case cases[] = {
            {"B's id, A's item: A is stored first", entry(b, x, MediaType::Movie), 0},
            {"a new id, B's item", entry(UUID(), y, MediaType::Movie), 1},
            {"the item of the row without an id", entry(UUID(), z, MediaType::Movie), 2},
            {"A's item as a show", entry(UUID(), x, MediaType::TV), 3},
            {"the id of a row that is no entry", entry(e, UUID(), MediaType::Movie), -1},
            {"nothing like it", entry(UUID(), UUID(), MediaType::Movie), -1},
            {"no id, D's item and kind", entry(std::nullopt, x, MediaType::TV), 3},
        };
        std::vector<PlaylistMediaItem> wanted;
        for (const auto& c : cases)
            wanted.push_back(c.wanted);
        auto rows = manager->findOrInsertPlaylistMediaItemEntities(wanted);
        ASSERT_TRUE(rows.ok());
        // One result per wanted entry, in order: two cases both resolve to row 3 and are still
        // returned separately.
        ASSERT_EQ(rows->size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const auto& row = (*rows)[i];
            if (c.row >= 0) {
                EXPECT_EQ(row, stored[size_t(c.row)]) << c.what;
                EXPECT_GT(row->updateDate()->timeIntervalSince1970(), 1000) << c.what;
            } else {
                EXPECT_TRUE(std::find(stored.begin(), stored.end(), row) == stored.end()) << c.what;
                EXPECT_TRUE(row->isInserted()) << c.what;
                EXPECT_EQ(row->mediaItemId(), c.wanted.mediaItemId) << c.what;
            }
        }
        EXPECT_TRUE(manager->findOrInsertPlaylistMediaItemEntities({})->empty());
        // Drops the new rows and changed dates, which were never saved.
        manager->managedContext()->rollback();
    });
}

TEST_F(Playlists, RefusedWritesAreReportedAndNeitherPushedNorAnnounced) {
    auto list = make("List");
    ASSERT_TRUE(refuseOnStore(storePath(), "INSERT", "PlaylistMediaItemEntity"));
    const size_t before = pushes().size();
    EXPECT_FALSE(manager->addToPlaylist({fileTile("Show.S03E01.mkv")}, list));
    EXPECT_TRUE(itemsOf(list).empty());
    // With the trigger gone the same add succeeds, so the refused attempt left nothing in the
    // context that would block the next save.
    ASSERT_TRUE(execOnStore(storePath(), "DROP TRIGGER refuse_INSERT"));
    ASSERT_TRUE(manager->addToPlaylist({fileTile("Show.S03E01.mkv")}, list));

    ASSERT_TRUE(refuseOnStore(storePath(), "DELETE", "PlaylistEntity"));
    EXPECT_FALSE(manager->deletePlaylist(list));
    EXPECT_EQ(posted.at("kPlaylistItemChanged").load(), 0);
    // The baseline was taken after the playlist's own push, so the one extra call is the add; the
    // refused add and the refused delete sent nothing.
    EXPECT_EQ(pushes().size(), before + 1) << "only the accepted add";

    ASSERT_TRUE(refuseOnStore(storePath(), "INSERT", "PlaylistEntity"));
    EXPECT_FALSE(manager->addPlaylist("Never").ok());
}

TEST_F(Playlists, EntriesOfItemsThatLeftTheLibraryAreRemovedAndAnnouncedOnce) {
    auto list = make("List");
    ASSERT_TRUE(manager->addToPlaylist(
        {fileTile("Show.S03E01.mkv"), fileTile("holiday.mp4", MediaType::Video)}, list));
    // An entry of an item this library never held (another device's own file) is no orphan here.
    DisplayMediaItem elsewhere;
    elsewhere.type = MediaType::Video;
    ASSERT_TRUE(manager->addToPlaylist({elsewhere}, list));
    std::atomic<bool> done{false};
    // Names an item that is still in the library, to show that the pass checks the library itself
    // and does not take the given ids as gone.
    manager->removeMissingItemsFromPlaylists({ids["Show.S03E01.mkv"]}, [&] { done = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done.load(); }, 60));
    EXPECT_EQ(posted.at("kMediaItemUpdated").load(), 0) << "the item named as removed is still there";

    // The delete starts the pass itself; wait for its announcement.
    ASSERT_TRUE(manager->deleteMediaItems(std::vector<UUID>{ids["holiday.mp4"]}));
    ASSERT_TRUE(MainLoop::runUntil([&] { return posted.at("kMediaItemUpdated").load() > 0; }, 60));
    // Only the deleted video's entry leaves; the other two keep their order.
    EXPECT_EQ(itemsOf(list), (std::vector<UUID>{ids["Show.S03E01.mkv"], elsewhere.mediaItemID}));
}

TEST_F(Playlists, APlaylistsTilesComeOldestEntryFirstAndAbsentEntriesGiveNone) {
    auto list = make("List");
    ASSERT_TRUE(manager->addToPlaylist({fileTile("Show.S03E01.mkv"), fileTile("Show.S00E01.mkv")}, list));
    auto stored = reread(list);
    // The second entry is the older one.
    (*stored.mediaItems)[1].createDate = kNow - 10 * kDay;
    // Date added, descending, is asked for, yet the older entry S00E01 comes first: the tiles
    // follow the age of the entries.
    auto tiles = manager->displayMediaItems(stored, MediaSortType::dateAdded, MediaSortOrderType::descending);
    ASSERT_TRUE(tiles);
    ASSERT_EQ(tiles->size(), 2u);
    EXPECT_EQ((*tiles)[0].mediaItemID, ids["Show.S00E01.mkv"]);
    // An absent entry list gives no result at all, which a caller can tell from a list of no
    // tiles.
    stored.mediaItems.reset();
    EXPECT_FALSE(
        manager->displayMediaItems(stored, MediaSortType::dateAdded, MediaSortOrderType::descending));
}

} // namespace
