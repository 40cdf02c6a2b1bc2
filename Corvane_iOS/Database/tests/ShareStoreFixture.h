#pragma once
// A store in a fresh file with one network share as file source, and scanned items of it.

#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"

#include <gtest/gtest.h>

#include <filesystem>

class ShareStore : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        SyncCloudPushes::installOn(*manager);
        ctx = manager->managedContext();
        share.name = "Share";
        share.path = "/media";
        share.providerType = FileSourceProviderType::SMB;
        share.share = "media";
        ctx->performAndWait([&] { ctx->insertNew<FileSourceEntity>()->fill(share); });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
        logStart = pushesSoFar();
    }

    // A file of the share as the scanner hands it over.
    MediaItem scanned(const std::string& path) {
        MediaItem item;
        item.path = path;
        item.realPath = path;
        item.fileName = std::filesystem::path(path).filename().string();
        item.fileSourceID = share.id;
        item.fileSourceProviderID = share.providerId;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        return item;
    }
    int64_t count(const char* entity) { return *manager->countRecords(NSFetchRequest(entity), "count "); }
    // The sync stand-in's log since this test began.
    std::vector<std::string> calls() { return syncCallsSince(logStart); }

    size_t logStart = 0;
    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    std::shared_ptr<NSManagedObjectContext> ctx;
    FileSource share;
};
