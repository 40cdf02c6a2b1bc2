// Privacy folders on a real store: look-ups by source, provider, id and path, and which paths lie
// in a folder (whole path components only; Local folders below Documents, whatever container
// they were recorded in).
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"

#include <gtest/gtest.h>

namespace {

// Checks privacy folders at two levels: the bare path comparison on a table of cases, then the
// manager's queries on a store file. The fixture opens a manager over a new store for each test,
// add() commits a folder to it, and the tests then ask about paths and folders. A query's result
// has two layers, whether the read worked and what it found, and the last test breaks the table
// from outside to keep the two apart.
TEST(PathInFolder, WholeComponentsOnly) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/Movies/A/x.mkv", "/Movies/A", true},  {"/Movies/A", "/Movies/A", true},
        {"/Movies/AB.mkv", "/Movies/A", false},  {"/Movies/A/x.mkv", "/Movies/A/", true},
        {"/movies/a/x.mkv", "/Movies/A", false}, {"/anything.mkv", "", true},
        {"/Movies", "/Movies/A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPathInFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

class PrivacyFolders : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
    }
    // Inserts inside performAndWait, then saves, so the row reaches the store file as well as the
    // context. The copy returned carries the id that later look-ups by id need.
    PrivacyFolder add(FileSourceProviderType type, const UUID& source, const std::string& path) {
        PrivacyFolder folder;
        folder.fileSourceID = source;
        folder.fileSourceProviderID = provider;
        folder.fileSourceProviderType = type;
        folder.path = path;
        manager->managedContext()->performAndWait(
            [&] { manager->managedContext()->insertNew<PrivacyFolderEntity>()->fill(folder); });
        // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so
        // compiles only in a void function.
        EXPECT_TRUE(manager->coreDataStack().saveContext());
        return folder;
    }

    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    // Each default-constructed id has its own value. The Local test relies on this when it asks
    // about the same path under share instead of local.
    const UUID share{}, local{}, provider{};
};

TEST_F(PrivacyFolders, ANetworkSourcesFoldersByExactPath) {
    auto a = add(FileSourceProviderType::SMB, share, "/Movies/A");
    add(FileSourceProviderType::SMB, share, "/Shows/");
    struct Case {
        const char* path;
        bool inside;
    } cases[] = {{"/Movies/A/x.mkv", true},
                 {"/Movies/AB.mkv", false},
                 {"/Shows/S1/e1.mkv", true},
                 {"/Other.mkv", false}};
    // "/Shows/" is recorded with a trailing slash and still holds "/Shows/S1/e1.mkv", while
    // "/Movies/AB.mkv" shares only leading letters with "/Movies/A".
    for (const auto& c : cases) {
        auto inside = manager->isInPrivacyFolder(FileSourceProviderType::SMB, share, c.path);
        ASSERT_TRUE(inside.ok());
        EXPECT_EQ(*inside, c.inside) << c.path;
    }
    EXPECT_EQ(manager->fetchPrivacyFolders(FileSourceProviderType::SMB, share, "/Movies/A")->size(), 1u);
    // Unlike the containment check, this look-up takes the path as it was recorded, so "/Shows"
    // does not find "/Shows/".
    EXPECT_TRUE(manager->fetchPrivacyFolders(FileSourceProviderType::SMB, share, "/Shows")->empty());
    EXPECT_EQ(manager->fetchPrivacyFoldersOfSource(share)->size(), 2u);
    EXPECT_EQ(manager->fetchPrivacyFoldersOfProvider(provider)->size(), 2u);
    auto byId = manager->fetchPrivacyFolder(a.id);
    ASSERT_TRUE(byId.ok() && *byId);
    EXPECT_EQ((*byId)->path, "/Movies/A");
    // An id that matches no folder is left out and does not fail the read: two ids go in, one
    // folder comes out.
    EXPECT_EQ(manager->fetchPrivacyFolders(std::vector<UUID>{a.id, UUID()})->size(), 1u);
}

TEST_F(PrivacyFolders, ALocalFolderOfAnEarlierContainerStillHoldsItsFiles) {
    add(FileSourceProviderType::Local, local, "/var/old/Documents/Movies");
    // A neighbour whose name merely starts with "Movies"; the look-up below must return one
    // folder, not two.
    add(FileSourceProviderType::Local, local, "/var/old/Documents/Movies2");
    auto found =
        manager->fetchPrivacyFolders(FileSourceProviderType::Local, local, "/var/new/Documents/Movies");
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 1u);
    // Matching ignores the container, but the folder comes back with the path it was recorded
    // under.
    EXPECT_EQ(found->front().path, "/var/old/Documents/Movies");
    EXPECT_TRUE(
        *manager->isInPrivacyFolder(FileSourceProviderType::Local, local, "/var/new/Documents/Movies/x.mp4"));
    EXPECT_FALSE(*manager->isInPrivacyFolder(FileSourceProviderType::Local, local,
                                             "/var/new/Documents/Movies3/x.mp4"));
    EXPECT_FALSE(
        *manager->isInPrivacyFolder(FileSourceProviderType::Local, share, "/var/new/Documents/Movies/x.mp4"));
}

TEST_F(PrivacyFolders, AFailedReadIsAnErrorNotAPublicPath) {
    add(FileSourceProviderType::SMB, share, "/Movies/A");
    // Renaming the table behind the manager's back makes its next read fail while the recorded
    // folder survives.
    ASSERT_TRUE(execOnStore(storePath, R"(ALTER TABLE "PrivacyFolderEntity" RENAME TO "Aside")"));
    EXPECT_FALSE(manager->isInPrivacyFolder(FileSourceProviderType::SMB, share, "/Movies/A/x.mkv").ok());
    ASSERT_TRUE(execOnStore(storePath, R"(ALTER TABLE "Aside" RENAME TO "PrivacyFolderEntity")"));
}

} // namespace
