#pragma once
// A real library store in a fresh file with a cloud store folder of its own, for the writers of
// fetched records: rows seeded as another device's records would have made them, the
// notifications observed with the thread they come on, and the checks that nothing was handed
// to the cloud.

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Sync/CloudApply.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/tests/CloudFolder.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <map>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CloudApplyTest : public ::testing::Test {
public:
    // Generous bounds for waits on a busy machine; never expected to be reached.
    static constexpr double kWait = 60;

    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cloudFolder = std::make_unique<ScopedCloudFolder>();
        cloud = cloudFolder->path();
        path = freshStorePath(name);
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", path));
        SyncCloudPushes::installOn(*manager);
        ctx = manager->managedContext();
        SyncEngine::shared().syncingItemCount_ = 0;
        for (const char* n : {kFileProviderChanged, kFileSourceChanged, kPlaylistItemChanged, kFavItemChanged,
                              kMediaServerChanged, kHomeResourceChanged, kCloudSyncStart, kCloudSyncFinished,
                              "kMediaItemUpdated"})
            observers.emplace_back(NotificationCenter::defaultCenter(),
                                   NotificationCenter::defaultCenter()->addObserver(
                                       n, nullptr, nullptr, [this](const Notification& note) {
                                           std::lock_guard lock(mutex);
                                           posted.push_back({note.name, MainLoop::isMainThread(),
                                                             SyncEngine::shared().syncingItemCount()});
                                       }));
        pushesBefore = pushesSoFar();
    }
    // After seeding through the store's own writes (which push, announce, and may keep the
    // account's cipher key in the cloud folder): what the writers do is judged from here.
    void markSeeded() {
        pushesBefore = pushesSoFar();
        forgetPosted();
        cloudBefore = cloudFiles();
    }
    std::map<std::string, std::filesystem::file_time_type> cloudFiles() const {
        std::map<std::string, std::filesystem::file_time_type> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cloud))
            files[entry.path().string()] = entry.last_write_time();
        return files;
    }
    void TearDown() override {
        // Applying a fetched record hands nothing to the cloud: no push, no store of its own.
        for (const auto& call : syncCallsSince(pushesBefore))
            EXPECT_TRUE(itemCleanUpsPush && isItemCleanUp(call)) << call;
        // The clean-ups' own pushes reach the cloud store; nothing else does.
        if (!itemCleanUpsPush) EXPECT_EQ(cloudFiles(), cloudBefore) << "written to the cloud store";
        // Announcements still queued would reach the next test's observers.
        postedOf("");
        observers.clear();
        manager.reset();
        MainLoop::runUntil([] { return false; }, 0);
        cloudFolder.reset();
        SyncEngine::shared().syncingItemCount_ = 0;
        // Written while the test's container still exists.
        UserDefaults::standard()->synchronize();
    }

    // ---- seeding rows as they would be stored ----
    void saved() { ASSERT_TRUE(manager->coreDataStack().saveContext()); }
    template <class Entity, class V> void insert(const V& v) {
        ctx->performAndWait([&] { ctx->insertNew<Entity>()->fill(v); });
        saved();
    }
    void seedHomeRow(MediaDisplayType type, int64_t sequence) {
        HomeResourceDisplayType row(type, true, sequence);
        ctx->performAndWait([&] { CloudApply::write(*ctx->insertNew<HomeResourceEntity>(), row); });
        saved();
    }
    // An item of the source at `realPath` (the store matches non-Local folders by it).
    UUID seedItem(const UUID& fileSource, const std::string& realPath, bool isEnable = true,
                  bool isPrivacy = false, std::optional<Date> updateDate = std::nullopt) {
        UUID id;
        ctx->performAndWait([&] {
            auto row = ctx->insertNew<MediaItemEntity>();
            row->setId(id);
            row->setFileSourceID(fileSource);
            row->setPath(realPath);
            row->setRealPath(realPath);
            row->setFileName(realPath.substr(realPath.find_last_of('/') + 1));
            row->setType(std::string("Video"));
            row->setIsEnable(isEnable);
            row->setIsPrivacy(isPrivacy);
            row->setUpdateDate(updateDate);
        });
        saved();
        return id;
    }

    // ---- reading rows back ----
    struct ItemFlags {
        bool exists = false, isEnable = false, isPrivacy = false;
        std::optional<Date> updateDate;
    };
    ItemFlags item(const UUID& id) {
        ItemFlags flags;
        ctx->performAndWait([&] {
            auto row = manager->fetchMediaItemEntity(id, false);
            if (!row || !*row) return;
            flags = {true, (*row)->isEnable(), (*row)->isPrivacy(), (*row)->updateDate()};
        });
        return flags;
    }
    template <class Entity> int64_t rows() {
        auto n = manager->countRecords(NSFetchRequest(Entity::entityName), "count ");
        return n ? *n : -1;
    }
    void renameAside(const std::string& table) {
        ASSERT_TRUE(execOnStore(path, "ALTER TABLE \"" + table + "\" RENAME TO \"Aside" + table + "\""));
    }

    // ---- notifications ----
    struct Posted {
        std::string name;
        bool onMain = false;
        int countThen = 0;
    };
    // Pumps the main queue until every block queued so far has run, then the notifications of a kind.
    std::vector<Posted> postedOf(const std::string& name) {
        auto drained = std::make_shared<std::atomic<bool>>(false);
        DispatchQueue::main()->async([drained] { *drained = true; });
        EXPECT_TRUE(MainLoop::runUntil([&] { return drained->load(); }, kWait));
        std::lock_guard lock(mutex);
        std::vector<Posted> out;
        for (const auto& p : posted)
            if (p.name == name) out.push_back(p);
        return out;
    }
    int countOf(const std::string& name) { return int(postedOf(name).size()); }
    // Drops what seeding through the store's own writes announced.
    void forgetPosted() {
        postedOf("");
        std::lock_guard lock(mutex);
        posted.clear();
    }

    // Runs one asynchronous writer and waits for its one answer.
    template <class Start> std::optional<bool> await(Start start) {
        auto answers = std::make_shared<std::atomic<int>>(0);
        auto value = std::make_shared<std::atomic<bool>>(false);
        start([answers, value](bool applied) {
            *value = applied;
            ++*answers;
        });
        if (!MainLoop::runUntil([&] { return answers->load() > 0; }, kWait)) return std::nullopt;
        // Exactly once: a second answer would have come with the first's block.
        ctx->performAndWait([] {});
        EXPECT_EQ(answers->load(), 1);
        return value->load();
    }

    // The library's clean-up of entries and favourites whose items are gone reports what it
    // removed, as it does after every deletion of items; tests of item deletions allow it.
    static bool isItemCleanUp(const std::string& call) {
        for (const char* prefix : {"deleteFavoriteMediaItemsToCloud ", "updatePlaylistToCloud ",
                                   "updatePlaylistMediaItemsToCloud ", "deletePlaylistMediaItemsToCloud "})
            if (call.starts_with(prefix)) return true;
        return false;
    }
    bool itemCleanUpsPush = false;

    std::unique_ptr<ScopedCloudFolder> cloudFolder;
    std::string cloud, path;
    std::unique_ptr<LocalDBManager> manager;
    std::shared_ptr<NSManagedObjectContext> ctx;
    std::vector<ObserverGuard> observers;
    std::mutex mutex;
    std::vector<Posted> posted;
    size_t pushesBefore = 0;
    std::map<std::string, std::filesystem::file_time_type> cloudBefore;
};
