// Favourites on a real store: tiles marked once, tested, removed (also a legacy favourite stored
// without its show's id), paged in a stable order, and cleaned when their item is gone.
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace {

// Gives each test its own store with cloud pushes recorded. logStart is taken once the store is
// ready, and calls() returns only what was logged after it, so counts of pushes start at zero for
// each test.
class Favorites : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        SyncCloudPushes::installOn(*manager);
        logStart = pushesSoFar();
    }
    // tvTmdbID stays optional because several tests need a show or season tile without it.
    static DisplayMediaItem tile(MediaType type, const UUID& item,
                                 std::optional<int64_t> tvTmdbID = std::nullopt) {
        DisplayMediaItem t;
        t.type = type;
        t.mediaItemID = item;
        t.tvTmdbID = tvTmdbID;
        return t;
    }
    // A library item, so that the clean-up keeps its favourites.
    UUID storedItem(const std::string& path) {
        // The record already carries its id, which fill copies onto the row, so the id returned
        // here is the one a favourite must name to count as present.
        MediaItem item;
        item.path = path;
        item.realPath = path;
        manager->managedContext()->performAndWait(
            [&] { manager->managedContext()->insertNew<MediaItemEntity>()->fill(item); });
        EXPECT_TRUE(manager->coreDataStack().saveContext());
        return item.id;
    }
    size_t stored() { return manager->fetchAllFavorites()->size(); }
    std::vector<std::string> calls() { return syncCallsSince(logStart); }

    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    size_t logStart = 0;
};

TEST_F(Favorites, ATileIsMarkedOnceAndKindsAreKeptApart) {
    const UUID item;
    auto show = tile(MediaType::TV, item, 1396);
    // Asking about no tiles answers true, as nothing in the list fails to be a favourite.
    EXPECT_TRUE(manager->isFavorite({}));
    // The same tile twice in one call must store one row, so duplicates are dropped within a list
    // as well as against the store.
    EXPECT_TRUE(manager->addFavorite({show, show}));
    EXPECT_EQ(stored(), 1u);
    EXPECT_FALSE(manager->addFavorite({show})) << "already a favourite";
    EXPECT_TRUE(manager->isFavorite({show}));
    // Shares the item and the show id with the tile above and differs only in type, which is
    // enough to make it a separate favourite.
    auto season = tile(MediaType::TVSeason, item, 1396);
    // One tile that is not marked makes the answer false for the whole list.
    EXPECT_FALSE(manager->isFavorite({show, season}));
    EXPECT_TRUE(manager->addFavorite({season}));
    EXPECT_EQ(stored(), 2u);
    ASSERT_TRUE(manager->removeFavorites({show}));
    EXPECT_FALSE(manager->isFavorite({show}));
    EXPECT_TRUE(manager->isFavorite({season}));
    // Two adds and the removal; the refused add has nothing to push.
    auto c = calls();
    ASSERT_EQ(c.size(), 3u);
    // rfind with position 0 tests for a prefix. The space at its end closes the call's name, so a
    // longer name would not match.
    EXPECT_EQ(c[0].rfind("addFavoriteMediaItemsToCloud ", 0), 0u);
    EXPECT_EQ(c[1].rfind("addFavoriteMediaItemsToCloud ", 0), 0u);
    EXPECT_EQ(c[2].rfind("deleteFavoriteMediaItemsToCloud ", 0), 0u);
}

// Checks that canFavorite, the answer of addFavorite, isFavorite and the row count all agree for
// each kind of tile. Shows, seasons and collections need their online id, while a video is
// identified by its item alone.
TEST_F(Favorites, AnAddAnswersWhatTheTileThenShows) {
    struct Case {
        const char* name;
        DisplayMediaItem tile;
        bool stored;
    };
    auto collection = [](std::optional<int64_t> id) {
        auto t = tile(MediaType::MovieCollection, UUID());
        t.movieCollectionTmdbID = id;
        return t;
    };
    const Case cases[] = {
        {"show without its id", tile(MediaType::TV, UUID()), false},
        {"season without its id", tile(MediaType::TVSeason, UUID()), false},
        {"collection without its id", collection(std::nullopt), false},
        {"show", tile(MediaType::TV, UUID(), 1396), true},
        {"collection", collection(10), true},
        {"video", tile(MediaType::Video, UUID()), true},
    };
    for (const auto& c : cases) {
        // Read anew in each round, because the favourites of earlier cases stay in the store.
        const size_t before = stored();
        EXPECT_EQ(LocalDBManager::canFavorite(c.tile), c.stored) << c.name;
        const bool added = manager->addFavorite({c.tile});
        EXPECT_EQ(added, manager->isFavorite({c.tile})) << c.name;
        EXPECT_EQ(added, c.stored) << c.name;
        EXPECT_EQ(stored(), before + (c.stored ? 1 : 0)) << c.name;
        EXPECT_FALSE(manager->addFavorite({c.tile})) << c.name << ": a second add stores nothing";
    }
    // A list with one that can be stored adds that one.
    auto show = tile(MediaType::TV, UUID(), 60059);
    // The show without an id is skipped and does not make the call fail; true means that something
    // was stored.
    EXPECT_TRUE(manager->addFavorite({tile(MediaType::TV, UUID()), show}));
    EXPECT_TRUE(manager->isFavorite({show}));
}

TEST_F(Favorites, ALegacyShowFavouriteWithoutItsIdCanBeRemoved) {
    // Built by hand and inserted directly, since addFavorite refuses a show without its id.
    FavoriteMediaItem legacy;
    legacy.id = UUID();
    legacy.mediaItemId = UUID();
    legacy.type = MediaType::TV;
    ASSERT_TRUE(manager->insertFavorites({legacy}).ok());
    // Names the same item as the stored favourite but now carries the show id. isFavorite does not
    // match the two, yet removal does, so the old row can still be cleared.
    auto show = tile(MediaType::TV, legacy.mediaItemId, 1396);
    EXPECT_FALSE(manager->isFavorite({show}));
    ASSERT_TRUE(manager->removeFavorites({show}));
    EXPECT_EQ(stored(), 0u);
}

TEST_F(Favorites, ARefusedRemovalIsReportedAndNotPushed) {
    auto video = tile(MediaType::Video, UUID());
    ASSERT_TRUE(manager->addFavorite({video}));
    // Refuses deletes only after the favourite is in, so the add succeeds and just the removal
    // fails. The single push counted at the end is that add.
    ASSERT_TRUE(refuseOnStore(storePath, "DELETE", "FavoriteMediaItemEntity"));
    EXPECT_FALSE(manager->removeFavorites({video}));
    EXPECT_EQ(stored(), 1u);
    EXPECT_EQ(calls().size(), 1u);
}

// Five favourites in pages of two give 2, 2 and 1. An insert into the set fails if a favourite
// appears on two pages, and the final size of 5 shows that none was left out.
TEST_F(Favorites, PagesAreStableAndCoverEveryFavouriteOnce) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(manager->addFavorite({tile(MediaType::Video, UUID())}));
    EXPECT_EQ(*manager->fetchFavoriteCount(), 5);
    std::set<UUID> seen;
    for (size_t page = 0; page < 3; ++page) {
        auto list = manager->fetchFavorites(page, 2);
        ASSERT_TRUE(list.ok());
        EXPECT_EQ(list->size(), page < 2 ? 2u : 1u);
        for (const auto& f : *list)
            EXPECT_TRUE(seen.insert(*f.id).second);
    }
    EXPECT_EQ(seen.size(), 5u);
    // A page past the end is an empty list and not an error.
    EXPECT_TRUE(manager->fetchFavorites(9, 2)->empty());
}

// Only the favourites of items this library deleted go: one of an item it never held (another
// device's own file, synced with its favourites) stays, whatever is deleted or cleaned here.
TEST_F(Favorites, FavouritesOfItemsDeletedHereAreCleanedAndAnnounced) {
    // elsewhere is a new id with no item row behind it, standing for another device's file.
    const UUID kept = storedItem("/m/kept.mkv"), gone = storedItem("/m/gone.mkv"), elsewhere;
    ASSERT_TRUE(manager->addFavorite(
        {tile(MediaType::Video, kept), tile(MediaType::Video, gone), tile(MediaType::Video, elsewhere)}));
    // Atomic because an observer without a queue runs on whichever thread posts the notification.
    std::atomic<int> updates{0};
    auto observer = NotificationCenter::defaultCenter()->addObserver("kMediaItemUpdated", nullptr, nullptr,
                                                                     [&](const Notification&) { ++updates; });
    // Taken after the add, so that only the push caused by the clean-up is counted below.
    const size_t pushesBefore = calls().size();
    ASSERT_TRUE(manager->deleteMediaItems(std::vector<UUID>{gone}));
    // The clean-up is queued behind the delete on the store's context.
    manager->managedContext()->performAndWait([] {});
    EXPECT_EQ(updates, 1);
    // Held by name: a range over `*fetchAllFavorites()` would outlive the result it points into.
    const auto favourites = manager->fetchAllFavorites();
    ASSERT_TRUE(favourites.ok());
    std::set<UUID> left;
    for (const auto& f : *favourites)
        left.insert(f.mediaItemId);
    EXPECT_EQ(left, (std::set<UUID>{kept, elsewhere}));
    auto pushed = calls();
    ASSERT_EQ(pushed.size(), pushesBefore + 1);
    EXPECT_EQ(pushed.back().rfind("deleteFavoriteMediaItemsToCloud", 0), 0u) << pushed.back();

    // Named as removed while it is still in the library: nothing goes.
    manager->removeMissingFavoriteItems({kept});
    EXPECT_EQ(stored(), 2u);
    EXPECT_EQ(updates, 1) << "nothing removed: nothing announced";

    // The housekeeping deletes the sourceless item whose file is gone, and with it its favourite;
    // the other device's stays. Its clean-up is queued from within its own queued pass.
    manager->clearAllDirtyMediaItems(false);
    manager->managedContext()->performAndWait([] {});
    // The first wait lets the housekeeping pass finish, and only then is its clean-up in the
    // queue; this second wait gets behind that.
    manager->managedContext()->performAndWait([] {});
    // Must stop the test on a mismatch, since front() on an empty list is undefined.
    ASSERT_EQ(stored(), 1u);
    EXPECT_EQ(manager->fetchAllFavorites()->front().mediaItemId, elsewhere);
    // The observer holds a reference to the local counter, so it is removed before the counter
    // goes out of scope.
    NotificationCenter::defaultCenter()->removeObserver(observer);
}

TEST_F(Favorites, TheRowKeepsTheLatestFavouritesWhoseItemIsStillThere) {
    const UUID first = storedItem("/m/first.mkv"), second = storedItem("/m/second.mkv"),
               third = storedItem("/m/third.mkv");
    // The second favourite names no stored item. Four are added, and three can give a tile.
    for (const auto& item : {first, UUID(), second, third})
        ASSERT_TRUE(manager->addFavorite({tile(MediaType::Video, item)}));
    auto row = manager->fetchFavoriteDisplayItems(2, false, MediaSortType::dateAdded,
                                                  MediaSortOrderType::descending);
    // The limit of 2 keeps the latest additions, third and second, newest first.
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].mediaItemID, third);
    EXPECT_EQ(row[1].mediaItemID, second);
    EXPECT_EQ(
        manager->fetchFavoriteDisplayItems(0, false, MediaSortType::dateAdded, MediaSortOrderType::descending)
            .size(),
        3u)
        << "a limit below 1 keeps every tile; the favourite of no item gives none";

    auto stored = manager->fetchAllFavorites();
    ASSERT_TRUE(stored.ok() && !stored->empty());
    // Looks up by the favourite's own id, not by the id of its media item. The list starts with
    // the latest favourite, so the first one belongs to third.
    auto one = manager->fetchFavoriteMediaItem(*stored->front().id);
    ASSERT_TRUE(one.ok() && one->has_value());
    EXPECT_EQ((*one)->mediaItemId, third);
    // An unknown id is a successful fetch with nothing in it, which callers can tell from a failed
    // one.
    EXPECT_FALSE(manager->fetchFavoriteMediaItem(UUID())->has_value());
}

} // namespace
