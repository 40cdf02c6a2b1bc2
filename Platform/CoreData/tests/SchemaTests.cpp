// Opening stores: versions, migrations and files that cannot be used.

#include "Platform/CoreData/tests/TestModel.h"
#include "Platform/CoreData/SQLiteDatabase.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(Schema, ForwardMigrationRunsOnceAndNewColumnsAppear) {
    auto path = testStorePath("migrate");
    openTestStore(path)->performAndWait([] {});
    {
        auto db = SQLiteDatabase::open(path);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE((*db)->run("INSERT INTO Show (name, tmdbID) VALUES ('old', 7)").ok());
    }
    int runs = 0;
    // Both later opens share this counter, so it would reach 2 if the step ran again.
    NSModelMigration toTwo{2, [&](SQLiteDatabase& db) -> Status {
                               ++runs;
                               auto r = db.run("UPDATE Show SET name = upper(name)");
                               return r ? Status{} : Status{r.error()};
                           }};
    auto v2 = makeTestModel(2, {toTwo});
    auto& show = const_cast<NSEntityDescription&>(v2->entities()[0]);
    // Must happen before the store opens. The migration step adds no column itself, so the null
    // check on subtitle below shows that opening did.
    show.attributes.push_back({"subtitle", NSAttributeType::String});
    Status load;
    auto ctx = openTestStore(path, v2, &load);
    ASSERT_FALSE(load) << load->localizedDescription();
    ctx->performAndWait([&] {
        NSFetchRequest request("Show");
        request.predicate = NSPredicate::isNull("subtitle");
        auto rows = ctx->fetch(request);
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ(sqlText(rows->front()->value("name")), "OLD");
    });
    EXPECT_EQ(runs, 1);
    // Lets go of the first context before the file, now at version 2, is opened again.
    ctx.reset();
    openTestStore(path, makeTestModel(2, {toTwo}))->performAndWait([] {});
    EXPECT_EQ(runs, 1);
}

TEST(Schema, StoreOfNewerModelIsRefusedAndLeftAlone) {
    auto path = testStorePath("newer");
    openTestStore(path, makeTestModel(3))->performAndWait([] {});
    Status load;
    auto ctx = openTestStore(path, makeTestModel(1), &load);
    ASSERT_TRUE(load.has_value());
    ctx->performAndWait([&] {
        auto rows = ctx->fetch(NSFetchRequest("Show"));
        EXPECT_FALSE(rows.ok());
        // Inserting is allowed on a store that failed to load; the error appears on save.
        ctx->insertNewObject("Show");
        EXPECT_TRUE(ctx->save().has_value());
    });
    auto db = SQLiteDatabase::open(path);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(sqlInteger(*(*db)->scalar("PRAGMA user_version")), 3);
}

TEST(Schema, FileThatIsNotADatabaseFailsToLoad) {
    auto path = testStorePath("garbage");
    std::ofstream(path) << std::string(4096, 'x');
    Status load;
    openTestStore(path, nullptr, &load);
    EXPECT_TRUE(load.has_value());
}

TEST(Schema, WalAndForeignKeysAreOn) {
    auto path = testStorePath("pragmas");
    openTestStore(path)->performAndWait([] {});
    auto db = SQLiteDatabase::open(path);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(sqlText(*(*db)->scalar("PRAGMA journal_mode")), "wal");
    // SQLite keeps WAL mode in the file but foreign_keys per connection, so this value comes from
    // SQLiteDatabase::open itself.
    EXPECT_EQ(sqlInteger(*(*db)->scalar("PRAGMA foreign_keys")), 1);
}

}  // namespace
