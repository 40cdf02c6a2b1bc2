// Saving scanned items into a real store (shared metadata rows, waiting episodes, the cloud push
// and the thumbnail grab, concurrent saves of one file) and the clean-up of dirty items.
#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/tests/ShareStoreFixture.h"
#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Runs the media-item save paths and the dirty-item clean-up against a real store, then checks the
// rows, the cloud submissions and the thumbnail queue. Items go in one at a time, in a batch or by
// file URL, where the name is scraped first. Most tests that count grabs or save by URL suspend
// the thumbnail queue, then cancel before resuming it so that no grab does its work. The proxy and
// the submission log are shared between tests, so counts start from a mark taken earlier.
class SaveMediaItem : public ShareStore {
protected:
    // The collection and genre ids are fixed, so two movies built here point at the same metadata
    // whatever their own id and name. The tests use that to see rows being reused.
    MediaItemMovieInfo movie(int64_t tmdbID, const std::string& name) {
        MediaItemMovieInfo m;
        m.tmdbID = tmdbID;
        m.name = name;
        MediaItemMovieCollectionInfo collection;
        collection.tmdbID = 10;
        collection.name = "Saga";
        m.collectionInfo = collection;
        MediaItemGenresInfo genre;
        genre.tmdbID = 18;
        genre.name = "Drama";
        m.genresInfoList = std::vector<MediaItemGenresInfo>{genre};
        return m;
    }

    MediaItemTVInfo show(std::vector<int64_t> seasons) {
        MediaItemTVInfo s;
        s.tmdbID = 1396;
        s.name = "Show";
        // Creates the list even when no seasons are given, so a show without seasons has an empty
        // list and not an absent one.
        s.seasonInfoList.emplace();
        for (auto n : seasons) {
            auto season = MediaItemTVSeasonInfo::fromSeasonNumber(n);
            // The id follows from the season number, season 3 becoming 103, so show({1, 2}) and
            // show({1, 2, 3}) agree on the first two seasons.
            season.tmdbID = 100 + n;
            s.seasonInfoList->push_back(season);
        }
        return s;
    }

    // The media-item saves handed to the engine, with the switch each item went with.
    std::vector<std::string> pushes() {
        std::vector<std::string> out;
        for (const auto& s : StorePushes::shared().submissionsSince(logStart)) {
            if (s.operation != "addMediaItemToCloud") continue;
            for (const auto& item : s.items) {
                // A submission can carry records of other types; the cast gives null for those and
                // they are skipped.
                auto* media = dynamic_cast<const CloudSyncMediaItemRecord*>(item.get());
                if (!media) continue;
                // Turns a push into one line of text that a test can compare whole. An item whose
                // switch is unset reads as disabled.
                out.push_back("addMediaItemToCloud " + media->item().id.uuidString() +
                              (media->item().isEnable.value_or(false) ? " enabled" : " disabled") +
                              (s.mergeSubmission ? " merge:true" : " merge:false"));
            }
        }
        return out;
    }
};

TEST_F(SaveMediaItem, StoresTheItemPushesItAndQueuesItsThumbnail) {
    // Suspended so that the queued grab stays in the queue and can be counted.
    manager->getMediaThumbnailOperationQueue->setSuspended(true);
    auto item = scanned("/media/Heat.mkv");
    item.type = MediaType::Movie;
    item.movieInfo = movie(949, "Heat");
    auto tile =
        manager->saveNewMediaItem(item, std::nullopt, URL::fileURLWithPath("/media/Heat.mkv", false), false);
    ASSERT_TRUE(tile.ok());
    ASSERT_TRUE(*tile);
    EXPECT_EQ((*tile)->type, MediaType::Movie);
    EXPECT_EQ((*tile)->title, "Heat");
    EXPECT_EQ(pushes(), std::vector<std::string>{"addMediaItemToCloud " + item.id.uuidString() + " enabled merge:true"});
    EXPECT_EQ(manager->getMediaThumbnailOperationQueue->operationCount(), 1u);

    // The same file again: nothing stored, pushed or queued.
    auto again = manager->saveNewMediaItem(scanned("/media/Heat.mkv"), std::nullopt,
                                           URL::fileURLWithPath("/media/Heat.mkv", false), false);
    ASSERT_TRUE(again.ok());
    // The save worked but gave no tile: a file already stored is an empty answer, not an error.
    // Callers have to test both layers of the result.
    EXPECT_FALSE(*again);
    EXPECT_EQ(count("MediaItemEntity"), 1);
    EXPECT_EQ(pushes().size(), 1u);
    EXPECT_EQ(manager->getMediaThumbnailOperationQueue->operationCount(), 1u);
    // Cancelled before the queue resumes; the other way round, the grab could start on a file that
    // does not exist.
    manager->getMediaThumbnailOperationQueue->cancelAllOperations();
    manager->getMediaThumbnailOperationQueue->setSuspended(false);

    // A second file of the movie reuses every metadata row, which keeps its fields.
    auto version = scanned("/media/Heat.720p.mkv");
    // Same movie id with another name. The stored row wins, so the look-up below still reads
    // "Heat".
    version.movieInfo = movie(949, "Renamed");
    // The last argument is true for an item that came from the cloud, which is why the push count
    // stays at one.
    ASSERT_TRUE(*manager->saveNewMediaItem(version, std::nullopt, std::nullopt, true));
    EXPECT_EQ(count("MovieInfoEntity"), 1);
    EXPECT_EQ(count("MovieCollectionInfoEntity"), 1);
    EXPECT_EQ(count("GenresInfoEntity"), 1);
    EXPECT_EQ(manager->fetchMediaItemAtPath(share.id, "/media/Heat.720p.mkv")->value().movieInfo->name,
              "Heat");
    EXPECT_EQ(pushes().size(), 1u) << "an item from the cloud is not pushed back";

    auto gone = scanned("/media/x.mkv");
    // No source has this id. The save answers with no tile and stores nothing, so the count stays
    // at the two Heat files.
    gone.fileSourceID = UUID();
    EXPECT_FALSE(*manager->saveNewMediaItem(gone, std::nullopt, std::nullopt, false));
    EXPECT_EQ(count("MediaItemEntity"), 2);
}

// The queue outlives the manager (its grabs still run as the app quits): the grab that ends
// after the manager has gone, and the queue's count observer it calls, touch nothing of it.
TEST_F(SaveMediaItem, AGrabEndingAfterItsManagerHasGoneTouchesNothingOfIt) {
    // Taken out before the manager is reset, as the queue is still needed afterwards.
    const auto queue = manager->getMediaThumbnailOperationQueue;
    queue->setSuspended(true);
    manager->getThumbnailOperation(scanned("/media/Heat.mkv"), URL::fileURLWithPath("/media/Heat.mkv", false),
                                   std::nullopt, std::nullopt);
    ASSERT_EQ(queue->operationCount(), 1u);
    // Both handles are dropped while the grab is still waiting, so whatever the queue does from
    // here on happens without them.
    ctx.reset();
    manager.reset();
    queue->cancelAllOperations();
    // The queue has to resume before the wait: a suspended queue starts nothing, not even
    // cancelled operations, and the wait would not end.
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(SaveMediaItem, ANewShowTakesTheEpisodesWaitingForIt) {
    auto early = scanned("/media/Show.S01E02.mkv");
    // Names a show that the store does not hold yet. The item is saved without a show and can be
    // found by this id later.
    early.relatedTmdbTVID = 1396;
    early.seasonNumber = 1;
    early.episodeNumber = 2;
    auto unnumbered = scanned("/media/Show.extra.mkv");
    unnumbered.relatedTmdbTVID = 1396;
    ASSERT_TRUE(*manager->saveNewMediaItem(early, std::nullopt, std::nullopt, true));
    ASSERT_TRUE(*manager->saveNewMediaItem(unnumbered, std::nullopt, std::nullopt, true));

    auto first = scanned("/media/Show.S01E01.mkv");
    first.type = MediaType::TV;
    first.seasonNumber = 1;
    first.episodeNumber = 1;
    // The show record comes with this episode, and saving it is what attaches the episode stored
    // earlier.
    auto tile = manager->saveNewMediaItem(first, show({1, 2}), std::nullopt, true);
    ASSERT_TRUE(tile.ok() && *tile);
    EXPECT_EQ((*tile)->type, MediaType::TV);
    // The record lists seasons 1 and 2, but both attached episodes belong to season 1, so the tile
    // counts one.
    EXPECT_EQ((*tile)->seasonsCount, 1);

    auto attached = manager->fetchMediaItemAtPath(share.id, "/media/Show.S01E02.mkv");
    EXPECT_EQ((*attached)->type, MediaType::TV);
    EXPECT_TRUE((*attached)->tvInfoId);
    EXPECT_FALSE((*manager->fetchMediaItemAtPath(share.id, "/media/Show.extra.mkv"))->tvInfoId)
        << "a file without season and episode keeps waiting";

    // A later episode whose record lists a third season adds only that season.
    auto third = scanned("/media/Show.S03E01.mkv");
    third.seasonNumber = 3;
    third.episodeNumber = 1;
    ASSERT_TRUE(*manager->saveNewMediaItem(third, show({1, 2, 3}), std::nullopt, true));
    EXPECT_EQ(count("TVInfoEntity"), 1);
    // Seasons 1 and 2 are reused and season 3 is added: three rows, where storing each list afresh
    // would give five.
    EXPECT_EQ(count("TVSeasonInfoEntity"), 3);
    int64_t seasons = 0;
    // Counts through the show's own relation as well, since a season row that was stored but not
    // linked would pass the row count. The entity is read inside performAndWait, on its context's
    // queue.
    ctx->performAndWait([&] { seasons = (*manager->fetchTVInfoEntity(1396))->seasons().size(); });
    EXPECT_EQ(seasons, 3);
}

// The look-up for an existing row and the insert must act as one step. If two savers could both
// look before either inserted, there would be two rows and two pushes.
TEST_F(SaveMediaItem, TenConcurrentSavesOfOneFileStoreOneRow) {
    std::atomic<int> tiles{0}, failures{0};
    std::vector<std::thread> savers;
    for (int i = 0; i < 10; ++i)
        savers.emplace_back([&] {
            // Each saver brings its own item for the same path. One gets a tile and the other nine
            // a successful empty answer, so losing the race is not a failure.
            auto result =
                manager->saveNewMediaItem(scanned("/media/same.mkv"), std::nullopt, std::nullopt, false);
            if (!result.ok())
                ++failures;
            else if (*result)
                ++tiles;
        });
    // The joins come before the checks, so the counters are final and no thread still uses the
    // locals it captured by reference.
    for (auto& t : savers)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(tiles, 1);
    EXPECT_EQ(count("MediaItemEntity"), 1);
    EXPECT_EQ(pushes().size(), 1u);
}

TEST_F(SaveMediaItem, ALocalFileIsScrapedByItsNameAndStoredOnce) {
    auto documents =
        FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory).front().path();
    std::string path = documents + "/Heat.1995.mkv";
    // The content does not matter, but the file has to exist: a missing path that is not in the
    // library gives no item.
    std::ofstream(path) << "not really a video";
    // The grab is queued, not run: a manager must not go while its grabs still run.
    manager->getMediaThumbnailOperationQueue->setSuspended(true);
    auto& proxy = sharedScrapperProxy();
    proxy.serve("GET", "scrape/movie", ScrapperProxyFake::fixture("scrape-movie-match.json"));
    // The proxy is shared, so its log may already hold requests; the checks compare with this mark
    // and not with zero.
    size_t scrapesBefore = proxy.requests("scrape/movie").size();

    std::optional<DisplayMediaItem> announced;
    auto observer = NotificationCenter::defaultCenter()->addObserver(
        "kMediaItemUpdated", nullptr, nullptr, [&](const Notification& n) {
            // Keeps a copy of the tile from the notification. It is read straight after the save,
            // so the announcement must have come by the time the completion signals.
            if (auto it = n.userInfo.find("newDisplayMediaItem"); it != n.userInfo.end())
                announced = std::any_cast<DisplayMediaItem>(it->second);
        });
    // Makes the callback save synchronous. The callback writes to locals by reference, which is
    // sound because the wait keeps this frame alive until it has signalled.
    auto save = [&](const std::string& file) {
        DispatchSemaphore done(0);
        std::optional<MediaItem> result;
        manager->saveMediaItem(URL::fileURLWithPath(file, false), 0.25, [&](std::optional<MediaItem> item) {
            result = std::move(item);
            done.signal();
        });
        done.wait();
        return result;
    };
    auto first = save(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->movieInfo->name, "Heat");
    // 0.25 has an exact binary form, so plain equality is enough for the progress.
    EXPECT_EQ(first->progress, 0.25);
    // A file opened by its URL alone belongs to no source, unlike the overload in the next test,
    // which is given one.
    EXPECT_FALSE(first->fileSourceID);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->mediaItemID, first->id);
    auto scrapes = proxy.requests("scrape/movie");
    ASSERT_EQ(scrapes.size(), scrapesBefore + 1);
    // The title the name analyser finds in "Heat.1995".
    EXPECT_EQ(scrapes.back().item("title"), std::string("Heat"));
    EXPECT_TRUE(scrapes.back().signatureValid);

    auto second = save(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id) << "the stored item, not a new one";
    // The repeat is answered from the store before any scrape, so the request count does not move.
    EXPECT_EQ(proxy.requests("scrape/movie").size(), scrapesBefore + 1);
    EXPECT_FALSE(save(documents + "/missing.mkv")) << "a missing file that is not in the library";
    // The observer captures a local by reference and has to be removed before the test ends.
    NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_EQ(count("MediaItemEntity"), 1);
    EXPECT_EQ(manager->getMediaThumbnailOperationQueue->operationCount(), 1u) << "the new item's thumbnail";
    manager->getMediaThumbnailOperationQueue->cancelAllOperations();
    manager->getMediaThumbnailOperationQueue->setSuspended(false);
}

TEST_F(SaveMediaItem, AFileOfASourceIsStoredWithItsSource) {
    auto documents =
        FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory).front().path();
    std::string path = documents + "/Show.S01E03.mkv";
    std::ofstream(path) << "not really a video";
    manager->getMediaThumbnailOperationQueue->setSuspended(true);
    auto& proxy = sharedScrapperProxy();
    proxy.serve("GET", "scrape/tv", ScrapperProxyFake::fixture("scrape-tv-no-data.json"));
    size_t scrapesBefore = proxy.requests("scrape/tv").size();
    URL url = URL::fileURLWithPath(path, false);
    auto save = [&] {
        DispatchSemaphore done(0);
        std::optional<MediaItem> result;
        // This overload takes the file object and the source. The file lies on disk, but the
        // source decides how it is treated, as the two absent request fields below show.
        manager->saveMediaItem(url, LocalFileObject::make(url), share, [&](std::optional<MediaItem> item) {
            result = std::move(item);
            done.signal();
        });
        done.wait();
        return result;
    };
    auto first = save();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fileSourceID, share.id);
    auto scrapes = proxy.requests("scrape/tv");
    ASSERT_EQ(scrapes.size(), scrapesBefore + 1) << "an episode mark asks for a show";
    EXPECT_FALSE(scrapes.back().item("content_hash")) << "a share's files carry no content hash";
    EXPECT_FALSE(scrapes.back().item("provider_type"));
    EXPECT_EQ(first->type, MediaType::Video) << "the proxy found no show";
    // Even without a match the item was stored, so the second save finds it by its source and path
    // and asks the proxy nothing.
    EXPECT_EQ(save()->id, first->id);
    EXPECT_EQ(proxy.requests("scrape/tv").size(), scrapesBefore + 1);
    EXPECT_EQ(count("MediaItemEntity"), 1);
    manager->getMediaThumbnailOperationQueue->cancelAllOperations();
    manager->getMediaThumbnailOperationQueue->setSuspended(false);
}

class DirtyItems : public SaveMediaItem {
protected:
    std::string documents() {
        return FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory).front().path();
    }
    // Waits for the queued pass and the favourites clean-up queued behind it.
    void runPass(bool checkLocalFileSources) {
        manager->clearAllDirtyMediaItems(checkLocalFileSources);
        // One empty block is not enough. The first returns once the pass has run, but the clean-up
        // that the pass queues can land behind it; the second block returns after that too.
        ctx->performAndWait([] {});
        ctx->performAndWait([] {});
    }
    // The folder name starts with a slash and is appended to the Documents path, while the
    // relative path keeps it alone. The row is only inserted, so the test still has to save the
    // context.
    FileSource localSource(const std::string& folder, const UUID& provider) {
        FileSource source;
        source.name = folder;
        source.providerType = FileSourceProviderType::Local;
        source.providerId = provider;
        source.path = documents() + folder;
        source.relativePathForDocumentsSandBox = folder;
        ctx->performAndWait([&] { ctx->insertNew<FileSourceEntity>()->fill(source); });
        return source;
    }
    // Inserts the row directly, past the save logic, so a test can plant items that a normal save
    // would turn away, such as one whose source does not exist.
    UUID addItem(const std::string& path, std::optional<UUID> source) {
        auto item = scanned(path);
        item.fileSourceID = source;
        ctx->performAndWait([&] { ctx->insertNew<MediaItemEntity>()->fill(item); });
        return item.id;
    }
};

TEST_F(DirtyItems, RemovesOnlyWhatIsReallyGone) {
    std::filesystem::create_directories(documents() + "/Kept");
    // Clears what an earlier run may have left, since the test depends on these folders being
    // absent.
    std::filesystem::remove_all(documents() + "/Deleted");
    std::filesystem::remove_all(documents() + "/Unmounted");
    FileSourceProvider provider;
    provider.name = "Phone";
    provider.type = FileSourceProviderType::Local;
    provider.path = documents() + "/Deleted";
    provider.relativePathForDocumentsSandBox = "/Deleted";
    ctx->performAndWait([&] { ctx->insertNew<FileSourceProviderEntity>()->fill(provider); });
    auto kept = localSource("/Kept", UUID());
    auto deleted = localSource("/Deleted", provider.id);
    // Here the parent folder is missing as well, whereas the parent of "/Deleted" is Documents,
    // which exists. That difference decides which of the two sources goes.
    auto unmounted = localSource("/Unmounted/Movies", UUID());
    // An id with no source row behind it, standing on the two items below for a source that has
    // vanished.
    UUID vanished;
    addItem("/media/a.mkv", share.id);
    // No file is written for this item. It still survives both passes, because its source and that
    // source's folder are there.
    addItem("/Kept/a.mkv", kept.id);
    addItem("/Deleted/a.mkv", deleted.id);
    addItem("/Unmounted/Movies/a.mkv", unmounted.id);
    const UUID vanishedItems[] = {addItem("/old/b.mkv", vanished), addItem("/old/c.mkv", vanished)};
    std::string download = documents() + "/opened.mkv";
    std::ofstream(download) << "x";
    addItem(download, std::nullopt);
    addItem(documents() + "/opened-and-deleted.mkv", std::nullopt);
    ASSERT_TRUE(manager->coreDataStack().saveContext());

    std::atomic<int> updates{0};
    auto observer = NotificationCenter::defaultCenter()->addObserver("kMediaItemUpdated", nullptr, nullptr,
                                                                     [&](const Notification&) { ++updates; });
    runPass(false);
    // Eight items went in. Two of the vanished source and one opened file are gone, which leaves
    // five.
    EXPECT_EQ(count("MediaItemEntity"), 5)
        << "the vanished source's two items and the opened file that is gone";
    // Two items of one source give one announcement, and the removed opened file adds none.
    EXPECT_EQ(updates, 1) << "one announcement per vanished source";
    EXPECT_EQ(count("FileSourceEntity"), 4) << "without the check every Local source stays";

    runPass(true);
    NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_EQ(count("FileSourceEntity"), 3) << "only the source whose folder was deleted";
    // Five less the deleted source's one item; those of the share, "/Kept", "/Unmounted" and the
    // opened file that exists remain.
    EXPECT_EQ(count("MediaItemEntity"), 4) << "with its item";
    EXPECT_FALSE(*manager->fetchFileSource(deleted.id));
    EXPECT_TRUE(*manager->fetchFileSource(unmounted.id))
        << "its parent folder is missing too: not taken as deleted";
    EXPECT_FALSE(*manager->fetchFileSourceProvider(provider.id)) << "the provider's own folder is gone";
    EXPECT_TRUE(*manager->fetchMediaItemAtPath(std::nullopt, download));
    EXPECT_FALSE(*manager->fetchMediaItemAtPath(std::nullopt, documents() + "/opened-and-deleted.mkv"));
    // The local variable hides the method of the same name from its own declaration on, so the
    // call needs this->.
    auto calls = this->calls();
    for (const auto& call : calls)
        for (const auto& id : vanishedItems)
            EXPECT_EQ(call.find(id.uuidString()), std::string::npos)
                << "the items of a vanished source have no cloud records left to delete: " << call;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "deleteFileSourceToCloud " + deleted.id.uuidString()),
              calls.end())
        << "the deleted source's record goes from the cloud too";
}

TEST_F(DirtyItems, AFailedReadRemovesNothing) {
    // Its source id is unknown, so a pass that took the failed read for an empty list would remove
    // it.
    addItem("/old/b.mkv", UUID());
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    // A second connection drops the table while the manager has the store open, so the manager
    // learns of it only when its read fails.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"FileSourceEntity\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    runPass(true);
    EXPECT_EQ(count("MediaItemEntity"), 1) << "an unreadable source list is not an empty one";
}

} // namespace

// A drive's file without artwork asks for the drive's thumbnail; any other file does not.
TEST_F(SaveMediaItem, ADriveFileWithoutArtworkFetchesTheDrivesThumbnail) {
    HttpFake server;
    // The body need not be an image: the test counts requests for the link and does not look at
    // what was made of the answer.
    server.route("/thumb.png", HttpFake::Response::text("not a picture"));
    manager->getMediaThumbnailOperationQueue->setSuspended(true);
    // No match, so no artwork.
    sharedScrapperProxy().serve("GET", "scrape/movie", ScrapperProxyFake::fixture("scrape-code-3.json"));
    struct Case {
        const char* name;
        bool fromDrive;
        size_t fetches;
    } cases[] = {
        {"drive-file", true, 1},
        {"share-file", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("/media/") + c.name + ".mkv";
        auto file = std::make_shared<FileObject>(std::nullopt, std::string(c.name) + ".mkv", path);
        file->setIsFromCloudDrive(c.fromDrive);
        // Both files carry the link, so the drive flag is the only thing that can account for the
        // different counts.
        file->setThumbnailLink(server.url("/thumb.png"));
        DispatchSemaphore done(0);
        manager->saveMediaItem(*URL::string(server.url(path)), file, share,
                               [&](std::optional<MediaItem>) { done.signal(); });
        done.wait();
        // The order matters: the save has to finish first, otherwise a fetch could be queued after
        // this empty block and be missed by the count.
        CXUtils::saveCloudThumbnailQueue()->sync([] {}); // a fetch asked for has run
        EXPECT_EQ(server.requests("/thumb.png").size(), c.fetches);
        // Without this the drive file's request would still be in the log when the share file
        // expects none.
        server.clearLog();
    }
    manager->getMediaThumbnailOperationQueue->cancelAllOperations();
    manager->getMediaThumbnailOperationQueue->setSuspended(false);
}

using LocalBatchSave = DirtyItems;

// Scanned files of a Local source saved together, each answered in its place as a single save
// would answer it: a file opened before from its URL keeps its row and joins the source, a file
// already stored gives nothing, one in a private folder recorded under another container is
// private; a row the store refuses costs only that file.
TEST_F(LocalBatchSave, EachFileIsStoredAndAnsweredAsASingleSaveWould) {
    UUID provider;
    auto films = localSource("/Films", provider);
    auto local = [&](const std::string& name) {
        auto item = scanned(documents() + "/Films/" + name);
        item.fileSourceID = films.id;
        item.fileSourceProviderID = provider;
        item.fileSourceProviderType = FileSourceProviderType::Local;
        return item;
    };
    // Stands for a file opened earlier from its URL: same path as the batch item, but no source.
    UUID stray = addItem(documents() + "/Films/Opened.mkv", std::nullopt);
    auto stored = local("Stored.mkv");
    ctx->performAndWait([&] { ctx->insertNew<MediaItemEntity>()->fill(stored); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    // Recorded under another container, so it covers "Private/B.mkv" only when both paths are
    // compared from Documents on.
    ASSERT_TRUE(manager->addPrivacyFolder("/var/old-container/Documents/Films/Private", std::nullopt, films.id,
                                          provider, FileSourceProviderType::Local, std::nullopt));

    auto save = [&](const std::vector<MediaItem>& items) {
        // The three lists run in parallel, one entry per item, so the empty show and URL lists are
        // made as long as the items.
        return manager->saveNewMediaItems(items, std::vector<std::optional<MediaItemTVInfo>>(items.size()),
                                          std::vector<std::optional<URL>>(items.size()), false);
    };
    std::vector<MediaItem> items{local("A.mkv"), local("Opened.mkv"), local("Stored.mkv"), local("Private/B.mkv")};
    auto tiles = save(items);
    ASSERT_EQ(tiles.size(), items.size());
    for (const auto& tile : tiles)
        ASSERT_TRUE(tile.ok());
    ASSERT_TRUE(*tiles[0]);
    EXPECT_EQ(tiles[0]->value().mediaItemID, items[0].id);
    ASSERT_TRUE(*tiles[1]);
    // The tile carries the id of the existing row and not that of the batch item, whose own id is
    // not used.
    EXPECT_EQ(tiles[1]->value().mediaItemID, stray) << "the stray row joins the source";
    EXPECT_FALSE(*tiles[2]) << "already stored";
    ASSERT_TRUE(*tiles[3]);
    auto joined = manager->fetchMediaItemAtPath(films.id, documents() + "/Films/Opened.mkv");
    ASSERT_TRUE(joined.ok() && *joined);
    EXPECT_EQ((*joined)->id, stray);
    auto hidden = manager->fetchMediaItemAtPath(films.id, documents() + "/Films/Private/B.mkv");
    ASSERT_TRUE(hidden.ok() && *hidden);
    EXPECT_TRUE((*hidden)->isPrivacy);
    EXPECT_FALSE(manager->fetchMediaItemAtPath(films.id, documents() + "/Films/A.mkv")->value().isPrivacy);
    // Two rows were there before and the batch adds A and B. Opened joined its old row and Stored
    // added nothing, so there are four.
    EXPECT_EQ(count("MediaItemEntity"), 4);

    // An id the store already holds: that file fails, the other is stored.
    auto clash = local("Clash.mkv");
    // The clashing item goes first, so the file after it shows that the batch carries on past a
    // refused row.
    clash.id = stored.id;
    auto more = save({clash, local("C.mkv")});
    ASSERT_EQ(more.size(), 2u);
    EXPECT_FALSE(more[0].ok());
    ASSERT_TRUE(more[1].ok() && *more[1]);
    EXPECT_EQ(count("MediaItemEntity"), 5);
    // The refused item leaves no row behind; C.mkv alone takes the count from four to five.
    EXPECT_FALSE(*manager->fetchMediaItemAtPath(films.id, documents() + "/Films/Clash.mkv"));
}
