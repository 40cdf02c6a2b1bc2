// The home rows on a real database: the sections read for the home page, the section editor's
// save with its order, the inserts of new kinds, and nothing saved or announced on failure.
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace {

using T = MediaDisplayType;

// Each test works on a store file named after itself, through a manager that has the cloud pushes
// installed and a counter of home change notifications beside it. Tests change the rows through
// the manager, or through sql() behind its back, and read them again with stored().
class HomeRows : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        SyncCloudPushes::installOn(*manager);
        // The callback captures this fixture, so the registration must not outlive it; TearDown
        // removes it by the token kept here.
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kHomeResourceChanged", nullptr, nullptr, [this](const Notification&) { ++changes; });
    }
    void TearDown() override { NotificationCenter::defaultCenter()->removeObserver(observer); }

    // Runs on a connection of its own, so a test can bring the table into a state without going
    // through the manager. A failed ASSERT ends this helper, not the test that called it.
    void sql(const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Kind and sequence of every stored row, by ascending sequence.
    std::vector<std::pair<T, int64_t>> stored() {
        std::vector<std::pair<T, int64_t>> out;
        // With false the disabled rows come too: a later test saves watched as disabled and still
        // expects it first in this list.
        auto rows = manager->fetchHomeResourceDisplayTypes(false);
        EXPECT_TRUE(rows.ok());
        if (rows.ok())
            for (const auto& row : *rows)
                out.emplace_back(row.mediaDisplayType, *row.sequence);
        return out;
    }
    static HomeResource library(std::vector<HomeResourceDisplayType> rows) {
        return {ListSectionType::corvane, true, std::move(rows)};
    }

    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    std::atomic<int> changes{0};
    NotificationToken observer;
};

TEST_F(HomeRows, AnEmptyStoreShowsTheDefaultsWithoutStoringThem) {
    // Three sections with 13 library rows come from an empty table, and the check of stored()
    // after them shows that reading wrote nothing.
    auto sections = manager->fetchHomeResources(true);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].resourceSectionType, ListSectionType::corvane);
    EXPECT_EQ(sections[0].displayTypeList.size(), 13u);
    EXPECT_EQ(sections[1].resourceSectionType, ListSectionType::fileSource);
    EXPECT_EQ(sections[2].resourceSectionType, ListSectionType::mediaServer);
    EXPECT_TRUE(stored().empty());

    // The defaults must be stored before the update. On an empty table it would touch no row, and
    // the fetch would show the defaults again instead of dropping the section.
    ASSERT_TRUE(manager->insertDefaultHomeResourcesIfNeeded());
    sql("UPDATE \"HomeResourceEntity\" SET \"isEnable\" = 0");
    sections = manager->fetchHomeResources(true);
    ASSERT_EQ(sections.size(), 2u) << "every stored row off: no library section";
    EXPECT_EQ(sections[0].resourceSectionType, ListSectionType::fileSource);
}

TEST_F(HomeRows, SavingGivesEveryRowAPlaceOfItsOwn) {
    // The sequences given here, 6 and 1, disagree with the list's order on purpose: the place in
    // the list decides, so watched is stored at 0 and recentlyAdd at 1.
    HomeResourceDisplayType watched(T::watched, false, 6), added(T::recentlyAdd, true, 1);
    ASSERT_TRUE(manager->saveHomeResources({library({watched, added})}));
    auto rows = stored();
    ASSERT_EQ(rows.size(), 13u) << "the defaults are stored first";
    EXPECT_EQ(rows[0], std::make_pair(T::watched, int64_t(0)));
    EXPECT_EQ(rows[1], std::make_pair(T::recentlyAdd, int64_t(1)));
    EXPECT_EQ(rows[2], std::make_pair(T::recentlyPlayed, int64_t(2))) << "the rows left out follow in their order";
    // The sequences run from 0 to 12 with no gap and no number used twice.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].second, int64_t(i));
    EXPECT_FALSE((*manager->fetchHomeResourceDisplayType(T::watched))->isEnable);
    // The save also stored the defaults, yet it announces one change, not one per row or per step.
    EXPECT_EQ(changes, 1);
    auto calls = syncCallsSince(0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "updateHomeResourceToCloud " + std::to_string(rawValue(T::watched)) + "," +
                                std::to_string(rawValue(T::recentlyAdd)))
        << "the list's rows, in its order";
}

// The cloud gets each row as the library holds it: the stored creation date, not the one of the
// editor's copy, so another device stores the same row.
TEST_F(HomeRows, ThePushedRowsCarryTheStoredCreationDate) {
    HomeResourceDisplayType first(T::watched, true, 0);
    first.createDate = Date(1000);
    ASSERT_TRUE(manager->saveHomeResources({library({first})}));
    // The first save's pushes must be finished before the observer is added, or they could be
    // counted with those of the second save.
    CloudPushChannel::shared().waitUntilIdle();
    auto storedRow = manager->fetchHomeResourceDisplayType(T::watched);
    ASSERT_TRUE(storedRow.ok() && *storedRow);

    std::mutex seen;
    std::vector<HomeResourceDisplayType> pushed;
    auto watching = CloudPushChannel::shared().observe([&](const CloudPushSubmission& s) {
        std::lock_guard lock(seen);
        // A submission may carry other record types; the cast gives null for those and they are
        // passed over.
        for (auto& item : s.items)
            if (auto* row = dynamic_cast<const HomeResourceRecord*>(item.get())) pushed.push_back(row->value());
    });
    HomeResourceDisplayType edited(T::watched, false, 6);
    // A date unlike the first one: a push built from the editor's copy would carry 2000 and fail
    // the comparison with the stored date.
    edited.createDate = Date(2000);
    ASSERT_TRUE(manager->saveHomeResources({library({edited})}));
    // Waiting comes first, so the push is seen before the observer is dropped. After both steps
    // pushed is read without the lock.
    CloudPushChannel::shared().waitUntilIdle();
    watching.reset();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].createDate, (*storedRow)->createDate);
    // The edit itself does go out: the date comes from the store, the enabled flag from the
    // editor.
    EXPECT_FALSE(pushed[0].isEnable);
}

TEST_F(HomeRows, NewKindsAreInsertedAfterTheStoredRows) {
    ASSERT_TRUE(manager->insertHomeResourceDisplayTypes({HomeResourceDisplayType(T::watched, true, 0)}));
    // One new kind given twice and one already stored. The first favorite is placed after the
    // stored row, at 1 whatever its own sequence says; watched and the second favorite are
    // skipped. The call returns true because something was inserted, while the last call below,
    // with nothing new, returns false.
    EXPECT_TRUE(manager->insertHomeResourceDisplayTypes(
        {HomeResourceDisplayType(T::favorite, true, 0), HomeResourceDisplayType(T::watched, false, 0),
         HomeResourceDisplayType(T::favorite, false, 3)}));
    EXPECT_EQ(stored(), (std::vector<std::pair<T, int64_t>>{{T::watched, 0}, {T::favorite, 1}}));
    EXPECT_TRUE((*manager->fetchHomeResourceDisplayType(T::watched))->isEnable) << "a stored row stays as it is";
    EXPECT_FALSE(manager->insertHomeResourceDisplayTypes({HomeResourceDisplayType(T::watched, true, 0)}));
}

TEST_F(HomeRows, AStoredKindOutsideTheListIsIgnored) {
    ASSERT_TRUE(manager->insertDefaultHomeResourcesIfNeeded());
    // The table now has 14 rows, but 13 is the raw value of no listed kind, so the list stays at
    // 13. Asking for that kind is a successful read with no row in it, not an error.
    sql("INSERT INTO \"HomeResourceEntity\" (\"displayType\", \"isEnable\", \"sequence\") VALUES (13, 1, 20)");
    EXPECT_EQ(stored().size(), 13u);
    EXPECT_FALSE(*manager->fetchHomeResourceDisplayType(static_cast<T>(13)));
}

TEST_F(HomeRows, FailuresStoreNothingAndAnnounceNothing) {
    ASSERT_TRUE(manager->insertDefaultHomeResourcesIfNeeded());
    // The trigger refuses updates but not reads or inserts. The defaults are already stored, so
    // saving watched has to update a row and fails there.
    sql("CREATE TRIGGER refuse BEFORE UPDATE ON \"HomeResourceEntity\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Taken after the defaults are stored, so that the comparison covers the failed save alone.
    auto before = pushesSoFar();
    EXPECT_FALSE(manager->saveHomeResources({library({HomeResourceDisplayType(T::watched, false, 0)})}));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(pushesSoFar(), before);
    EXPECT_TRUE((*manager->fetchHomeResourceDisplayType(T::watched))->isEnable);

    // With the table renamed the manager's read fails. Taking that failure for an empty table
    // would mean inserting the defaults over rows that still exist; the count after renaming back
    // shows the same 13.
    sql("ALTER TABLE \"HomeResourceEntity\" RENAME TO \"Elsewhere\"");
    EXPECT_FALSE(manager->insertDefaultHomeResourcesIfNeeded()) << "a failed read inserts nothing";
    sql("ALTER TABLE \"Elsewhere\" RENAME TO \"HomeResourceEntity\"");
    EXPECT_EQ(stored().size(), 13u);
}

} // namespace
