// Privacy folder edits on the seeded library: a folder hides and shows exactly its own items,
// is stored once, pushed only once saved (never for Local sources), and the clean-up against an
// in-memory drive deletes only the folders the drive definitely no longer has.
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/CocoaError.h"
#include "tests/support/InMemoryFileProvider.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Adds, deletes and cleans up privacy folders on the seeded share and checks the visibility of
// four extra videos, the stored folder rows and the cloud pushes. The videos are laid out so that
// one folder lies inside another and one file, AB.mkv, merely begins with a folder's name. The log
// position is taken after they are saved, so only the test's own pushes are seen. The clean-up
// tests build on the same fixture and add an in-memory drive to ask.
class PrivacyFolderEdits : public LibrarySeed {
protected:
    void SetUp() override {
        LibrarySeed::SetUp();
        onContext([&] {
            for (const char* name : {"A/x.mkv", "A/inner/y.mkv", "AB.mkv", "B/z.mkv"})
                item(name, "Video", 1, share);
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
        logStart = pushesSoFar();
    }
    // Puts the folder on the seeded share whatever type is given, so tests can treat the same
    // source as a cloud drive.
    Result<PrivacyFolder> addOnShare(const std::string& path,
                                     FileSourceProviderType type = FileSourceProviderType::SMB,
                                     std::optional<std::string> fileID = std::nullopt) {
        return manager->addPrivacyFolder(path, std::nullopt, share, provider, type, fileID);
    }
    size_t folderRows() { return manager->fetchAllPrivacyFolders()->size(); }
    // The folder pushes that handed folders over (a list of Local folders only goes empty).
    std::vector<std::string> pushes() {
        std::vector<std::string> out;
        // A call that ends in a space has an empty id list. back() is reached only when the name
        // was found, so the string is never empty there.
        for (const auto& call : syncCallsSince(logStart))
            if (call.find("PrivacyFolder") != std::string::npos && call.back() != ' ') out.push_back(call);
        return out;
    }

    const UUID provider{};
    size_t logStart = 0;
};

TEST_F(PrivacyFolderEdits, AFolderIsStoredOnceAndHidesOnlyItsOwnItems) {
    auto first = addOnShare("/lib/A");
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(isPrivate("A/x.mkv"));
    EXPECT_TRUE(isPrivate("A/inner/y.mkv"));
    // "/lib/AB.mkv" begins with "/lib/A" as text but is not below that folder, so a plain prefix
    // test would hide it wrongly.
    EXPECT_FALSE(isPrivate("AB.mkv"));

    // The same path with a file id learned later: the stored row takes the id and keeps its own
    // identity and creation date.
    auto again = addOnShare("/lib/A", FileSourceProviderType::SMB, std::string("file-7"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(again->createDate, first->createDate);
    EXPECT_EQ(folderRows(), 1u);
    EXPECT_EQ(manager->fetchPrivacyFolder(first->id)->value().cloudDriveFileID,
              std::optional<std::string>("file-7"));
    // The second add goes out as an update, since the folder was already stored.
    EXPECT_EQ(pushes(), (std::vector<std::string>{"addPrivacyFolderToCloud " + first->id.uuidString(),
                                                  "updatePrivacyFoldersToCloud " + first->id.uuidString()}));
}

TEST_F(PrivacyFolderEdits, ALocalFolderStaysOnThisDevice) {
    ASSERT_TRUE(manager
                    ->addPrivacyFolder("/var/app/Documents/Clips", std::nullopt, localSource, provider,
                                       FileSourceProviderType::Local, std::nullopt)
                    .ok());
    // Added again from another container: the same folder.
    auto again = manager->addPrivacyFolder("/new/app/Documents/Clips", std::nullopt, localSource, provider,
                                           FileSourceProviderType::Local, std::nullopt);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(folderRows(), 1u);
    EXPECT_TRUE(pushes().empty());
}

TEST_F(PrivacyFolderEdits, ARefusedSaveHidesAndPushesNothing) {
    ASSERT_TRUE(refuseOnStore(storePath(), "INSERT", "PrivacyFolderEntity"));
    EXPECT_FALSE(addOnShare("/lib/A").ok());
    // The items are hidden only together with a stored folder, so a refused insert must leave them
    // as they were.
    EXPECT_FALSE(isPrivate("A/x.mkv")) << "a folder that is not stored could never be shown again";
    EXPECT_EQ(folderRows(), 0u);
    EXPECT_TRUE(pushes().empty());
}

TEST_F(PrivacyFolderEdits, ShowingFoldersAgainKeepsTheOthersItemsHidden) {
    auto outer = addOnShare("/lib/A");
    // y.mkv lies under both /lib/A and /lib/A/inner, so it has two reasons to be hidden.
    auto inner = addOnShare("/lib/A/inner");
    auto other = addOnShare("/lib/B");
    ASSERT_TRUE(outer.ok() && inner.ok() && other.ok());

    // Deletes two folders in one call; they go out as one push with both ids in the order given.
    ASSERT_TRUE(manager->deletePrivacyFolders({*outer, *other}, share, std::nullopt));
    EXPECT_FALSE(isPrivate("A/x.mkv"));
    EXPECT_FALSE(isPrivate("B/z.mkv"));
    EXPECT_TRUE(isPrivate("A/inner/y.mkv")) << "still under a private folder";
    EXPECT_EQ(folderRows(), 1u);
    auto p = pushes();
    // Stops here if the list is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(),
              "deletePrivacyFoldersToCloud " + outer->id.uuidString() + "," + other->id.uuidString());

    // From here on the store rejects folder deletes; the item must stay hidden and no push may go
    // out.
    ASSERT_TRUE(refuseOnStore(storePath(), "DELETE", "PrivacyFolderEntity"));
    const size_t before = pushes().size();
    EXPECT_FALSE(manager->deletePrivacyFolder(inner->id, std::nullopt));
    EXPECT_TRUE(isPrivate("A/inner/y.mkv")) << "a refused delete shows nothing";
    EXPECT_EQ(pushes().size(), before);
}

TEST_F(PrivacyFolderEdits, ASourcesFoldersGoWithItAndACloudDeletionIsNotSentBack) {
    auto folder = addOnShare("/lib/A");
    ASSERT_TRUE(folder.ok());
    const size_t before = pushes().size();
    // The last argument marks a deletion that came from the cloud: the row goes, but nothing is
    // pushed, or the deletion would be echoed back.
    ASSERT_TRUE(manager->deletePrivacyFoldersFileSourceID(share, {*folder}, true));
    EXPECT_EQ(folderRows(), 0u);
    EXPECT_EQ(pushes().size(), before);

    auto next = addOnShare("/lib/B");
    // The same removal by provider id, started on this device, and so it is pushed.
    ASSERT_TRUE(manager->deletePrivacyFoldersFileSourceProviderID(provider, {*next}, false));
    EXPECT_EQ(folderRows(), 0u);
    EXPECT_EQ(pushes().back(), "deletePrivacyFoldersToCloud " + next->id.uuidString());
}

// ---- The clean-up against a drive -----------------------------------------------------------

class PrivacyFolderCleanUp : public PrivacyFolderEdits {
protected:
    // Keeps the share's id and the fixture's provider for every type, because the folders were
    // stored under these and the clean-up must find them.
    FileSource source(FileSourceProviderType type, const std::string& path = "/") {
        FileSource s;
        s.id = share;
        s.providerId = provider;
        s.providerType = type;
        s.path = path;
        return s;
    }
    void runCleanUp(const std::shared_ptr<InMemoryFileProvider>& drive, const FileSource& s) {
        // The callback shares ownership of the flag, so one that arrives after the wait has timed
        // out still writes to a live object.
        auto done = std::make_shared<std::atomic<bool>>(false);
        manager->clearDirtyPrivacyFolders(drive, s, [done] { *done = true; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return done->load(); }, 60));
    }
    bool stored(const PrivacyFolder& folder) { return manager->fetchPrivacyFolder(folder.id)->has_value(); }
};

TEST_F(PrivacyFolderCleanUp, AShareKeepsWhatItHasAndWhatItCouldNotAnswer) {
    auto kept = addOnShare("/lib/A");
    auto gone = addOnShare("/lib/B");
    ASSERT_TRUE(kept.ok() && gone.ok());
    auto drive = InMemoryFileProvider::make();
    // Only /lib/A exists on the drive; /lib/B is the folder it no longer has.
    drive->put("/lib/A", true);

    // A failing server proves nothing: every folder stays.
    drive->failAttributes(NSError("NSURLErrorDomain", -1001));
    runCleanUp(drive, source(FileSourceProviderType::SMB));
    EXPECT_TRUE(stored(*kept));
    EXPECT_TRUE(stored(*gone));

    drive->failAttributes(std::nullopt);
    runCleanUp(drive, source(FileSourceProviderType::SMB));
    EXPECT_TRUE(stored(*kept));
    EXPECT_FALSE(stored(*gone)) << "the share answered: no such item";
    // Dropping the folder also shows its items again, while those of the kept folder stay hidden.
    EXPECT_FALSE(isPrivate("B/z.mkv"));
    EXPECT_TRUE(isPrivate("A/x.mkv"));
}

TEST_F(PrivacyFolderCleanUp, ADriveLooksFoldersUpByFileIdAndDropsOnesRenamed) {
    // The stored path's last part is compared with the name the drive gives for the file id:
    // "Private" matches, while "Old" against "New name" does not, so that folder is dropped.
    auto same = addOnShare("/Movies/Private", FileSourceProviderType::GoogleDrive, std::string("id-1"));
    auto renamed = addOnShare("/Movies/Old", FileSourceProviderType::GoogleDrive, std::string("id-2"));
    auto noID = addOnShare("/Movies/NoId", FileSourceProviderType::GoogleDrive);
    ASSERT_TRUE(same.ok() && renamed.ok() && noID.ok());
    auto drive = InMemoryFileProvider::make();
    drive->putNamed("root-id", "My Drive");
    drive->putNamed("id-1", "Private");
    drive->putNamed("id-2", "New name");
    // For this drive the source's path is the root's file id, not a slash path.
    runCleanUp(drive, source(FileSourceProviderType::GoogleDrive, "root-id"));
    EXPECT_TRUE(stored(*same));
    EXPECT_FALSE(stored(*renamed));
    EXPECT_TRUE(stored(*noID)) << "a folder without a file id is never looked up";

    auto premiumize = addOnShare("/P", FileSourceProviderType::Premiumize, std::string("77"));
    // The folder is stored with the bare id 77, but this drive is asked for "folder@77". Looked up
    // as plain 77 it would seem missing and be deleted.
    drive->putNamed("folder@77", "P");
    runCleanUp(drive, source(FileSourceProviderType::Premiumize));
    EXPECT_TRUE(stored(*premiumize));
}

TEST_F(PrivacyFolderCleanUp, ALocalFolderIsAskedBelowDocumentsAndYun139IsLeftAlone) {
    auto local = manager->addPrivacyFolder("/old/container/Documents/Clips", std::nullopt, share, provider,
                                           FileSourceProviderType::Local, std::nullopt);
    ASSERT_TRUE(local.ok());
    auto drive = InMemoryFileProvider::make();
    // The drive knows /Clips and not the old container path, so the folder survives only if
    // everything up to Documents is cut off before asking.
    drive->put("/Clips", true);
    runCleanUp(drive, source(FileSourceProviderType::Local));
    EXPECT_TRUE(stored(*local)) << "found under this install's Documents";

    // Neither /gone nor the id x is on the drive, so a lookup would report the folder missing; it
    // stays because this type is not cleaned up.
    auto other = addOnShare("/gone", FileSourceProviderType::Yun139, std::string("x"));
    runCleanUp(drive, source(FileSourceProviderType::Yun139));
    EXPECT_TRUE(stored(*other));
}

} // namespace
