#pragma once
// A small seeded library in a real store file: two sources (a share and a Local folder), a
// movie with two versions and a local copy, a collection of two movies, a show with specials,
// seasons 1 and 3 (no season 2) and a private and a disabled episode, side files, and a video.

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "tests/support/StoreFile.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

class LibrarySeed : public ::testing::Test {
protected:
    static constexpr double kDay = 86400;
    const Date kNow{1.8e9};

    void SetUp() override {
        // Pushes of earlier tests still on their way to the sync engine read the store (and
        // reload the engine's cached sources): they end before this test's library is laid.
        CloudPushChannel::shared().waitUntilIdle();
        Date::setNowProvider([this] { return kNow.timeIntervalSince1970(); });
        UserDefaults::standard()->removeObject("useLocalScrapperNfoFirst");
        UserDefaults::standard()->removeObject("useLocalScrapperImagesFirst");
        if (onSharedStore) {
            // What reads the app's store itself (the thumbnail grab, the play-URL look-up) sees
            // this test's library: the shared store is emptied first, so tests stay apart.
            manager = &LocalDBManager::shared();
            ctx = manager->managedContext();
            ctx->performAndWait([&] {
                for (const auto& entity : ctx->model().entities())
                    ASSERT_TRUE(ctx->execute(NSBatchDeleteRequest(NSFetchRequest(entity.name))).ok());
                ctx->refreshAllObjects();
            });
        } else {
            ownManager_ = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>(
                "Corvane", freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name())));
            manager = ownManager_.get();
            ctx = manager->managedContext();
        }
        // The library's changes reach the sync engine, as the app's do.
        SyncCloudPushes::installOn(*manager);
        ctx->performAndWait([&] { seed(); });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
    void TearDown() override {
        CloudPushChannel::shared().waitUntilIdle();
        Date::setNowProvider({});
        UserDefaults::standard()->removeObject("useLocalScrapperNfoFirst");
        UserDefaults::standard()->removeObject("useLocalScrapperImagesFirst");
    }

    // The store file of the running test (to make it refuse writes).
    std::string storePath() const {
        if (onSharedStore)
            return manager->coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
        return std::string(std::getenv("LUMORA_HOME")) + "/stores/" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite";
    }
    bool isPrivate(const std::string& name) {
        bool value = false;
        onContext([&] { value = rows[name]->isPrivacy(); });
        return value;
    }

    // Runs `body` inside a block on the store's context.
    template <class F>
    void onContext(F body) {
        ctx->performAndWait(body);
    }

    std::shared_ptr<MediaItemEntity> item(const std::string& name, const char* type, double ageDays,
                                          std::optional<UUID> source) {
        auto row = ctx->insertNew<MediaItemEntity>();
        UUID id;
        row->setId(id);
        row->setType(std::string(type));
        row->setFileName(name);
        row->setPath("/lib/" + name);
        row->setRealPath("/lib/" + name);
        row->setFileSourceID(source);
        row->setFileSourceProviderType(source == localSource ? std::string("Local") : std::string("SMB"));
        row->setIsEnable(true);
        row->setFileCreateDate(kNow - ageDays * kDay);
        row->setTmdbSearchYear(-1);
        row->setRelatedTmdbTVID(-1);
        row->setSeasonNumber(-1);
        row->setEpisodeNumber(-1);
        row->setDisplayableInRecently(true);
        ids[name] = id;
        rows[name] = row;
        return row;
    }

    // The share as a stored source, for what reads the items' source (a rescrape, a single
    // item's push). Call inside a block on the store's context.
    void storeShareSource() {
        FileSource source;
        source.id = share;
        source.name = "Share";
        source.path = "/lib";
        source.providerType = FileSourceProviderType::SMB;
        ctx->insertNew<FileSourceEntity>()->fill(source);
    }

    std::shared_ptr<MediaItemEntity> episode(const std::string& name, int season, int number, double ageDays) {
        auto row = item(name, "TV", ageDays, share);
        row->setSeasonNumber(season);
        row->setEpisodeNumber(number);
        row->setTvInfo(show);
        row->setTmdbSearchTitle(std::string("Show"));
        return row;
    }

    void seed() {
        // Movie "Heat" (two versions on the share, one local copy), in the collection "Saga"
        // with "Heat 2" (one file); a plain video; a show with specials, seasons 1 and 3.
        collection = ctx->insertNew<MovieCollectionInfoEntity>();
        collection->setId(collectionID);
        collection->setTmdbID(10);
        collection->setName(std::string("Saga"));
        heat = ctx->insertNew<MovieInfoEntity>();
        heat->setId(heatID);
        heat->setTmdbID(949);
        heat->setName(std::string("Heat"));
        heat->setVoteAverage(8.0);
        heat->setCertification(std::string("R"));
        heat->setReleaseDate(Date(8.17e8));
        heat->setCollection(collection);
        auto drama = ctx->insertNew<GenresInfoEntity>();
        drama->setId(UUID());
        drama->setTmdbID(18);
        drama->setName(std::string("Drama"));
        heat->addGenresObject(drama);
        auto heat2 = ctx->insertNew<MovieInfoEntity>();
        heat2->setId(UUID());
        heat2->setTmdbID(950);
        heat2->setName(std::string("Heat 2"));
        heat2->setVoteAverage(6.0);
        heat2->setReleaseDate(Date(1.6e9));
        heat2->setCollection(collection);

        item("Heat.1080p.mkv", "Movie", 3, share)->setMovieInfo(heat);
        item("Heat.720p.mkv", "Movie", 5, share)->setMovieInfo(heat);
        item("Heat.local.mkv", "Movie", 1, std::nullopt)->setMovieInfo(heat);
        item("Heat2.mkv", "Movie", 2, share)->setMovieInfo(heat2);
        item("holiday.mp4", "Video", 4, localSource);

        show = ctx->insertNew<TVInfoEntity>();
        show->setId(showID);
        show->setTmdbID(1396);
        show->setName(std::string("Show"));
        show->setVoteAverage(9.0);
        show->setOverview(std::string("A show"));
        for (int number : {0, 1, 2, 3}) {
            auto season = ctx->insertNew<TVSeasonInfoEntity>();
            season->setId(UUID());
            season->setSeasonNumber(number);
            season->setTmdbID(100 + number);
            for (int e = 1; e <= 2 + number; ++e) {
                auto ep = ctx->insertNew<TVEpisodeInfoEntity>();
                ep->setId(UUID());
                ep->setEpisodeNumber(e);
                ep->setName("S" + std::to_string(number) + "E" + std::to_string(e));
                season->addEpisodesObject(ep);
            }
            show->addSeasonsObject(season);
        }
        episode("Show.S00E01.mkv", 0, 1, 9);
        episode("Show.S01E01.mkv", 1, 1, 8);
        episode("Show.S01E02.mkv", 1, 2, 7);
        episode("Show.S01E02.720p.mkv", 1, 2, 7.5);
        episode("Show.S01E03.mkv", 1, 3, 6)->setIsPrivacy(true);
        episode("Show.S03E01.mkv", 3, 1, 0.5);
        episode("Show.S03E02.mkv", 3, 2, 0.25)->setIsEnable(false);
    }

    // Set by a fixture's constructor: seed the app's shared store instead of a file of its own.
    bool onSharedStore = false;
    LocalDBManager* manager = nullptr;
    std::shared_ptr<NSManagedObjectContext> ctx;
    const UUID share{};
    const UUID localSource{};
    const UUID collectionID{};
    const UUID heatID{};
    const UUID showID{};
    std::shared_ptr<MovieCollectionInfoEntity> collection;
    std::shared_ptr<MovieInfoEntity> heat;
    std::shared_ptr<TVInfoEntity> show;
    std::map<std::string, UUID> ids;
    std::map<std::string, std::shared_ptr<MediaItemEntity>> rows;

private:
    std::unique_ptr<LocalDBManager> ownManager_;
};
