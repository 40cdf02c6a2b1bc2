// The favourites and playlists of earlier versions: the readers of their JSON files (written here
// in their place), and the store inserts the one-time move hands them to.
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Sync/OldPlaylistAndFavManager.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Well-formed UUID texts that differ only in their second group. They serve both as JSON text and
// as input to UUID::fromString, whose result the helpers below dereference unchecked, so a
// replacement must parse too.
const char* kMovie = "6F1E2C3A-1111-4A5B-8C9D-0E1F2A3B4C5D";
const char* kShow = "6F1E2C3A-2222-4A5B-8C9D-0E1F2A3B4C5D";
const char* kVideo = "6F1E2C3A-3333-4A5B-8C9D-0E1F2A3B4C5D";

// These cases read and write the very paths the manager hands out, so every case shares the same
// two files. The clearing in SetUp keeps them apart; TearDown leaves the files where they are.
class LegacyLists : public ::testing::Test {
protected:
    void SetUp() override {
        // Earlier tests' pushes log their outcome as they end: not into this test's log.
        CloudPushChannel::shared().waitUntilIdle();
        // The results of the removals are ignored, since on a first run there may be nothing to
        // remove. The folder of failed copies goes too, because several cases expect to find no
        // failed file.
        auto& files = FileManager::defaultManager();
        files.removeItem(OldPlaylistAndFavManager::favoritesFileURL().path());
        files.removeItem(OldPlaylistAndFavManager::playlistsFileURL().path());
        files.removeItem(SharedUtils::failedJSONFolderURL().path());
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, freshFolder("legacy-lists-logs")});
    }
    void TearDown() override { CXLogger::reset(); }

    // Returns nothing because ASSERT_FALSE can only be used in a void function; writeAtomically
    // gives something false on success. A failed write ends this helper, while the calling test
    // carries on with its failure recorded.
    static void write(const URL& file, const std::string& json) {
        ASSERT_FALSE(FileManager::defaultManager().writeAtomically(file.path(), Data(json)));
    }
    // Flushes first, so that messages still on their way to the log are counted. rfind with
    // position 0 matches only at the start of a line, so "[E] " finds the error lines and not a
    // message that merely quotes that text. The lines keep the order in which they were logged.
    std::vector<std::string> lines(const char* prefix) {
        CXLogger::flush();
        std::vector<std::string> found;
        for (const auto& line : systemLog->lines())
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    std::shared_ptr<CapturedSystemLog> systemLog;
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> playlistNames(const std::vector<Playlist>& playlists) {
    std::vector<std::string> names;
    for (const auto& p : playlists)
        names.push_back(p.name);
    return names;
}

// The last argument is put in raw after the name, so it has to start with its own comma: id "x",
// name "beta" and ,"createDate":300 give {"id":"x","name":"beta","createDate":300}. Nothing is
// escaped, so a quote in the name would break the JSON.
std::string playlistJSON(const std::string& id, const std::string& name, const std::string& rest = "") {
    return R"({"id":")" + id + R"(","name":")" + name + "\"" + rest + "}";
}

TEST_F(LegacyLists, WithoutFilesBothReadersGiveNothingAndOnlySaySo) {
    EXPECT_FALSE(OldPlaylistAndFavManager::shared().getFavoriteMediaItems());
    EXPECT_FALSE(OldPlaylistAndFavManager::shared().getPlaylists(PlaylistSortType::createDate,
                                                                 PlaylistSortOrderType::descending));
    // Compares the whole list of info lines, so one more message from either reader, or the two in
    // another order, fails here.
    EXPECT_EQ(lines("[I] "), (std::vector<std::string>{"[I] Favorite file not exists",
                                                       "[I] MediaItemPlaylist file not exists"}));
    EXPECT_TRUE(lines("[E] ").empty());
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
}

TEST_F(LegacyLists, AnEmptyArrayIsAnEmptyListNotAFailure) {
    write(OldPlaylistAndFavManager::favoritesFileURL(), "[]");
    write(OldPlaylistAndFavManager::playlistsFileURL(), " [ ] ");
    auto favorites = OldPlaylistAndFavManager::shared().getFavoriteMediaItems();
    auto playlists = OldPlaylistAndFavManager::shared().getPlaylists(PlaylistSortType::name,
                                                                     PlaylistSortOrderType::ascending);
    // Both optionals must hold a value, unlike with a missing file, where the readers return none.
    // The check also guards the dereferences that follow.
    ASSERT_TRUE(favorites && playlists);
    EXPECT_TRUE(favorites->empty());
    EXPECT_TRUE(playlists->empty());
    EXPECT_TRUE(lines("[E] ").empty());
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
}

TEST_F(LegacyLists, AFileWithOneBadElementFailsWholeIsCopiedAsideAndStaysAsItIs) {
    // A valid element. In "noItemId" it stands on both sides of the bad one, so skipping the bad
    // element and returning two favourites would fail the case; in "notAnArray" it is the whole
    // file, without its brackets.
    const std::string good = std::string(R"({"mediaItemId":")") + kMovie + R"(","type":"Movie"})";
    // Each case spoils one thing only. The "empty" file exists with no bytes in it, so it has to
    // end as a decoding error and not as the missing file of the first test.
    struct Case {
        const char* name;
        std::string json;
    } cases[] = {
        {"empty", ""},
        {"noItemId", "[" + good + R"(,{"type":"Video"},)" + good + "]"},
        {"unknownType", std::string(R"([{"mediaItemId":")") + kMovie + R"(","type":"Episode"}])"},
        {"lowerCaseKey", std::string(R"([{"mediaitemid":")") + kMovie + R"(","type":"Movie"}])"},
        {"malformedId", R"([{"mediaItemId":"not-a-uuid","type":"Movie"}])"},
        {"requiredNull", R"([{"mediaItemId":null,"type":"Movie"}])"},
        {"dateAsText",
         std::string(R"([{"mediaItemId":")") + kMovie + R"(","type":"Movie","createDate":"x"}])"},
        {"notAnArray", good},
    };
    const std::string copy = SharedUtils::failedJSONFolderURL().path() + "/Favorite.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the copy made for the previous case would already satisfy the wait for the
        // file to exist.
        FileManager::defaultManager().removeItem(copy);
        // A new log for each case, so that the count of exactly one error below does not include
        // those of earlier cases.
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, freshFolder("legacy-lists-logs")});
        write(OldPlaylistAndFavManager::favoritesFileURL(), c.json);

        EXPECT_FALSE(OldPlaylistAndFavManager::shared().getFavoriteMediaItems());
        auto errors = lines("[E] ");
        ASSERT_EQ(errors.size(), 1u);
        // Only the fixed start of the message is compared; what follows it is the decoder's own
        // text and differs by case.
        EXPECT_EQ(errors[0].rfind("[E] getFavoriteMediaItems Failed to decode favorite media items: ", 0), 0u)
            << errors[0];
        // The copy may arrive after the reader has returned, so the main loop runs until it is
        // there. Existence is waited for before contents, because in the "empty" case the text
        // alone may not tell an empty copy from none.
        EXPECT_TRUE(MainLoop::runUntil([&] { return FileManager::defaultManager().fileExists(copy); }, 30));
        EXPECT_TRUE(MainLoop::runUntil([&] { return readText(copy) == c.json; }, 30));
        EXPECT_EQ(readText(OldPlaylistAndFavManager::favoritesFileURL().path()), c.json);
    }
}

TEST_F(LegacyLists, AFolderInThePlaylistFilesPlaceTakesTheErrorPath) {
    // A folder at this path exists but cannot be read as a file, which sets this case apart from
    // the missing file that is only logged as information.
    ASSERT_FALSE(FileManager::defaultManager().createDirectory(
        OldPlaylistAndFavManager::playlistsFileURL().path(), true));
    EXPECT_FALSE(OldPlaylistAndFavManager::shared().getPlaylists(PlaylistSortType::createDate,
                                                                 PlaylistSortOrderType::descending));
    auto errors = lines("[E] ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("[E] getPlaylists Failed to decode MediaItemPlaylist with Json: ", 0), 0u)
        << errors[0];
    FileManager::defaultManager().removeItem(OldPlaylistAndFavManager::playlistsFileURL().path());
}

TEST_F(LegacyLists, FavouritesComeNewestFirstAndADatelessOneCountsAsNow) {
    // File order is 100, 200, null, 0; the expected order is null, 200, 100, 0. The repeated movie
    // is kept, as reading does not remove duplicates, and the unknown key does not fail the file.
    write(OldPlaylistAndFavManager::favoritesFileURL(),
          std::string("[") + R"({"mediaItemId":")" + kMovie + R"(","type":"Movie","createDate":100},)" +
              R"({"mediaItemId":")" + kShow + R"(","type":"TV","tvTmdbId":1399,"createDate":200},)" +
              R"({"mediaItemId":")" + kVideo + R"(","type":"Video","createDate":null},)" +
              R"({"mediaItemId":")" + kMovie + R"(","type":"Movie","createDate":0,"unknownKey":true}])");
    auto favorites = OldPlaylistAndFavManager::shared().getFavoriteMediaItems();
    ASSERT_TRUE(favorites);
    ASSERT_EQ(favorites->size(), 4u);
    EXPECT_EQ((*favorites)[0].type, MediaType::Video);
    // Counting as now affects only the sorting: the item itself still comes back without a date.
    EXPECT_FALSE((*favorites)[0].createDate);
    EXPECT_EQ((*favorites)[1].tvTmdbId, 1399);
    EXPECT_DOUBLE_EQ((*favorites)[2].createDate->timeIntervalSinceReferenceDate(), 100);
    // Dates count from 2001, not from 1970.
    EXPECT_EQ((*favorites)[3].createDate, Date::fromTimeIntervalSince1970(978307200));
}

TEST_F(LegacyLists, PlaylistsComeInTheRequestedStableOrder) {
    const char* a = "A0000000-0000-4000-8000-000000000001";
    const char* b = "A0000000-0000-4000-8000-000000000002";
    const char* c = "A0000000-0000-4000-8000-000000000003";
    const char* d = "A0000000-0000-4000-8000-000000000004";
    const std::string entry = std::string(R"({"mediaItemId":")") + kMovie + R"(","type":"Movie"})";
    // In file order: beta has one entry and date 300, alpha an empty list and date 100, Alpha no
    // list and date 200, Zoo two entries and no date. No playlist has an updateDate.
    write(OldPlaylistAndFavManager::playlistsFileURL(),
          "[" + playlistJSON(a, "beta", R"(,"createDate":300,"mediaItems":[)" + entry + "]") + "," +
              playlistJSON(b, "alpha", R"(,"createDate":100,"mediaItems":[])") + "," +
              playlistJSON(c, "Alpha", R"(,"createDate":200)") + "," +
              playlistJSON(d, "Zoo", R"(,"mediaItems":[)" + entry + "," + entry + "]") + "]");
    // Names compare with capitals before small letters, so "Zoo" comes before "alpha". Ties keep
    // file order in both directions: alpha stays ahead of Alpha when counts descend too, so
    // descending is not the ascending list reversed. With no updateDate anywhere, that sort leaves
    // the file order as it was.
    struct Case {
        PlaylistSortType sort;
        PlaylistSortOrderType order;
        std::vector<std::string> names;
    } cases[] = {
        {PlaylistSortType::name, PlaylistSortOrderType::ascending, {"Alpha", "Zoo", "alpha", "beta"}},
        {PlaylistSortType::name, PlaylistSortOrderType::descending, {"beta", "alpha", "Zoo", "Alpha"}},
        // Without entries counts as none, beside the empty list, in file order.
        {PlaylistSortType::count, PlaylistSortOrderType::ascending, {"alpha", "Alpha", "beta", "Zoo"}},
        {PlaylistSortType::count, PlaylistSortOrderType::descending, {"Zoo", "beta", "alpha", "Alpha"}},
        // Without a date counts as now.
        {PlaylistSortType::createDate, PlaylistSortOrderType::descending, {"Zoo", "beta", "Alpha", "alpha"}},
        {PlaylistSortType::updateDate, PlaylistSortOrderType::ascending, {"beta", "alpha", "Alpha", "Zoo"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(int(test.sort)) + "/" + std::to_string(int(test.order)));
        auto playlists = OldPlaylistAndFavManager::shared().getPlaylists(test.sort, test.order);
        ASSERT_TRUE(playlists);
        EXPECT_EQ(playlistNames(*playlists), test.names);
    }
}

// ---- Into the store ------------------------------------------------------------------------

class LegacyListsIntoTheStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name goes into the path, so each test works on a store of its own.
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        ASSERT_TRUE(manager->fetchAllFavorites().ok()); // the store file exists from here on
    }
    // Sets no id, yet the first test below expects one on every stored favourite. The date is in
    // seconds from 2001, as in the JSON files.
    static FavoriteMediaItem favorite(const char* itemId, MediaType type, std::optional<int64_t> tvTmdbId,
                                      double createDate) {
        FavoriteMediaItem f;
        f.mediaItemId = *UUID::fromString(itemId);
        f.type = type;
        f.tvTmdbId = tvTmdbId;
        f.createDate = Date::fromTimeIntervalSinceReferenceDate(createDate);
        return f;
    }
    // Pass nullopt for an entry without an id, or the same UUID in two playlists for one entry
    // they share.
    static PlaylistMediaItem entry(const char* itemId, std::optional<UUID> id) {
        PlaylistMediaItem e;
        e.id = id;
        e.mediaItemId = *UUID::fromString(itemId);
        e.type = MediaType::Movie;
        return e;
    }
    // Each call makes a new id, so two playlists built with one name are alike in name only.
    static Playlist playlist(const std::string& name, std::vector<PlaylistMediaItem> entries) {
        Playlist p;
        p.id = UUID();
        p.name = name;
        p.createDate = Date::now();
        p.mediaItems = std::move(entries);
        return p;
    }

    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
};

TEST_F(LegacyListsIntoTheStore, FavouritesGoInOnceEachAndAbsentShowIdsStayAbsent) {
    const std::vector<FavoriteMediaItem> legacy = {
        favorite(kMovie, MediaType::Movie, std::nullopt, 100),
        favorite(kMovie, MediaType::Movie, std::nullopt, 150), // the same item twice in the file
        favorite(kShow, MediaType::TV, 1399, 200),
        favorite(kVideo, MediaType::Video, std::nullopt, 300),
    };
    auto inserted = manager->insertFavorites(legacy);
    ASSERT_TRUE(inserted.ok());
    // The result holds what was newly stored, not what was passed in: four go in, and the repeated
    // movie counts once.
    EXPECT_EQ(inserted->size(), 3u);

    auto stored = manager->fetchAllFavorites();
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored->size(), 3u);
    // The dates are 300 for the video, 200 for the show and 100 or 150 for the movie, so the order
    // is the same whichever of the two movie records was kept.
    EXPECT_EQ((*stored)[0].type, MediaType::Video); // newest first
    EXPECT_FALSE((*stored)[0].tvTmdbId);
    EXPECT_EQ((*stored)[1].tvTmdbId, 1399);
    EXPECT_FALSE((*stored)[2].movieCollectionTmdbId);
    for (const auto& f : *stored)
        EXPECT_TRUE(f.id);

    // Run again (a second launch, or a retried move): nothing more.
    auto again = manager->insertFavorites(legacy);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(manager->fetchAllFavorites()->size(), 3u);
}

TEST_F(LegacyListsIntoTheStore, AFavouriteInsertTheStoreRefusesIsReportedAndStoresNothing) {
    // Puts a trigger into the store file itself, so the insert fails in the database and not in a
    // check made before it.
    ASSERT_TRUE(refuseOnStore(storePath, "INSERT", "FavoriteMediaItemEntity"));
    auto inserted = manager->insertFavorites({favorite(kMovie, MediaType::Movie, std::nullopt, 100)});
    EXPECT_FALSE(inserted.ok());
    // The trigger is taken away by the name the helper gave it, so that the store accepts inserts
    // again.
    ASSERT_TRUE(execOnStore(storePath, "DROP TRIGGER refuse_INSERT"));
    EXPECT_TRUE(manager->fetchAllFavorites()->empty());
}

TEST_F(LegacyListsIntoTheStore, PlaylistsGoInOnceByNameWithSharedEntriesAsOneRow) {
    // Stored first and without entries, so that the later "Kids", which has one, meets a name
    // already taken.
    ASSERT_TRUE(manager->importLegacyPlaylists({playlist("Kids", {})}));

    const UUID shared;
    auto weekend = playlist("Weekend", {entry(kMovie, shared), entry(kVideo, std::nullopt)});
    auto travel = playlist("Travel", {entry(kMovie, shared), entry(kShow, UUID())});
    auto kids = playlist("Kids", {entry(kVideo, UUID())}); // named like a stored one
    // Weekend is repeated within the batch and Kids is already stored, so only two of the four are
    // new. Skipping the others still counts as success.
    ASSERT_TRUE(manager->importLegacyPlaylists({weekend, travel, weekend, kids}));

    // The 0 sets no limit on the number of playlists, where the 1 further down returns a single
    // one.
    auto stored =
        manager->fetchAllPlaylists(PlaylistSortType::name, PlaylistSortOrderType::ascending, 0, true);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(playlistNames(*stored), (std::vector<std::string>{"Kids", "Travel", "Weekend"}));
    // The stored Kids stays as it was: the entry of its namesake is not merged into it.
    EXPECT_TRUE((*stored)[0].mediaItems->empty());
    ASSERT_EQ((*stored)[1].mediaItems->size(), 2u);
    ASSERT_EQ((*stored)[2].mediaItems->size(), 2u);
    EXPECT_EQ((*stored)[1].mediaItems->at(0).id, shared);
    EXPECT_EQ((*stored)[2].mediaItems->at(0).id, shared);
    EXPECT_EQ((*stored)[2].mediaItems->at(1).mediaItemId, *UUID::fromString(kVideo));
    // The list read gives each playlist as its own read does, entries and their playlists too.
    for (const auto& listed : *stored) {
        auto own = manager->fetchPlaylist(listed.id);
        ASSERT_TRUE(own.ok() && *own);
        // Comparing the JSON texts covers all the fields they hold at once, nested entries
        // included.
        EXPECT_EQ(listed.toJSONString(), (*own)->toJSONString()) << listed.name;
    }
    ASSERT_TRUE((*stored)[1].mediaItems->at(0).relatedPlaylists);
    EXPECT_EQ((*stored)[1].mediaItems->at(0).relatedPlaylists->size(), 2u) << "the shared entry is in both";

    // By entry count, which the import keeps.
    auto byCount =
        manager->fetchAllPlaylists(PlaylistSortType::count, PlaylistSortOrderType::descending, 1, false);
    ASSERT_TRUE(byCount.ok());
    ASSERT_EQ(byCount->size(), 1u);
    EXPECT_EQ(byCount->front().mediaItems->size(), 2u);

    // One row per entry: the shared one is one row in two playlists.
    std::set<UUID> entryIds;
    // The rows are touched only inside this block, on their context. An ASSERT in the lambda
    // leaves just the lambda, so the size is checked again after it.
    manager->managedContext()->performAndWait([&] {
        auto rows = manager->managedContext()->fetchAs<PlaylistMediaItemEntity>(
            PlaylistMediaItemEntity::fetchRequest());
        ASSERT_TRUE(rows.ok());
        // Two entries each in Weekend and Travel make four, less one for the shared entry. The
        // entry of the skipped Kids must not leave a row behind.
        EXPECT_EQ(rows->size(), 3u);
        for (const auto& row : *rows)
            entryIds.insert(*row->id());
    });
    // A set drops duplicates, so three ids for three rows means they all differ, including the one
    // given to the entry that came without an id.
    EXPECT_EQ(entryIds.size(), 3u);

    ASSERT_TRUE(manager->importLegacyPlaylists({weekend, travel}));
    EXPECT_EQ(
        manager->fetchAllPlaylists(PlaylistSortType::name, PlaylistSortOrderType::ascending, 0, true)->size(),
        3u);
}

TEST_F(LegacyListsIntoTheStore, APlaylistImportTheStoreRefusesStoresNothing) {
    // Only inserts of entries are refused, not those of playlists, so this checks that the
    // playlist does not get stored without its entry.
    ASSERT_TRUE(refuseOnStore(storePath, "INSERT", "PlaylistMediaItemEntity"));
    EXPECT_FALSE(manager->importLegacyPlaylists({playlist("Weekend", {entry(kMovie, UUID())})}));
    ASSERT_TRUE(execOnStore(storePath, "DROP TRIGGER refuse_INSERT"));
    auto stored =
        manager->fetchAllPlaylists(PlaylistSortType::name, PlaylistSortOrderType::ascending, 0, true);
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(stored->empty());
    // Nothing left pending either: the next save does not bring the refused rows in.
    ASSERT_TRUE(manager->importLegacyPlaylists({playlist("Later", {})}));
    EXPECT_EQ(playlistNames(*manager->fetchAllPlaylists(PlaylistSortType::name,
                                                        PlaylistSortOrderType::ascending, 0, true)),
              (std::vector<std::string>{"Later"}));
}

TEST_F(LegacyListsIntoTheStore, ARecordWithoutAnIdGivesItsRowOneIdHoweverOftenItIsFilled) {
    auto idless = entry(kMovie, std::nullopt);
    auto other = entry(kVideo, std::nullopt);
    FavoriteMediaItem favoriteWithoutId;
    // Copies just the part that both kinds of record share, and does so before any row is filled.
    // The equal ids expected below therefore mean that the id given to an idless record comes from
    // this part.
    static_cast<ListedMediaItem&>(favoriteWithoutId) = idless;
    manager->managedContext()->performAndWait([&] {
        auto& context = *manager->managedContext();
        auto first = context.insertNew<PlaylistMediaItemEntity>();
        auto second = context.insertNew<PlaylistMediaItemEntity>();
        auto third = context.insertNew<PlaylistMediaItemEntity>();
        first->fill(idless);
        second->fill(idless);
        third->fill(other);
        ASSERT_TRUE(first->id() && second->id() && third->id());
        // Two rows filled from one record get one id, while a row filled from another record gets
        // a different one.
        EXPECT_EQ(*first->id(), *second->id());
        EXPECT_NE(*first->id(), *third->id());
        // The row holds -1 where the record has no show id.
        EXPECT_EQ(first->tvTmdbId(), -1);
        auto favoriteRow = context.insertNew<FavoriteMediaItemEntity>();
        favoriteRow->fill(favoriteWithoutId);
        EXPECT_EQ(favoriteRow->id(), first->id());
        // Drops the four new rows, which were only needed for comparing and are never saved.
        context.rollback();
    });
}

} // namespace
