// The file-source store on a real database: the saved order, adds with their duplicate check,
// updates, enabling, deletes with their cascade, the legacy batch insert, and what each hands on
// to cloud sync and the screens (nothing after a failed save).
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace {

// Works on a store of its own for each test, with cloud pushes logged and "kFileSourceChanged"
// counted. The two providers exist only in memory: sources take their id and type from them, and
// no provider row is needed. Tests compare the log from logStart and the counter before and after
// a call to see what a write hands on.
class FileSourceStore : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        SyncCloudPushes::installOn(*manager);
        ctx = manager->managedContext();
        smb = FileSourceProvider(UUID(), "nas", FileSourceProviderType::SMB);
        local = FileSourceProvider(UUID(), "Documents", FileSourceProviderType::Local);
        // The sort settings are kept outside the database, so a fresh store doesn't reset them.
        // Both are cleared, or an order left by another test would change the lists.
        CXDefaults::set(std::nullopt, "fileSourceSortType");
        CXDefaults::set(std::nullopt, "fileSourceSortOrderType");
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kFileSourceChanged", nullptr, nullptr, [this](const Notification&) { ++changes; });
        logStart = pushesSoFar();
    }
    // The observer's callback points to this fixture and must be gone before the fixture is.
    void TearDown() override { NotificationCenter::defaultCenter()->removeObserver(observer); }

    std::vector<std::string> calls() { return syncCallsSince(logStart); }
    bool called(const std::string& call) {
        auto c = calls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
    int64_t count(const char* entity) { return *manager->countRecords(NSFetchRequest(entity), "count "); }
    std::vector<std::string> names(const std::vector<FileSource>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.name);
        return out;
    }
    // Writes a media item straight into the context, without going through the manager, and saves
    // it at once. No source with the given id has to exist, which one test uses for an item of an
    // unrelated source.
    void addItem(const UUID& source, bool enabled) {
        ctx->performAndWait([&] {
            auto row = ctx->insertNew<MediaItemEntity>();
            row->setId(UUID());
            row->setFileSourceID(source);
            row->setIsEnable(enabled);
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
    // Every later write of a source row fails in SQLite.
    void failWritesOfSources() {
        // The triggers cover source rows alone, so media items can still be written. A test can
        // thus see whether items change when their source can't.
        for (const char* when : {"INSERT", "UPDATE"}) ASSERT_TRUE(refuseOnStore(storePath, when, "FileSourceEntity"));
    }

    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    std::shared_ptr<NSManagedObjectContext> ctx;
    FileSourceProvider smb, local;
    // Atomic, so that it can be raised from whichever thread posts the notification.
    std::atomic<int> changes{0};
    NotificationToken observer;
    size_t logStart = 0;
};

TEST_F(FileSourceStore, AddStoresOnceAndReturnsTheStoredSourceForAnEqualFolder) {
    auto first = manager->addFileSource("Movies", "/Movies", smb, "media");
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first->isEnable);
    EXPECT_FALSE(first->relativePathForDocumentsSandBox) << "an SMB path is not below Documents";
    EXPECT_TRUE(called("addFileSourceToCloud " + first->id.uuidString()));
    EXPECT_EQ(changes, 1);

    // Provider, path and share are equal and only the name differs, so the name plays no part in
    // the duplicate check.
    auto again = manager->addFileSource("Other name", "/Movies", smb, "media");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(again->name, "Movies") << "the stored source comes back unchanged";
    EXPECT_EQ(changes, 1) << "nothing written, nothing announced";

    // The same path in another share is another folder. Of the three adds, two leave a row.
    auto otherShare = manager->addFileSource("Movies", "/Movies", smb, "backup");
    ASSERT_TRUE(otherShare.ok());
    EXPECT_NE(otherShare->id, first->id);
    EXPECT_EQ(count("FileSourceEntity"), 2);
}

TEST_F(FileSourceStore, ALocalSourceKeepsItsDocumentsPathAndRefreshesTheSyncCacheInsteadOfPushing) {
    auto documents = FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory).front().path();
    // The folder has to exist on disk, because the list of available sources at the end leaves out
    // Local folders that are missing.
    std::filesystem::create_directories(documents + "/Films");
    auto added = manager->addFileSource("Films", documents + "/Films", local, std::nullopt);
    ASSERT_TRUE(added.ok());
    // What is kept is the rest of the path after the Documents folder, with its leading slash. A
    // path outside Documents, as in the next add, has no such rest and gets none.
    EXPECT_EQ(added->relativePathForDocumentsSandBox, "/Films");
    auto cached = SyncEngine::shared().cachedFileSources();
    EXPECT_TRUE(std::any_of(cached.begin(), cached.end(), [&](const FileSource& s) { return s.id == added->id; }))
        << "the engine's cache holds the new source";
    // The source reaches the engine's cache but isn't pushed; for the SMB source in the test
    // before, the same call does push.
    EXPECT_FALSE(called("addFileSourceToCloud " + added->id.uuidString()));

    auto outside = manager->addFileSource("Tmp", "/tmp/elsewhere", local, std::nullopt);
    ASSERT_TRUE(outside.ok());
    EXPECT_FALSE(outside->relativePathForDocumentsSandBox);

    auto available = manager->fetchAvailableFileSources();
    ASSERT_TRUE(available.ok());
    EXPECT_EQ(names(*available), std::vector<std::string>{"Films"}) << "the Local folder that does not exist is left out";
}

TEST_F(FileSourceStore, ListsFollowTheSavedSortSettings) {
    // Added in an order that is neither ascending nor descending by name, so that sorting by date
    // and by name give different lists.
    for (const char* name : {"b", "c", "a"}) ASSERT_TRUE(manager->addFileSource(name, std::string("/") + name, smb, "s").ok());
    auto other = manager->addFileSource("z", "/z", FileSourceProvider(UUID(), "dav", FileSourceProviderType::WebDAV),
                                        std::nullopt);
    ASSERT_TRUE(other.ok());
    // One disabled source is needed for the sort by state, and for showing that the available list
    // leaves it out.
    manager->disableFileSource(other->id);

    // By date the order is b, c, a, z, which is the order of adding. By name descending it is z,
    // c, b, a. By state the disabled z moves to the front, while b, c and a, all enabled, keep
    // their order by date.
    struct Case {
        std::optional<int64_t> type, order;
        std::vector<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt, {"b", "c", "a", "z"}}, // oldest first
        {7, 2, {"b", "c", "a", "z"}},                        // unknown values: date added, ascending
        {2, 1, {"z", "c", "b", "a"}},                        // name, descending
        {4, 0, {"z", "b", "c", "a"}},                        // state: disabled first
    };
    for (const auto& c : cases) {
        CXDefaults::set(c.type, "fileSourceSortType");
        CXDefaults::set(c.order, "fileSourceSortOrderType");
        auto all = manager->fetchAllFileSources();
        ASSERT_TRUE(all.ok());
        // Prints the sort type of the failing case, with -1 for a setting that isn't set.
        EXPECT_EQ(names(*all), c.expected) << (c.type ? *c.type : -1);
    }
    // Back to the default order, which the two lists below expect.
    CXDefaults::set(std::nullopt, "fileSourceSortType");
    CXDefaults::set(std::nullopt, "fileSourceSortOrderType");
    auto ofSmb = manager->fetchFileSources(smb.id);
    ASSERT_TRUE(ofSmb.ok());
    EXPECT_EQ(names(*ofSmb), (std::vector<std::string>{"b", "c", "a"}));
    auto available = manager->fetchAvailableFileSources();
    ASSERT_TRUE(available.ok());
    EXPECT_EQ(names(*available), (std::vector<std::string>{"b", "c", "a"})) << "never a disabled source";
}

TEST_F(FileSourceStore, DisablingAndEnablingMoveTheSourceAndItsItemsTogether) {
    auto source = manager->addFileSource("Movies", "/Movies", smb, "media");
    ASSERT_TRUE(source.ok());
    addItem(source->id, true);
    addItem(source->id, true);
    // An id without a stored source. Its item must stay enabled, so that the count of 2 below
    // shows that only the source's own items were moved.
    UUID otherSource;
    addItem(otherSource, true);
    // The add has already raised the counter, so the checks compare with this value and not with
    // 0.
    int before = changes;

    manager->disableFileSource(source->id);
    auto row = manager->fetchFileSource(source->id);
    ASSERT_TRUE(row.ok() && *row);
    EXPECT_FALSE((*row)->isEnable);
    auto disabled = NSFetchRequest("MediaItemEntity");
    disabled.predicate = NSPredicate::equal("isEnable", false);
    EXPECT_EQ(*manager->countRecords(disabled, "count "), 2);
    auto sameDate = NSFetchRequest("MediaItemEntity");
    // Compares with the date just read from the source's row. addItem sets no date, so only items
    // written together with the source can match.
    sameDate.predicate = NSPredicate::equal("updateDate", *(*row)->updateDate);
    EXPECT_EQ(*manager->countRecords(sameDate, "count "), 2) << "the items take the source's updateDate";
    // One notification for the whole change, although a source and two items were written.
    EXPECT_EQ(changes, before + 1);
    EXPECT_TRUE(called("updateFileSourceToCloud " + source->id.uuidString()));

    manager->enableFileSource(source->id);
    EXPECT_EQ(*manager->countRecords(disabled, "count "), 0);

    auto unknownBefore = calls().size();
    int changesBefore = changes;
    // An id that isn't stored writes nothing, so it must neither announce nor push anything.
    manager->disableFileSource(UUID());
    EXPECT_EQ(changes, changesBefore);
    EXPECT_EQ(calls().size(), unknownBefore);
}

TEST_F(FileSourceStore, UpdateRenamesAndMovesUpdateDate) {
    auto source = manager->addFileSource("Movies", "/Movies", smb, "media");
    ASSERT_TRUE(source.ok());
    auto renamed = *source;
    renamed.name = "Films";
    // An old date is passed in on purpose. The stored one comes out later than 0, so the update
    // sets the date itself and doesn't take the caller's.
    renamed.updateDate = Date(0);
    EXPECT_TRUE(manager->updateFileSource(renamed));
    auto stored = manager->fetchFileSource(source->id);
    ASSERT_TRUE(stored.ok() && *stored);
    EXPECT_EQ((*stored)->name, "Films");
    EXPECT_GT((*stored)->updateDate->timeIntervalSince1970(), 0);

    FileSource unknown = renamed;
    unknown.id = UUID();
    // An update never inserts: an unknown id gives false.
    EXPECT_FALSE(manager->updateFileSource(unknown));
}

TEST_F(FileSourceStore, AFailedSaveIsReportedAndNeitherPushedNorAnnounced) {
    auto source = manager->addFileSource("Movies", "/Movies", smb, "media");
    ASSERT_TRUE(source.ok());
    addItem(source->id, true);
    failWritesOfSources();
    // The add above was pushed, so the log is read from here on.
    logStart = pushesSoFar();
    int before = changes;

    auto renamed = *source;
    renamed.name = "Films";
    EXPECT_FALSE(manager->updateFileSource(renamed));
    EXPECT_FALSE(manager->addFileSource("TV", "/TV", smb, "media").ok());
    // Has no result checked here; its failure shows in the row and the items, which are read back
    // below.
    manager->disableFileSource(source->id);

    EXPECT_EQ(changes, before);
    EXPECT_TRUE(calls().empty());
    auto stored = manager->fetchFileSource(source->id);
    ASSERT_TRUE(stored.ok() && *stored);
    EXPECT_EQ((*stored)->name, "Movies");
    // Reading the row again also shows that no unsaved change stays in the context, where a later
    // save would write it after all.
    EXPECT_TRUE((*stored)->isEnable);
    auto disabled = NSFetchRequest("MediaItemEntity");
    disabled.predicate = NSPredicate::equal("isEnable", false);
    // The triggers don't stop writes to items, so a disabled item here would mean that items were
    // saved without their source.
    EXPECT_EQ(*manager->countRecords(disabled, "count "), 0) << "the items stay as their source";
}

TEST_F(FileSourceStore, DeleteRemovesTheSourceWithWhatHangsOnIt) {
    auto gone = manager->addFileSource("Movies", "/Movies", smb, "media");
    auto kept = manager->addFileSource("TV", "/TV", smb, "media");
    ASSERT_TRUE(gone.ok() && kept.ok());
    addItem(gone->id, true);
    addItem(kept->id, true);
    // The privacy folder refers to the source by id only, so its row has to be removed along with
    // the source.
    ctx->performAndWait([&] {
        auto folder = ctx->insertNew<PrivacyFolderEntity>();
        folder->setId(UUID());
        folder->setFileSourceID(gone->id);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    // Remembered tracks of a season: one per source, and one of a media server.
    SharedSettings::setPlayedTVItems({{gone->id, std::nullopt, "a", 1, {}, {}},
                                      {kept->id, std::nullopt, "b", 1, {}, {}},
                                      {std::nullopt, UUID(), "c", 1, {}, {}}});
    std::atomic<int> itemUpdates{0};
    auto items = NotificationCenter::defaultCenter()->addObserver("kMediaItemUpdated", nullptr, nullptr,
                                                                 [&](const Notification&) { ++itemUpdates; });
    int before = changes;

    manager->deleteFileSource(gone->id);
    // The callback refers to a local counter, so it is removed as soon as the delete is done,
    // before any later check can leave the function.
    NotificationCenter::defaultCenter()->removeObserver(items);
    EXPECT_FALSE(*manager->fetchFileSource(gone->id));
    EXPECT_TRUE(*manager->fetchFileSource(kept->id));
    EXPECT_EQ(count("MediaItemEntity"), 1);
    EXPECT_EQ(count("PrivacyFolderEntity"), 0);
    EXPECT_EQ(changes, before + 1);
    // Screens that show media items listen to a notification of their own, which comes once,
    // beside the one for sources.
    EXPECT_EQ(itemUpdates, 1);
    EXPECT_TRUE(called("deleteFileSourceToCloud " + gone->id.uuidString()));
    auto seasons = SharedSettings::playedTVItems();
    // These tracks are kept in the shared settings and not in the database, so the delete has to
    // trim them as a separate step. The kept source's "b" and the media server's "c" stay.
    ASSERT_EQ(seasons.size(), 2u) << "the deleted source's remembered tracks go with it";
    EXPECT_EQ(seasons[0].tvId, "b");

    // Deletes by a list of sources under one provider. The remembered track "c" survives this as
    // well, because it belongs to a media server and has no file-source id.
    manager->deleteFileSources(smb.id, {*kept}, false);
    EXPECT_EQ(count("FileSourceEntity"), 0);
    EXPECT_EQ(count("MediaItemEntity"), 0);
    seasons = SharedSettings::playedTVItems();
    ASSERT_EQ(seasons.size(), 1u);
    EXPECT_EQ(seasons[0].tvId, "c");
    EXPECT_TRUE(called("deleteFileSourceToCloud " + kept->id.uuidString()));
}

TEST_F(FileSourceStore, BatchInsertAddsEachNewRecordOnce) {
    auto stored = manager->addFileSource("Movies", "/Movies", smb, "media");
    ASSERT_TRUE(stored.ok());
    // Each record gets an id of its own and is otherwise a folder of the same provider and share,
    // so path alone decides whether two are the same folder.
    auto record = [&](const std::string& name, const std::string& path) {
        FileSource s;
        s.name = name;
        s.path = path;
        s.share = "media";
        s.providerId = smb.id;
        s.providerType = FileSourceProviderType::SMB;
        return s;
    };
    auto tv = record("TV", "/TV");
    auto tvAgain = record("TV again", "/TV"); // the same folder under another id
    // Of the four records one is new: the first is the stored "/Movies" folder, tvAgain has the
    // path of tv, and the last repeats tv's id. One stored row and one added make the 2 below.
    manager->batchInsertFileSources({record("Movies copy", "/Movies"), tv, tvAgain, tv});
    auto all = manager->fetchAllFileSources();
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 2u);
    // Of the two records for "/TV", the earlier one in the list is kept, with its own id.
    EXPECT_TRUE(*manager->fetchFileSource(tv.id));
    auto before = calls().size();
    // Running the same batch again adds no row, since tv is already stored.
    manager->batchInsertFileSources({tv});
    EXPECT_EQ(count("FileSourceEntity"), 2);
    EXPECT_EQ(calls().size(), before) << "a batch insert pushes nothing";
}

} // namespace
