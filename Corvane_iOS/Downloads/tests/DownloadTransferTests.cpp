/*
 * Runs downloads through the shared manager against loopback peers and checks what each one leaves
 * behind: status and error, the file on disk, the stored list, the library entry and the posted
 * notices. A test lays out a body or an answer, adds a task through the fixture, waits for a
 * status and then reads the record. Tests that need a moment in mid-transfer use the slow peer
 * address, and put blocks on the session's delegate queue to hold its events back or to learn that
 * they have passed. Tests that depend on queue width store the setting first and then build a
 * second manager, which becomes the shared one before tasks are added.
 */
#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"
#include "tests/support/SelfSignedServer.h"

#include <atomic>
#include <utility>

using namespace downloadtests;

namespace {

class DownloadTransfer : public DownloadTest {};

TEST_F(DownloadTransfer, AFinishedVideoLandsByteExactUnderAFreeNameAndEntersTheLibrary) {
    const auto bytes = randomBytes(3 << 20);
    auto url = Peers::publish(writeTemp("Movie.mkv", bytes));
    // A file of that name is already there.
    std::ofstream(downloaded("Movie.mkv")) << "earlier";
    // Both listeners stand before the task is added, because they record only what is posted after
    // they register.
    DownloadNoticeLog notices;
    std::atomic<int> libraryNotices{0};
    auto center = NotificationCenter::defaultCenter();
    // The block holds the counter by reference, so the guard is declared after it and is destroyed
    // first.
    ObserverGuard guard(center, center->addObserver(kRecentlyPlayedUpdated, nullptr, nullptr,
                                                    [&](const Notification&) { ++libraryNotices; }));

    auto task = add(url, "Movie.mkv", 0.25);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished)) << int(task->status());

    // One copy of the record is taken here, so the checks below all look at the same state.
    auto info = task->taskInfo();
    // The taken name gets its number before the extension, and the record's own name changes along
    // with the path.
    EXPECT_EQ(info.fileName, "Movie(1).mkv");
    ASSERT_TRUE(info.downloadedPath);
    EXPECT_EQ(*info.downloadedPath, downloaded("Movie(1).mkv"));
    EXPECT_EQ(readAll(downloaded("Movie(1).mkv")), bytes);
    EXPECT_EQ(readAll(downloaded("Movie.mkv")), "earlier");
    EXPECT_EQ(info.fileSize, int64_t(bytes.size())) << "the reported length replaces the size";
    EXPECT_EQ(info.totalBytesWritten, int64_t(bytes.size()));
    // Holds both when the operation is already gone and when it is still attached but no longer
    // executing.
    EXPECT_FALSE(task->relatedOperation() && task->relatedOperation()->isExecuting()) << "the slot is free";
    // The list is saved with the finished record.
    auto stored = loadDownloadTaskInfos();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, DownloadTaskStatus::finished);
    EXPECT_EQ(stored[0].downloadedPath, info.downloadedPath);

    // The notices can arrive later than the status, so they are waited for. The comparison of the
    // whole list then also fails on a second notice.
    ASSERT_TRUE(waitFor([&] { return libraryNotices > 0 && !notices.bodies().empty(); }));
    EXPECT_EQ(notices.bodies(), std::vector<std::string>{NSLocalizedString("DownloadManager.FAB.notify.TaskComplete")});
    std::optional<MediaItem> item;
    // The lookup runs inside the context's own block, and the item is copied out so that it can be
    // checked after the block has ended.
    LocalDBManager::shared().managedContext()->performAndWait([&] {
        auto found = LocalDBManager::shared().fetchMediaItemAtPath(std::nullopt, *info.downloadedPath);
        if (found) item = *found;
    });
    ASSERT_TRUE(item) << "the video entered the library";
    EXPECT_GE(updates->count(info.taskIdentifier), 2u) << "a write and the finish at least";
}

TEST_F(DownloadTransfer, AFileThatIsNoVideoIsKeptButStaysOutOfTheLibrary) {
    auto url = Peers::publish(writeTemp("disc.iso", randomBytes(4096)));
    auto task = add(url, "disc.iso");
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished));
    // A finished record carries its path, so it is read without a check once the wait has
    // succeeded.
    auto path = *task->taskInfo().downloadedPath;
    EXPECT_TRUE(FileManager::defaultManager().fileExists(path));
    // The library hears of nothing, so nothing is stored: looked up after the move.
    std::optional<MediaItem> item;
    LocalDBManager::shared().managedContext()->performAndWait([&] {
        auto found = LocalDBManager::shared().fetchMediaItemAtPath(std::nullopt, path);
        if (found) item = *found;
    });
    EXPECT_FALSE(item);
}

TEST_F(DownloadTransfer, AnErrorAnswerFailsTheDownloadAndLeavesNoFile) {
    HttpFake fake;
    // Each status gets its own route and file name, for example /answer403 and video403.mp4, so no
    // round can meet the file or route of another.
    for (int status : {403, 404, 500}) {
        SCOPED_TRACE(status);
        auto path = "/answer" + std::to_string(status);
        fake.route(path, HttpFake::Response::withStatus(status, "<html>error page</html>"));
        // A new log for each round keeps the expected list at one entry. The round also waits for
        // its notice before it ends, so that it does not spill into the next one.
        DownloadNoticeLog notices;
        auto name = "video" + std::to_string(status) + ".mp4";
        auto task = add(fake.url(path), name);
        ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
        // The request was built and answered, so the error is unknown and not taskBuildFailed,
        // which stands for a start that never got a transfer.
        EXPECT_EQ(task->taskFailedError(), TaskFailedError::unknown);
        EXPECT_FALSE(task->taskInfo().downloadedPath);
        EXPECT_FALSE(FileManager::defaultManager().fileExists(downloaded(name)));
        ASSERT_TRUE(waitFor([&] { return !notices.bodies().empty(); }));
        EXPECT_EQ(notices.bodies(), std::vector<std::string>{NSLocalizedString("DownloadManager.FAB.notify.TaskFailed")});
    }
}

TEST_F(DownloadTransfer, AChunkedAnswerWithoutLengthKeepsTheRecordsSizeAsTotal) {
    HttpFake fake;
    const auto bytes = randomBytes(300'000);
    auto answer = HttpFake::Response::bytes(bytes);
    answer.framing = HttpFake::Framing::chunked;
    // 300,000 bytes at 200,000 a second take about 1.5 seconds, which leaves time to see the task
    // downloading. The wait below accepts finished too, in case that moment is missed.
    answer.bytesPerSecond = 200'000;
    fake.route("/chunked.mkv", answer);
    // Made directly because add() passes no size. INT64_MAX can't be the length of this body, so
    // finding it later shows that the record's own size was left alone.
    auto task = CXDownloadTask::make("chunked.mkv", "/chunked.mkv", std::nullopt, fake.url("/chunked.mkv"),
                                     CXBackgroundTaskDriverType::MediaServer, std::nullopt, std::nullopt, std::nullopt,
                                     INT64_MAX, std::nullopt);
    manager->addTask(task);
    ASSERT_TRUE(waitFor([&] { return task->status() == DownloadTaskStatus::downloading || task->status() == DownloadTaskStatus::finished; }));
    EXPECT_EQ(task->taskInfo().fileSize, INT64_MAX);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished));
    EXPECT_EQ(readAll(*task->taskInfo().downloadedPath), bytes);
}

TEST_F(DownloadTransfer, AnUntrustedCertificateFailsTheDownload) {
    // The server would answer 200, so a failure here can't come from the HTTP status.
    SelfSignedServer server({{"GET", "/video.mkv", 200, "not to be fetched"}});
    ASSERT_TRUE(server.ready());
    auto task = add(server.url("/video.mkv"), "video.mkv");
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
    EXPECT_EQ(task->taskFailedError(), TaskFailedError::unknown);
    // The error sits on the platform transfer: the request was built and started, and the URL
    // loading layer refused it.
    ASSERT_TRUE(task->task() && task->task()->error());
    EXPECT_EQ(task->task()->error()->domain, "NSURLErrorDomain");
    EXPECT_FALSE(FileManager::defaultManager().fileExists(downloaded("video.mkv")));
}

TEST_F(DownloadTransfer, CredentialsDoNotFollowARedirectToAnotherHost) {
    HttpFake target;
    const auto bytes = randomBytes(10'000);
    target.route("/file.mkv", HttpFake::Response::bytes(bytes));
    HttpFake origin;
    // localhost is another origin than 127.0.0.1 for the same port.
    origin.route("/file.mkv", HttpFake::Response::redirect("http://localhost:" + std::to_string(target.port()) + "/file.mkv"));
    // Made directly because add() leaves the token argument empty.
    auto task = CXDownloadTask::make("file.mkv", "/file.mkv", std::nullopt, origin.url("/file.mkv"),
                                     CXBackgroundTaskDriverType::MediaServer, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::string("token-of-the-origin"), std::nullopt);
    manager->addTask(task);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished));
    EXPECT_EQ(readAll(*task->taskInfo().downloadedPath), bytes);
    // The first host must have received the token, otherwise its absence at the second host would
    // prove nothing.
    auto originRequests = origin.requests();
    ASSERT_FALSE(originRequests.empty());
    EXPECT_EQ(originRequests[0].header("Authorization"), "Bearer token-of-the-origin");
    for (auto& request : target.requests())
        EXPECT_EQ(request.header("Authorization"), "") << "sent on to the other host";
}

TEST_F(DownloadTransfer, PauseKeepsTheTransferAndContinueGoesOnWithTheSameOne) {
    const auto bytes = randomBytes(1 << 20);
    auto name = Peers::publish(writeTemp("paused.mkv", bytes));
    // The published address begins with the normal nginx base. Cutting off as many characters as
    // that base has leaves the path, which is then asked for through the slow base.
    auto url = Peers::nginxSlowURL() + name.substr(Peers::nginxURL().size());
    auto task = add(url, "paused.mkv");
    // Pausing only after bytes have been written makes sure that a running transfer is paused, not
    // a start.
    ASSERT_TRUE(waitFor([&] { return task->taskInfo().totalBytesWritten > 0; }));
    auto platformTask = task->task();
    ASSERT_TRUE(platformTask);

    // The session's events, and the queue, wait until the continue is made: the last write
    // before the pause then arrives while the continue's operation is still queued, as when a
    // user pauses and continues at once on a busy machine.
    struct Hold {
        // The count starts at zero, so the block that waits on it stays blocked until release()
        // signals.
        std::shared_ptr<DispatchSemaphore> gate = std::make_shared<DispatchSemaphore>(0);
        std::shared_ptr<OperationQueue> queue;
        bool held = true;
        void release() {
            // The exchange clears the flag as it reads it, so an explicit release followed by the
            // destructor signals once.
            if (std::exchange(held, false)) gate->signal();
        }
        // A failed ASSERT returns from the test early. Without this the delegate queue would stay
        // blocked, and the marker that TearDown puts on it would not run.
        ~Hold() {
            release();
            queue->setSuspended(false);
        }
    } hold{.queue = manager->downloadTaskQueue()};
    hold.queue->setSuspended(true);
    auto delegateQueue = manager->backgroundSession()->delegateQueue();
    // The block captures its own reference to the gate, so the semaphore outlives the test body if
    // need be.
    delegateQueue->async([gate = hold.gate] { gate->wait(); });
    manager->pauseTasks({task});
    EXPECT_EQ(task->status(), DownloadTaskStatus::suspended);
    EXPECT_EQ(platformTask->state(), BackgroundDownloadTask::State::suspended);
    ASSERT_TRUE(waitFor([&] { return updates->count(task->taskIdentifier()) > 0; }));
    // Writes from before the pause may still be on their way, so this is only a lower bound for
    // the final count.
    auto written = task->taskInfo().totalBytesWritten;
    // Pausing again, or pausing what is not running, changes nothing.
    manager->pauseTasks({task});
    EXPECT_EQ(task->status(), DownloadTaskStatus::suspended);

    task->enqueue();
    EXPECT_EQ(task->status(), DownloadTaskStatus::preparing);
    hold.release();
    // The marker is queued behind the held block and the events that piled up there, so once it
    // has run they have been handled.
    auto passed = std::make_shared<std::atomic<bool>>(false);
    delegateQueue->async([passed] { *passed = true; });
    ASSERT_TRUE(waitFor([&] { return passed->load(); }));
    EXPECT_EQ(task->status(), DownloadTaskStatus::preparing) << "a write from before the pause undid the continue";
    // Opened only after the check above, since a started operation would move the status on from
    // preparing.
    hold.queue->setSuspended(false);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished)) << int(task->status());
    EXPECT_EQ(task->task(), platformTask) << "the same transfer went on";
    EXPECT_GE(task->taskInfo().totalBytesWritten, written);
    EXPECT_EQ(readAll(*task->taskInfo().downloadedPath), bytes);
}

TEST_F(DownloadTransfer, CancelEndsTheTransferWithoutANotificationAndRetryBuildsANewOne) {
    const auto bytes = randomBytes(1 << 20);
    auto published = Peers::publish(writeTemp("cancelled.mkv", bytes));
    auto url = Peers::nginxSlowURL() + published.substr(Peers::nginxURL().size());
    DownloadNoticeLog notices;
    auto task = add(url, "cancelled.mkv");
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::downloading));
    // Kept so that the retry's transfer can be told from this one by identity.
    auto first = task->task();
    task->cancel();
    EXPECT_EQ(task->status(), DownloadTaskStatus::failed);
    // The status alone looks like any other failure; this flag is what marks the cancel as the
    // user's.
    EXPECT_TRUE(task->manuallyCancleTask());
    ASSERT_TRUE(waitFor([&] {
        return first->state() == BackgroundDownloadTask::State::completed ||
               first->state() == BackgroundDownloadTask::State::canceling;
    }));
    // Its end reached the manager on the delegate queue; it is still failed, and silent.
    auto marker = std::make_shared<std::atomic<bool>>(false);
    // First the delegate queue is passed, then the main queue is drained, in the order a notice
    // would travel. An empty log checked any earlier could just mean that the notice had not
    // arrived yet.
    manager->backgroundSession()->delegateQueue()->async([marker] { *marker = true; });
    ASSERT_TRUE(waitFor([&] { return marker->load(); }));
    MainLoop::drain();
    EXPECT_EQ(task->status(), DownloadTaskStatus::failed);
    EXPECT_TRUE(notices.bodies().empty());

    task->enqueue();
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished));
    EXPECT_NE(task->task(), first) << "an ended transfer is never resumed";
    EXPECT_EQ(readAll(*task->taskInfo().downloadedPath), bytes);
}

TEST_F(DownloadTransfer, TheQueueWidthFollowsTheSettingWhileDownloadsRun) {
    CXDefaults::set(int64_t(1), kMaxConcurrentDownloadCountKey);
    // The manager from SetUp was built before the setting was stored, so a new one is made to pick
    // up the width.
    manager = makeManager();
    CXDataTaskManager::replaceShared(manager);
    EXPECT_EQ(manager->downloadTaskQueue()->maxConcurrentOperationCount(), 1);
    std::vector<std::shared_ptr<CXDownloadTask>> tasks;
    for (int i = 0; i < 2; ++i) {
        auto published = Peers::publish(writeTemp("wide" + std::to_string(i) + ".mkv", randomBytes(2 << 20)));
        tasks.push_back(add(Peers::nginxSlowURL() + published.substr(Peers::nginxURL().size()),
                            "wide" + std::to_string(i) + ".mkv"));
    }
    ASSERT_TRUE(waitForStatus(tasks[0], DownloadTaskStatus::downloading));
    // One slot: the second waits unstarted in the queue.
    ASSERT_TRUE(tasks[1]->relatedOperation());
    EXPECT_FALSE(tasks[1]->relatedOperation()->hasStarted());
    EXPECT_EQ(tasks[1]->status(), DownloadTaskStatus::preparing);

    // Only the width changes; the waiting operation must start without being queued again.
    manager->downloadTaskQueue()->setMaxConcurrentOperationCount(2);
    ASSERT_TRUE(waitForStatus(tasks[1], DownloadTaskStatus::downloading));
    EXPECT_EQ(tasks[0]->status(), DownloadTaskStatus::downloading) << "both run at once";
}

TEST_F(DownloadTransfer, AStartThatCannotBuildItsRequestLetsTheNextOneThrough) {
    HttpFake fake;
    const auto bytes = randomBytes(1000);
    fake.route("/a.mkv", HttpFake::Response::bytes(bytes));
    // One at a time, in the order added: each failed start must hand on the slot and the gate.
    CXDefaults::set(int64_t(1), kMaxConcurrentDownloadCountKey);
    manager = makeManager();
    CXDataTaskManager::replaceShared(manager);
    auto broken = add("", "broken.mkv");  // a media-server version without its link
    // The link is valid here, so the unknown driver type alone makes the build fail.
    auto unknown = CXDownloadTask::make("x.mkv", "/x.mkv", std::nullopt, fake.url("/a.mkv"),
                                        CXBackgroundTaskDriverType::Unknown, std::nullopt, std::nullopt,
                                        std::nullopt, 0, std::nullopt);
    manager->addTask(unknown);
    auto good = add(fake.url("/a.mkv"), "good.mkv");
    // With one slot and starts in the order added, this task can finish only after both broken
    // ones have let go.
    ASSERT_TRUE(waitForStatus(good, DownloadTaskStatus::finished));
    for (auto& failed : {broken, unknown}) {
        EXPECT_EQ(failed->status(), DownloadTaskStatus::failed);
        EXPECT_EQ(failed->taskFailedError(), TaskFailedError::taskBuildFailed);
        EXPECT_FALSE(failed->task());
    }
    EXPECT_EQ(readAll(*good->taskInfo().downloadedPath), bytes);
    // The gate holds a single permit, so a start that kept it would leave the count at 0.
    ASSERT_TRUE(waitFor([] { return Semaphore::shared().count() == 1; })) << "every start gave its permit back";
}

} // namespace
