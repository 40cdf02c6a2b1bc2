// The store service's query pattern and its failure reporting.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace {

struct LogCapture {
    LogCapture() {
        StoreLog::setObserver([this](StoreLog::Level level, const std::string& line) {
            std::lock_guard lock(mutex);
            if (level == StoreLog::Level::error) errors.push_back(line);
        });
    }
    ~LogCapture() { StoreLog::setObserver({}); }
    std::mutex mutex;
    std::vector<std::string> errors;
};

struct Item {
    std::string path;
};

std::optional<Item> toItem(NSManagedObject& row) {
    auto path = dynamic_cast<MediaItemEntity&>(row).path();
    if (!path) return std::nullopt;  // rows that give no record are left out
    return Item{*path};
}

NSFetchRequest byPath(const std::string& path) {
    auto r = MediaItemEntity::fetchRequest();
    r.predicate = NSPredicate::equal("path", path);
    return r;
}

TEST(LocalDBManagerQueries, AbsenceIsNotFailureAndVisibilityFiltersFirst) {
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", freshStorePath("queries")));
    auto ctx = manager.managedContext();
    ctx->performAndWait([&] {
        for (auto [path, enabled, privacy] : {std::tuple{"/a", true, false}, {"/b", false, false}, {"/c", true, true}}) {
            auto row = ctx->insertNew<MediaItemEntity>();
            row->setPath(std::string(path));
            row->setIsEnable(enabled);
            row->setIsPrivacy(privacy);
        }
        ctx->insertNew<MediaItemEntity>()->setIsEnable(true);  // no path: no record
    });
    ASSERT_TRUE(manager.coreDataStack().saveContext());

    auto missing = manager.fetchFirstRecord<Item>(byPath("/nope"), "Could not fetch MediaItem by path ", toItem);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());

    auto all = manager.fetchRecords<Item>(MediaItemEntity::fetchRequest(), "x ", toItem);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 3u);

    auto shown = MediaItemEntity::fetchRequest();
    shown.predicate = LocalDBManager::visible();
    auto visible = manager.fetchRecords<Item>(shown, "x ", toItem);
    ASSERT_TRUE(visible.ok());
    ASSERT_EQ(visible->size(), 1u);
    EXPECT_EQ(visible->front().path, "/a");

    // A read from inside another block runs at once on the same queue.
    int64_t nested = -1;
    ctx->performAndWait([&] { nested = *manager.countRecords(MediaItemEntity::fetchRequest(), "x "); });
    EXPECT_EQ(nested, 4);
}

TEST(LocalDBManagerQueries, FailedFetchIsReportedAndLoggedOnce) {
    auto path = freshStorePath("broken");
    std::ofstream(path) << std::string(8192, 'z');  // not a database
    LogCapture log;
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", path));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].rfind("[E] Unresolved error ", 0), 0u);

    auto result = manager.fetchFirstRecord<Item>(byPath("/a"), "Could not fetch MediaItem by path ", toItem);
    EXPECT_FALSE(result.ok());  // a writer must not take this for "not there" and insert
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[1].rfind("[E] Could not fetch MediaItem by path ", 0), 0u);
    EXPECT_FALSE(manager.countRecords(MediaItemEntity::fetchRequest(), "count ").ok());
}

TEST(LocalDBManagerSaves, FailedSaveRollsBackAndLogsNoRowValues) {
    LogCapture log;
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", freshStorePath("saves")));
    auto ctx = manager.managedContext();
    UUID id;
    const std::string secretPath = "/Users/kim/secret-folder/film.mkv";
    ctx->performAndWait([&] {
        ctx->insertNew<MediaItemEntity>()->setId(id);
        ASSERT_TRUE(manager.coreDataStack().saveContext());
        auto duplicate = ctx->insertNew<MediaItemEntity>();
        duplicate->setId(id);
        duplicate->setPath(secretPath);
        EXPECT_FALSE(manager.coreDataStack().saveContext());
        EXPECT_FALSE(ctx->hasChanges());
        ctx->insertNew<MediaItemEntity>()->setPath("/fine.mkv");
        EXPECT_TRUE(manager.coreDataStack().saveContext());
    });
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].rfind("[E] Unresolved error ", 0), 0u);
    EXPECT_EQ(log.errors[0].find(secretPath), std::string::npos);
    EXPECT_EQ(log.errors[0].find(id.uuidString()), std::string::npos);
    EXPECT_EQ(*manager.countRecords(MediaItemEntity::fetchRequest(), "x "), 2);
}

TEST(LocalDBManagerSaves, BatchWritesLogTheirOutcome) {
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", freshStorePath("batches")));
    UUID source;
    manager.managedContext()->performAndWait([&] {
        for (int i = 0; i < 3; ++i) manager.managedContext()->insertNew<MediaItemEntity>()->setFileSourceID(source);
    });
    ASSERT_TRUE(manager.coreDataStack().saveContext());
    auto update = MediaItemEntity::batchUpdateRequest();
    update.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("fileSourceID", source), NSPredicate::equal("isEnable", false)});
    update.propertiesToUpdate = {{"isEnable", true}};
    update.resultType = NSBatchRequestResultType::countResultType;
    auto updated = manager.executeBatch(update, "Media items enabled: ", "Could not enable MediaItem by file source id ");
    ASSERT_TRUE(updated.ok());
    EXPECT_EQ(updated->count, 3);
    auto shown = MediaItemEntity::fetchRequest();
    shown.predicate = LocalDBManager::visible();
    EXPECT_EQ(*manager.countRecords(shown, "x "), 3);
    auto removal = MediaItemEntity::batchDeleteRequest(MediaItemEntity::fetchRequest());
    EXPECT_EQ(manager.executeBatch(removal, "Media items deleted: ", "Could not delete ")->count, 3);
}

}  // namespace
