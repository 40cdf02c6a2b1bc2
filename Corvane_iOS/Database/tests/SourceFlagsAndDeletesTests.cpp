// Flags by source and folder, re-attaching, deletes and the clean-up after them, on the seeded
// library: folders hide exactly their own items, deletes remove exactly what they name (and
// the scraped records nothing uses any more), and nothing follows a refused write.
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Watches two outlets of the store next to its rows: the log of cloud pushes, read from logStart
// on, and the kMediaItemUpdated notifications, counted in updates. That lets a test show that a
// refused write leaves both of them untouched.
class SourceFlags : public LibrarySeed {
protected:
    void SetUp() override {
        LibrarySeed::SetUp();
        // The push log lasts as long as the process and is never emptied, so each test marks where
        // its own part begins. pushesSoFar first waits for the channel to go idle, so late pushes
        // from the seeding still fall before the mark.
        logStart = pushesSoFar();
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kMediaItemUpdated", nullptr, nullptr, [this](const Notification&) { ++updates; });
    }
    void TearDown() override {
        // The block captures this, so it has to be unregistered while the fixture still exists.
        NotificationCenter::defaultCenter()->removeObserver(observer);
        LibrarySeed::TearDown();
    }
    bool isEnabled(const std::string& name) {
        bool value = false;
        // The local is written by reference and read straight afterwards, which relies on
        // onContext returning only once the block has run.
        onContext([&] { value = rows[name]->isEnable(); });
        return value;
    }
    void storeFolder(const std::string& path) {
        PrivacyFolder folder;
        folder.fileSourceID = share;
        folder.fileSourceProviderID = UUID();
        folder.fileSourceProviderType = FileSourceProviderType::SMB;
        folder.path = path;
        onContext([&] { ctx->insertNew<PrivacyFolderEntity>()->fill(folder); });
        // ASSERT_TRUE returns from this helper only: after a failed save the test is marked as
        // failed but its body runs on.
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
    int64_t count(const char* entity) { return *manager->countRecords(NSFetchRequest(entity), "count "); }
    std::vector<std::string> cloudDeletes() {
        std::vector<std::string> out;
        // Searching from position 0 lets rfind match only there, which makes it a prefix test; the
        // record names follow in the same line.
        for (const auto& call : syncCallsSince(logStart))
            if (call.rfind("deleteMediaItemsToCloud", 0) == 0) out.push_back(call);
        return out;
    }

    size_t logStart = 0;
    std::atomic<int> updates{0};
    NotificationToken observer;
};

TEST_F(SourceFlags, AFolderHidesExactlyItsOwnItems) {
    onContext([&] {
        item("A/x.mkv", "Video", 1, share);
        item("A/inner/y.mkv", "Video", 1, share);
        item("AB.mkv", "Video", 1, share);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());

    // The inner folder is on record before anything is hidden, because the release further down
    // must find it to keep y.mkv private.
    storeFolder("/lib/A/inner");
    ASSERT_TRUE(manager->updateMediaItemsPrivacyStatus(share, FileSourceProviderType::SMB, "/lib/A",
                                                       std::nullopt, true, std::nullopt));
    EXPECT_TRUE(isPrivate("A/x.mkv"));
    EXPECT_TRUE(isPrivate("A/inner/y.mkv"));
    EXPECT_FALSE(isPrivate("AB.mkv")) << "a sibling whose name begins like the folder";
    // One notification for the whole call, not one for each of the two hidden items; the saves
    // before it posted none.
    EXPECT_EQ(updates, 1);

    // "/lib/A" is released while "/lib/A/inner" stays private.
    ASSERT_TRUE(manager->updateMediaItemsPrivacyStatus(share, FileSourceProviderType::SMB, "/lib/A",
                                                       std::nullopt, false, std::nullopt));
    EXPECT_FALSE(isPrivate("A/x.mkv"));
    EXPECT_TRUE(isPrivate("A/inner/y.mkv"));
}

TEST_F(SourceFlags, EnablingBySourceStampsOnlyWhatChangesAndARefusalIsReported) {
    const Date when = kNow - 100;
    // Disabling comes first so that the enabling below has rows to change: the trigger fires only
    // on an actual UPDATE.
    ASSERT_TRUE(manager->disableMediaItems(share, when));
    EXPECT_FALSE(isEnabled("Heat.1080p.mkv"));
    EXPECT_TRUE(isEnabled("holiday.mp4")) << "another source";
    onContext([&] { EXPECT_EQ(rows["Heat.1080p.mkv"]->updateDate(), when); });
    EXPECT_EQ(updates, 1);

    ASSERT_TRUE(refuseOnStore(storePath(), "UPDATE", "MediaItemEntity"));
    EXPECT_FALSE(manager->enableMediaItems(share, std::nullopt));
    // This reads the context's own row, so the refused value must not linger in memory either.
    EXPECT_FALSE(isEnabled("Heat.1080p.mkv"));
    EXPECT_EQ(updates, 1) << "nothing announced after a refused write";
}

TEST_F(SourceFlags, AStoredItemMovesToANewSource) {
    EXPECT_FALSE(manager->reattachMediaItem(UUID(), share));
    const UUID newSource;
    // Switched off first, so the check after the move proves that re-attaching turns the item on
    // again.
    onContext([&] { rows["Heat2.mkv"]->setIsEnable(false); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    auto tile = manager->reattachMediaItem(ids["Heat2.mkv"], newSource);
    ASSERT_TRUE(tile);
    onContext([&] {
        EXPECT_TRUE(rows["Heat2.mkv"]->isEnable());
        EXPECT_EQ(rows["Heat2.mkv"]->fileSourceID(), newSource);
    });
}

TEST_F(SourceFlags, DeletingAShowsFilesTakesItsScrapedRecordsAlong) {
    onContext([&] {
        // The person is linked only to the credit and the credit only to the show, so the clean-up
        // has to follow the chain from show to credit to person.
        auto person = ctx->insertNew<PersonInfoEntity>();
        person->setId(UUID());
        person->setTmdbID(17419);
        auto credit = ctx->insertNew<CreditInfoEntity>();
        credit->setId(UUID());
        credit->setPerson(person);
        show->addCreditsObject(credit);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    std::vector<UUID> files;
    for (const auto& [name, id] : ids)
        if (name.rfind("Show.", 0) == 0) files.push_back(id);
    ASSERT_TRUE(manager->deleteMediaItems(files));
    // The empty block serves as a barrier: it waits its turn on the context behind the clean-up
    // that the delete queued.
    onContext([] {}); // the queued clean-up has run
    EXPECT_EQ(count("TVInfoEntity"), 0);
    EXPECT_EQ(count("TVSeasonInfoEntity"), 0);
    EXPECT_EQ(count("TVEpisodeInfoEntity"), 0);
    EXPECT_EQ(count("CreditInfoEntity"), 0);
    EXPECT_EQ(count("PersonInfoEntity"), 0);
    EXPECT_EQ(count("MovieInfoEntity"), 2) << "movies with files stay";
    EXPECT_EQ(count("GenresInfoEntity"), 1);
    EXPECT_TRUE(cloudDeletes().empty()) << "a delete by ids sends nothing to the cloud";
}

TEST_F(SourceFlags, ASourcesItemsLeaveTheCloudOnlyWhenTheyLeftHere) {
    ASSERT_TRUE(manager->deleteMediaItems(localSource, true));
    EXPECT_TRUE(cloudDeletes().empty()) << "a deletion from the cloud is not sent back";

    ASSERT_TRUE(refuseOnStore(storePath(), "DELETE", "MediaItemEntity"));
    EXPECT_FALSE(manager->deleteMediaItems(share, false));
    EXPECT_TRUE(cloudDeletes().empty()) << "refused here: nothing deleted there";
    // refuseOnStore names its trigger refuse_ plus the operation; while it exists, the delete
    // below would be refused as well.
    ASSERT_TRUE(execOnStore(storePath(), "DROP TRIGGER refuse_DELETE"));

    ASSERT_TRUE(manager->deleteMediaItems(share, false));
    auto deletes = cloudDeletes();
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_NE(deletes[0].find(ids["Heat2.mkv"].uuidString()), std::string::npos);
    // Both sources have been emptied by now, so the one row left belongs to neither.
    EXPECT_EQ(*manager->countRecords(NSFetchRequest("MediaItemEntity"), "count "), 1)
        << "the local copy of no source";
}

TEST_F(SourceFlags, ASingleDeleteOfALocalItemSendsNothing) {
    ASSERT_TRUE(manager->deleteMediaItem(ids["holiday.mp4"], true));
    ASSERT_TRUE(manager->deleteMediaItem(ids["Heat2.mkv"], true));
    auto deletes = cloudDeletes();
    // Two deletes succeeded but only one push was made, and it names the share's item alone.
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0], "deleteMediaItemsToCloud " + ids["Heat2.mkv"].uuidString());
}

} // namespace
