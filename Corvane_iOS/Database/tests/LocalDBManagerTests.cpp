// The store service's query pattern and its failure reporting.

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"

#include <gtest/gtest.h>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// The app's logger with a sink in place of the system log; error lines reach it before the
// logging call returns.
class ErrorSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes the mutex that base_sink also holds while it calls sink_it_, and returns a copy, so
    // the caller can index the lines after the lock is released while logging goes on.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    // base_sink calls this with mutex_ already held, so it must not lock again: std::mutex is not
    // recursive. Only the exact level err is kept, so warnings and critical lines do not count in
    // the tests. The payload is the message before a formatter adds anything, which lets the tests
    // match its start.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The payload is a view into the logging call's buffer, so its characters are copied into
        // a string that outlives the call.
        if (msg.level == spdlog::level::err) lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    // Lines go straight into the vector, so there is nothing to flush.
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

// Installs the sink for one scope. Tests declare it before the manager: errors from opening the
// store are then captured, and since locals are destroyed in reverse order, the logger is reset
// after the manager is gone.
struct LogCapture {
    // The sink member is declared last but already exists here, because default member
    // initializers run before the constructor body. LUMORA_HOME must be set, as the log folder is
    // placed below it.
    LogCapture() {
        auto logs = std::filesystem::path(std::getenv("LUMORA_HOME")) / "store-test-logs";
        std::filesystem::create_directories(logs);
        CXLogger::configure({sink, logs.string()});
    }
    ~LogCapture() { CXLogger::reset(); }
    std::vector<std::string> errors() { return sink->lines(); }
    std::shared_ptr<ErrorSink> sink = std::make_shared<ErrorSink>();
};

// The smallest possible record, which lets the manager's generic fetch calls be tested apart from
// the full model types.
struct Item {
    std::string path;
};

// The row-to-record step handed to fetchRecords and fetchFirstRecord. The cast is to a reference,
// so a row of another entity throws std::bad_cast instead of being skipped like a row without a
// path.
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

// Four rows are stored: /a is visible, /b is disabled, /c is private and the last has no path. The
// same rows then give 4 when counted, 3 when turned into records and 1 when filtered by visible().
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

    // Two layers are checked: ok() says the query ran, and the optional inside says whether a row
    // matched. A path that is not stored gives success with an empty optional.
    auto missing = manager.fetchFirstRecord<Item>(byPath("/nope"), "Could not fetch MediaItem by path ", toItem);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());

    auto all = manager.fetchRecords<Item>(MediaItemEntity::fetchRequest(), "x ", toItem);
    ASSERT_TRUE(all.ok());
    // Four rows match the unfiltered request, but toItem returns nullopt for the one without a
    // path, leaving three.
    EXPECT_EQ(all->size(), 3u);

    auto shown = MediaItemEntity::fetchRequest();
    shown.predicate = LocalDBManager::visible();
    auto visible = manager.fetchRecords<Item>(shown, "x ", toItem);
    ASSERT_TRUE(visible.ok());
    // /b drops out for being disabled and /c for being private; the row without a path could not
    // become a record in either case.
    ASSERT_EQ(visible->size(), 1u);
    EXPECT_EQ(visible->front().path, "/a");

    // A read from inside another block runs at once on the same queue.
    int64_t nested = -1;
    // Starting from -1 shows that the block really ran. countRecords counts rows and does not use
    // toItem, so the row without a path is included and the result is 4, not 3.
    ctx->performAndWait([&] { nested = *manager.countRecords(MediaItemEntity::fetchRequest(), "x "); });
    EXPECT_EQ(nested, 4);
}

TEST(LocalDBManagerService, CloudWriterMembersAreWiredAsTheAppRunsThem) {
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", freshStorePath("members")));
    // Home refreshes coalesce on the main queue, one second after the last request.
    EXPECT_EQ(manager.updateHomeUIDebouncer->delay(), 1.0);
    EXPECT_EQ(manager.updateHomeUIDebouncer->queue(), DispatchQueue::main());
    UUID incoming;
    // A default-built UUID is a fresh one, so the id appended here and the one built two lines
    // below differ.
    manager.newCloudSyncMediaItemIds->append(incoming);
    EXPECT_TRUE(manager.newCloudSyncMediaItemIds->contains(incoming));
    EXPECT_FALSE(manager.newCloudSyncMediaItemIds->contains(UUID()));
    EXPECT_EQ(manager.getMediaThumbnailOperationQueue->name(), "com.lumora.getMediaThumbnailOperationQueue");
    // One operation at a time: thumbnails on this queue are made one after another.
    EXPECT_EQ(manager.getMediaThumbnailOperationQueue->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(manager.coreDataStack().kAppGroupIdentifier, AppConstants::appGroupIdentifier());
}

TEST(LocalDBManagerQueries, FailedFetchIsReportedAndLoggedOnce) {
    auto path = freshStorePath("broken");
    // A store of a newer model: it cannot be used, and it is not damaged, so it stays as it is.
    ASSERT_TRUE(execOnStore(path, "PRAGMA user_version = 999999"));
    // Must come before the manager, whose constructor opens the store and logs the first error.
    LogCapture log;
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", path));
    ASSERT_EQ(log.errors().size(), 1u);
    // rfind with start position 0 can match only at index 0, so this is a "starts with" test.
    EXPECT_EQ(log.errors()[0].rfind("[E] Unresolved error ", 0), 0u);

    auto result = manager.fetchFirstRecord<Item>(byPath("/a"), "Could not fetch MediaItem by path ", toItem);
    EXPECT_FALSE(result.ok());  // a writer must not take this for "not there" and insert
    // The failed fetch adds exactly one line to the one from opening, and that line starts with
    // the text passed by the caller.
    ASSERT_EQ(log.errors().size(), 2u);
    EXPECT_EQ(log.errors()[1].rfind("[E] Could not fetch MediaItem by path ", 0), 0u);
    EXPECT_FALSE(manager.countRecords(MediaItemEntity::fetchRequest(), "count ").ok());
}

// Runs the same checks for a file that was never a database and for a real one with a ruined
// header. In both cases the old bytes must survive under another name while the original path gets
// a working store.
TEST(LocalDBManagerDamage, ADamagedStoreIsKeptAsideWholeAndANewOneStarted) {
    namespace fs = std::filesystem;
    const std::string garbage = std::string(8192, 'z');
    auto corruptStore = [](const std::string& path) {
        // A real store whose header page is overwritten: SQLite finds it "not a database".
        EXPECT_TRUE(execOnStore(path, "CREATE TABLE old(x); INSERT INTO old VALUES (42)"));
        // Opening with both in and out keeps the existing content; out alone would truncate the
        // file and leave no real store behind the bad header.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // The text is 26 bytes long and covers the 16-byte signature at the start of an SQLite
        // file; the bytes after it stay as they were.
        file.write("damaged page, not a header", 26);
    };
    for (bool realStore : {false, true}) {
        SCOPED_TRACE(realStore ? "overwritten header" : "not a database at all");
        auto path = freshStorePath(realStore ? "damaged-header" : "damaged");
        auto folder = fs::path(path).parent_path();
        // Clears copies kept by earlier runs, recognised by the store's file name followed by
        // ".damaged-".
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(fs::path(path).filename().string() + ".damaged-"))
                fs::remove(entry.path());
        if (realStore)
            corruptStore(path);
        else
            std::ofstream(path, std::ios::binary) << garbage;
        // The bytes must be read before the manager is built, since its constructor moves the
        // damaged file away. The inner block closes the stream before that happens.
        std::string before;
        {
            std::ifstream in(path, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(in), {});
        }
        LogCapture log;
        LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", path));
        const auto& damaged = manager.coreDataStack().damagedStore();
        ASSERT_TRUE(damaged);
        EXPECT_EQ(fs::path(damaged->keptAt).parent_path(), folder);
        EXPECT_FALSE(damaged->reason.empty());
        std::string kept;
        {
            std::ifstream in(damaged->keptAt, std::ios::binary);
            kept.assign(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_EQ(kept, before);  // byte for byte: nothing was written into the old file
        auto errors = log.errors();
        ASSERT_FALSE(errors.empty());
        // The last error line names the kept file, so its place can be found from the log alone.
        EXPECT_NE(errors.back().find(damaged->keptAt), std::string::npos);

        // The new store works.
        auto ctx = manager.managedContext();
        ctx->performAndWait([&] { ctx->insertNew<MediaItemEntity>()->setPath(std::string("/new.mkv")); });
        ASSERT_TRUE(manager.coreDataStack().saveContext());
        auto found = manager.fetchFirstRecord<Item>(byPath("/new.mkv"), "fetch ", toItem);
        ASSERT_TRUE(found.ok());
        EXPECT_TRUE(found.value());
    }
}

// Three saves run on one context: a first row, a second row with the same id, and an unrelated
// row. Only the middle one fails, and it must neither block the third nor leak its values into the
// log.
TEST(LocalDBManagerSaves, FailedSaveRollsBackAndLogsNoRowValues) {
    LogCapture log;
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", freshStorePath("saves")));
    auto ctx = manager.managedContext();
    UUID id;
    const std::string secretPath = "/Users/kim/secret-folder/film.mkv";
    // ASSERT_TRUE inside the lambda returns from the lambda only, so the checks after the block
    // still run.
    ctx->performAndWait([&] {
        ctx->insertNew<MediaItemEntity>()->setId(id);
        ASSERT_TRUE(manager.coreDataStack().saveContext());
        auto duplicate = ctx->insertNew<MediaItemEntity>();
        duplicate->setId(id);
        duplicate->setPath(secretPath);
        EXPECT_FALSE(manager.coreDataStack().saveContext());
        // The rejected row has left the context. If it were still pending, the next save would
        // meet the same duplicate id again.
        EXPECT_FALSE(ctx->hasChanges());
        ctx->insertNew<MediaItemEntity>()->setPath("/fine.mkv");
        EXPECT_TRUE(manager.coreDataStack().saveContext());
    });
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0].rfind("[E] Unresolved error ", 0), 0u);
    EXPECT_EQ(log.errors()[0].find(secretPath), std::string::npos);
    EXPECT_EQ(log.errors()[0].find(id.uuidString()), std::string::npos);
    // The first row and /fine.mkv remain; the duplicate does not.
    EXPECT_EQ(*manager.countRecords(MediaItemEntity::fetchRequest(), "x "), 2);
}

TEST(LocalDBManagerSaves, BatchWritesLogTheirOutcome) {
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", freshStorePath("batches")));
    UUID source;
    manager.managedContext()->performAndWait([&] {
        for (int i = 0; i < 3; ++i) manager.managedContext()->insertNew<MediaItemEntity>()->setFileSourceID(source);
    });
    ASSERT_TRUE(manager.coreDataStack().saveContext());
    // The update matches all three rows, as they share the source and were saved with isEnable
    // still false.
    auto update = MediaItemEntity::batchUpdateRequest();
    update.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("fileSourceID", source), NSPredicate::equal("isEnable", false)});
    update.propertiesToUpdate = {{"isEnable", true}};
    // Asks for the number of changed rows, which is what updated->count reads below.
    update.resultType = NSBatchRequestResultType::countResultType;
    auto updated = manager.executeBatch(update, "Media items enabled: ", "Could not enable MediaItem by file source id ");
    ASSERT_TRUE(updated.ok());
    EXPECT_EQ(updated->count, 3);
    auto shown = MediaItemEntity::fetchRequest();
    shown.predicate = LocalDBManager::visible();
    // A normal count after the batch sees the new flag: three enabled rows, none private.
    EXPECT_EQ(*manager.countRecords(shown, "x "), 3);
    // The inner request has no predicate, so the deletion covers every media item in the store.
    auto removal = MediaItemEntity::batchDeleteRequest(MediaItemEntity::fetchRequest());
    EXPECT_EQ(manager.executeBatch(removal, "Media items deleted: ", "Could not delete ")->count, 3);
}

}  // namespace
