// The library's thumbnail operation against the real store, real FFmpeg and generated videos:
// which items get a thumbnail and an update notice, and that a failed grab announces nothing.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/GetMediaThumbnailOperation.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "TestSupport.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// How the item's file source stands in the store. "none" leaves the item's source id as MediaItem
// made it, "enabled" and "disabled" write a source row with that flag, and "deleted" gives the
// item the id of a source for which no row is written.
enum class Source { none, enabled, disabled, deleted };
// "posterOnly" still counts as lacking artwork: its case below expects a thumbnail, while the one
// with poster and backdrop expects none.
enum class Artwork { missing, posterAndBackdrop, posterOnly };
// "audioOnly" and "corrupt" pass a URL that exists but yields no picture, so the grab itself has
// to fail; "noURL" stops the operation before there is a file to open.
enum class Video { good, audioOnly, corrupt, noURL };

// The two keys a test needs afterwards: the id finds the notices about the item, the path finds
// its cached thumbnail.
struct Item {
    UUID id;
    std::string path;
};

// Rows written straight into the app's store, as the library writers leave them.
Item addItem(Source source, Artwork artwork, const std::string& name, MediaType type = MediaType::Video,
             std::optional<MediaItemTVInfo> show = std::nullopt) {
    // This is the app's shared store, so rows of earlier tests are still there. Tests therefore
    // look only at their own item and never count rows.
    auto& store = LocalDBManager::shared();
    auto ctx = store.managedContext();
    MediaItem item;
    // The id in the path keeps items of the same name apart. The thumbnail cache is keyed by the
    // path, so without it a picture made for one "remote" item would be found for the next one.
    item.path = "/Thumbnail tests/" + name + "-" + item.id.uuidString() + ".mkv";
    item.realPath = item.path;
    item.fileName = name;
    item.type = type;
    // The block has ended when performAndWait returns, which is why it may capture the locals by
    // reference.
    ctx->performAndWait([&] {
        if (source != Source::none) {
            FileSource fileSource;
            fileSource.name = name;
            fileSource.path = "/Thumbnail tests";
            fileSource.isEnable = source != Source::disabled;
            // Set before the row is filled from the item below; set later, the stored row would
            // lack the source id.
            item.fileSourceID = fileSource.id;
            if (source != Source::deleted) ctx->insertNew<FileSourceEntity>()->fill(fileSource);
        }
        auto row = ctx->insertNew<MediaItemEntity>();
        row->fill(item);
        // A test that needs a disabled item clears this flag again after the item is saved.
        row->setIsEnable(true);
        if (artwork != Artwork::missing) {
            MediaItemMovieInfo movie;
            movie.name = name;
            movie.posterImage = URL::string("https://image.example/poster.jpg");
            if (artwork == Artwork::posterAndBackdrop)
                movie.backdropImage = URL::string("https://image.example/backdrop.jpg");
            auto movieRow = ctx->insertNew<MovieInfoEntity>();
            movieRow->fill(movie);
            row->setMovieInfo(movieRow);
        }
        // Independent of the artwork argument: the show row brings its own images, so an episode
        // can have a show and no movie row.
        if (show) {
            auto showRow = ctx->insertNew<TVInfoEntity>();
            showRow->fill(*show);
            row->setTvInfo(showRow);
        }
    });
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns an Item.
    EXPECT_TRUE(store.coreDataStack().saveContext());
    return {item.id, item.path};
}

// Gives each kind of video as a file URL, or nothing for "noURL". Callers that dereference the
// result directly must therefore pass one of the other kinds.
std::optional<URL> videoURL(Video video) {
    switch (video) {
    case Video::good:
        return URL::fileURLWithPath(MediaFixtures::h264AacMkv());
    case Video::audioOnly:
        return URL::fileURLWithPath(MediaFixtures::audioOnlyFlacMka());
    case Video::corrupt:
        return URL::fileURLWithPath(MediaFixtures::bytesFile(48 * 1024, 11));
    case Video::noURL:
        return std::nullopt;
    }
    return std::nullopt;
}

// Every "kMediaItemUpdated" of the default centre with the thread it came on.
class UpdateNotices {
public:
    // Starts listening at once, so a test creates this object before it starts an operation; a
    // notice posted earlier is not seen. The callback holds "this", so the object has to stay
    // where it was built.
    UpdateNotices() {
        auto center = NotificationCenter::defaultCenter();
        guard_ = ObserverGuard(
            center, center->addObserver(kMediaItemUpdated, nullptr, nullptr, [this](const Notification& n) {
                // The callback runs on the thread that posts, which is a queue worker in the queue
                // tests, while the test's own thread reads the list.
                std::lock_guard lock(mutex_);
                auto it = n.userInfo.find(kUpdatedThumbnailDisplayItemKey);
                // The item starts out empty and is filled only when the key is there and holds a
                // DisplayMediaItem. A notice with a missing or different payload is still
                // recorded.
                Notice notice{std::this_thread::get_id(), std::nullopt, n.userInfo.size()};
                if (it != n.userInfo.end())
                    if (auto* item = std::any_cast<DisplayMediaItem>(&it->second)) notice.item = *item;
                notices_.push_back(notice);
            }));
    }
    // One notice as it arrived. The entry count lets a test check that the display item came
    // alone.
    struct Notice {
        std::thread::id thread;
        std::optional<DisplayMediaItem> item;
        size_t userInfoCount = 0;
    };
    // Returns the notices about one item as a copy taken under the lock, so the caller can read
    // them freely. A notice without a display item is returned for every id: it then spoils the
    // expected count or fails the check of its item, instead of being filtered out unseen.
    std::vector<Notice> about(const UUID& mediaItemId) {
        std::lock_guard lock(mutex_);
        std::vector<Notice> out;
        for (const auto& n : notices_)
            if (!n.item || n.item->mediaItemID == mediaItemId) out.push_back(n);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Notice> notices_;
    // Declared last and so destroyed first: the observer it guards writes to the mutex and the
    // list above, which must outlive it.
    ObserverGuard guard_;
};

// One row of the table below. "announced" stands for both results, the notice and the cached
// thumbnail, since a case expects both or neither. The name also becomes part of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct Case {
    const char* name;
    Source source;
    Artwork artwork;
    Video video;
    bool announced;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ThumbnailOperation : public ::testing::TestWithParam<Case> {};

// Stores an item as the case describes, runs the operation directly on the test's thread and then
// compares the notices and the thumbnail cache with the expectation.
TEST_P(ThumbnailOperation, ThumbnailAndNoticeOnlyForAnItemThatStillNeedsOne) {
    const Case& c = GetParam();
    UpdateNotices notices;
    Item item = addItem(c.source, c.artwork, c.name);
    std::optional<UUID> sourceId;
    // addItem returns no source id, so it is read back from the stored item. For "deleted" this is
    // an id that no source row has.
    if (c.source != Source::none) {
        MediaItem stored = **LocalDBManager::shared().fetchMediaItem(item.id, false);
        sourceId = stored.fileSourceID;
    }
    auto operation = std::make_shared<GetMediaThumbnailOperation>(videoURL(c.video), std::nullopt,
                                                                  std::nullopt, item.id, sourceId);
    // Called without a queue, so all the work happens before start() returns and the results can
    // be checked at once.
    operation->start();
    EXPECT_TRUE(operation->isFinished());

    auto seen = notices.about(item.id);
    const bool thumbnail =
        FFmpegThumbnailManager::shared().cachedThumbnailURL(item.path, std::nullopt).has_value();
    if (c.announced) {
        // ASSERT rather than EXPECT, because the lines after it read seen[0] and its item.
        ASSERT_EQ(seen.size(), 1u);
        ASSERT_TRUE(seen[0].item);
        EXPECT_EQ(seen[0].userInfoCount, 1u);
        EXPECT_EQ(seen[0].item->path, item.path);
        EXPECT_TRUE(thumbnail);
    } else {
        EXPECT_TRUE(seen.empty());
        EXPECT_FALSE(thumbnail);
    }
}

// The cases differ from "enabledSource" in few points each, so a failure names its cause.
// "sourceDeleted", for example, passes a good video and lacks artwork, and only the missing source
// row keeps it from being announced.
INSTANTIATE_TEST_SUITE_P(
    Items, ThumbnailOperation,
    ::testing::Values(Case{"enabledSource", Source::enabled, Artwork::missing, Video::good, true},
                      Case{"noSourceId", Source::none, Artwork::missing, Video::good, true},
                      Case{"posterButNoBackdrop", Source::enabled, Artwork::posterOnly, Video::good, true},
                      Case{"disabledSource", Source::disabled, Artwork::missing, Video::good, false},
                      Case{"sourceDeleted", Source::deleted, Artwork::missing, Video::good, false},
                      Case{"hasArtworkAgain", Source::enabled, Artwork::posterAndBackdrop, Video::good,
                           false},
                      Case{"noAccessURL", Source::enabled, Artwork::missing, Video::noURL, false},
                      // A grab that fails is not announced: the screens would redraw for nothing.
                      Case{"noVideoStream", Source::enabled, Artwork::missing, Video::audioOnly, false},
                      Case{"corruptFile", Source::none, Artwork::missing, Video::corrupt, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// An id without a row, as when an item is removed while its operation waits. The operation still
// has to reach the finished state, and since notices without an item count for every id, an empty
// payload would fail here too.
TEST(ThumbnailOperationItems, AMissingItemEndsQuietly) {
    UpdateNotices notices;
    UUID nowhere;
    auto operation = std::make_shared<GetMediaThumbnailOperation>(videoURL(Video::good), std::nullopt,
                                                                  std::nullopt, nowhere, std::nullopt);
    operation->start();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(notices.about(nowhere).empty());
}

// The enabled flag of the item itself does not stop the grab, unlike that of its file source,
// which does in the "disabledSource" case.
TEST(ThumbnailOperationItems, DisabledAndPrivateItemsStillGetTheirThumbnail) {
    UpdateNotices notices;
    Item item = addItem(Source::none, Artwork::missing, "private");
    // addItem leaves the row enabled, so the flags are changed on the stored row and saved before
    // the operation reads it.
    LocalDBManager::shared().managedContext()->performAndWait([&] {
        auto row = *LocalDBManager::shared().fetchMediaItemEntity(item.id, false);
        row->setIsEnable(false);
        row->setIsPrivacy(true);
    });
    ASSERT_TRUE(LocalDBManager::shared().coreDataStack().saveContext());
    // The operation is a temporary that is gone after this statement, so the test relies on
    // start() finishing its work before it returns.
    GetMediaThumbnailOperation(videoURL(Video::good), std::nullopt, std::nullopt, item.id, std::nullopt)
        .start();
    EXPECT_EQ(notices.about(item.id).size(), 1u);
}

// The notice for an episode must carry the tile of its show: type TV, the show's id and the title
// "Show", not the file name "episode".
TEST(ThumbnailOperationItems, AnEpisodeFileAnnouncesItsShowTile) {
    UpdateNotices notices;
    MediaItemTVInfo show;
    show.name = "Show";
    show.posterImage = URL::string("https://image.example/show.jpg"); // no backdrop: still lacks artwork
    Item item = addItem(Source::enabled, Artwork::missing, "episode", MediaType::TV, show);
    MediaItem stored = **LocalDBManager::shared().fetchMediaItem(item.id, false);
    // Checks that the link to the show was stored. Without it the operation would have no show to
    // announce and the checks below would mislead.
    ASSERT_EQ(stored.tvInfoId, show.id);

    GetMediaThumbnailOperation(videoURL(Video::good), std::nullopt, std::nullopt, item.id,
                               stored.fileSourceID)
        .start();
    auto seen = notices.about(item.id);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].item);
    EXPECT_EQ(seen[0].item->type, MediaType::TV);
    EXPECT_EQ(seen[0].item->tvID, show.id);
    EXPECT_EQ(seen[0].item->title, "Show");
}

// Cancelling does not remove an operation from its duties: it must still report that it is
// finished, because an operation queue waits for that and would otherwise never run empty.
TEST(ThumbnailOperationItems, CancelledWhileQueuedEndsWithoutWork) {
    UpdateNotices notices;
    Item item = addItem(Source::none, Artwork::missing, "cancelled");
    auto operation = std::make_shared<GetMediaThumbnailOperation>(videoURL(Video::good), std::nullopt,
                                                                  std::nullopt, item.id, std::nullopt);
    operation->cancel();
    operation->start();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(notices.about(item.id).empty());
    EXPECT_FALSE(FFmpegThumbnailManager::shared().cachedThumbnailURL(item.path, std::nullopt));
}

// Goes through the store's own queue instead of calling start(). Two grabs succeed and one fails,
// so the test also shows that a failure leaves the other operations' notices alone.
TEST(ThumbnailOperationQueue, TheStoreQueuesGrabsAndNoticesComeOnTheWorker) {
    UpdateNotices notices;
    auto& store = LocalDBManager::shared();
    Item first = addItem(Source::enabled, Artwork::missing, "queued-1");
    Item second = addItem(Source::none, Artwork::missing, "queued-2");
    Item failing = addItem(Source::none, Artwork::missing, "queued-3");
    // Dereferencing videoURL is fine for these entries, since "good" and "audioOnly" both have a
    // URL.
    for (const auto& [item, video] : {std::pair{first, Video::good}, std::pair{second, Video::good},
                                      std::pair{failing, Video::audioOnly}})
        store.getThumbnailOperation(**store.fetchMediaItem(item.id, false), *videoURL(video), std::nullopt,
                                    std::nullopt);
    // Before this returns a notice may still be on its way, and the counts below would depend on
    // timing.
    store.getMediaThumbnailOperationQueue->waitUntilAllOperationsAreFinished();

    for (const auto& item : {first, second}) {
        auto seen = notices.about(item.id);
        ASSERT_EQ(seen.size(), 1u) << item.path;
        EXPECT_NE(seen[0].thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(notices.about(failing.id).empty());
}

} // namespace

namespace {

TEST(ThumbnailOperationNetwork, TheItemsCredentialReachesTheServer) {
    HttpFake server;
    auto guarded = HttpFake::Response::file(MediaFixtures::h264AacMp4(), "video/mp4");
    // The route asks for this token, so the video can be read only when the operation passes the
    // same one on.
    guarded.bearerToken = "drive-token";
    server.route("/stream.mp4", guarded);
    UpdateNotices notices;
    // An empty bearer sends no credential at all, which is a different case from sending a wrong
    // one.
    struct Attempt {
        std::optional<std::string> bearer;
        bool announced;
    };
    for (const auto& attempt : {Attempt{std::nullopt, false}, Attempt{std::string("wrong"), false},
                                Attempt{std::string("drive-token"), true}}) {
        // A new item for each attempt, so that neither the notices nor the cached thumbnail of an
        // earlier attempt count for this one. The expected counts are 0, 0 and 1.
        Item item = addItem(Source::none, Artwork::missing, "remote");
        GetMediaThumbnailOperation(URL::string(server.url("/stream.mp4")), std::nullopt, attempt.bearer,
                                   item.id, std::nullopt)
            .start();
        EXPECT_EQ(notices.about(item.id).size(), attempt.announced ? 1u : 0u)
            << attempt.bearer.value_or("none");
    }
}

TEST(ThumbnailOperationQueue, EachBatchIsWatchedUntilTheQueueRunsEmpty) {
    auto systemLog = std::make_shared<CapturedSystemLog>();
    CXLogger::configure({systemLog, freshFolder("thumbnail-queue-logs")});
    // Kept so that the level can be put back. The watched lines are debug lines and appear only
    // with the debug flag added.
    const unsigned level = CXLogger::dynamicLogLevel();
    CXLogger::setDynamicLogLevel(level | CXLogger::debugFlag);
    auto& store = LocalDBManager::shared();
    // The wait inside the loop empties the queue between the batches, so the second batch shows
    // that watching starts again after it has ended once.
    for (int batch = 0; batch < 2; ++batch) {
        Item item = addItem(Source::none, Artwork::missing, "watched-" + std::to_string(batch));
        store.getThumbnailOperation(**store.fetchMediaItem(item.id, false), *videoURL(Video::good),
                                    std::nullopt, std::nullopt);
        store.getMediaThumbnailOperationQueue->waitUntilAllOperationsAreFinished();
    }
    // Flushed before the captured lines are read, so that none is still waiting in the logger.
    // Level and logger are restored before the assertions, because a failing ASSERT leaves the
    // test at once.
    CXLogger::flush();
    CXLogger::setDynamicLogLevel(level);
    std::vector<std::string> watch;
    for (const auto& line : systemLog->lines())
        if (line.find("getThumbnailOperation - ") != std::string::npos) watch.push_back(line);
    CXLogger::reset();
    // Per batch: the start line, the count rising to 1 and falling to 0, then the end line.
    const std::vector<std::string> oneBatch{
        "[D] getThumbnailOperation - start get media thumbnail operation mediaItem: watched-",
        "[D] getThumbnailOperation - Observe getMediaThumbnailOperationQueue operationCount = 1",
        "[D] getThumbnailOperation - Observe getMediaThumbnailOperationQueue operationCount = 0",
        "[D] getThumbnailOperation - getMediaThumbnailOperationQueue finished"};
    // Two batches of four lines, so exactly 8; an observer left over from the first batch would
    // add lines to the second.
    ASSERT_EQ(watch.size(), 2 * oneBatch.size());
    for (size_t i = 0; i < watch.size(); ++i)
        EXPECT_EQ(watch[i].rfind(oneBatch[i % oneBatch.size()], 0), 0u) << watch[i];
}

// A link planted where the thumbnails are kept: in the thumbnail's own place (pointing nowhere
// yet, so that the thumbnail counts as missing) or in the folder's. Nothing is written where it
// points; the link is set aside and the thumbnail made in the container.
TEST(ThumbnailFiles, ALinkWhereThumbnailsAreKeptIsSetAsideAndNotWrittenThrough) {
    namespace fs = std::filesystem;
    auto& thumbnails = FFmpegThumbnailManager::shared();
    const fs::path folder = fs::path(FileManager::defaultManager().cachesDirectory()) / "Thumbnails";
    // Beside the container and not in it, so anything that appears there was written through the
    // link. LUMORA_HOME has to be set for this test.
    const fs::path outside = fs::path(std::getenv("LUMORA_HOME")).parent_path() / "outside-thumbnails";
    for (const bool folderPlanted : {false, true}) {
        SCOPED_TRACE(folderPlanted ? "the folder a link" : "the thumbnail a link");
        // A key for each round, so the second one cannot be answered with the picture of the
        // first.
        const std::string key = folderPlanted ? "planted-folder" : "planted-file";
        const fs::path thumbnail = folder / FFmpegThumbnailManager::cacheFileName(key, std::nullopt);
        fs::remove_all(outside);
        fs::create_directories(outside);
        // The place must be free before a link can be created there. remove_all removes a link
        // itself and does not follow it.
        fs::remove_all(folder);
        if (folderPlanted) {
            fs::create_symlink(outside, folder);
        } else {
            fs::create_directories(folder);
            // The target does not exist, so a writer that follows the link would create
            // picture.jpg and "outside" would no longer be empty.
            fs::create_symlink(outside / "picture.jpg", thumbnail);
        }
        ASSERT_TRUE(thumbnails.generateThumbnail(URL::fileURLWithPath(MediaFixtures::h264AacMkv()), key,
                                                 std::nullopt, 320, std::nullopt, std::nullopt));
        EXPECT_TRUE(fs::is_empty(outside)) << "written through the link";
        // symlink_status looks at the entry itself. A plain is_directory(folder) would also accept
        // a link to a directory, which is what must be gone.
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(folder)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(thumbnail)));
        EXPECT_GT(fs::file_size(thumbnail), 0u);
        // The link is looked for beside its old place: in the caches directory for the folder, as
        // "Thumbnails.link-" with some ending, and in the thumbnail folder for the file.
        const fs::path planted = folderPlanted ? folder : thumbnail;
        bool aside = false;
        for (auto& entry : fs::directory_iterator(planted.parent_path()))
            aside |= entry.path().filename().string().starts_with(planted.filename().string() + ".link-") &&
                     fs::is_symlink(entry.symlink_status());
        EXPECT_TRUE(aside) << "the link is kept aside";
    }
}

} // namespace
