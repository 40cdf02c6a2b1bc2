/*
 * Checks how the manager and its downloads answer to control: relaunch, enqueue, pause, cancel,
 * delete, termination and the end of a transfer. Most tests save records made by record(), let
 * relaunchWith() build a manager from them, act on it, and then read statuses, delegate counts,
 * the saved list or files on disk. Effects that arrive on another queue are polled with waitFor(),
 * or flushed through the session's delegate queue. The manager, the saved list, the library
 * database and the start gate are shared by the process, so a test has to leave them usable for
 * the next.
 */
#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/URLRequest.h"
#include "tests/support/HttpFake.h"

#include <atomic>
#include <thread>

using namespace downloadtests;

namespace {

// The smallest record a relaunch can load. Each one gets an identifier of its own, because the
// tests find delegate updates, saved records and transfers by it.
CXDownloadTaskInfo record(DownloadTaskStatus status, CXBackgroundTaskDriverType driver = CXBackgroundTaskDriverType::MediaServer,
                          int64_t written = 0) {
    CXDownloadTaskInfo info;
    info.fileName = "video.mkv";
    info.driverType = driver;
    info.startTime = Date::now();
    info.status = status;
    info.totalBytesWritten = written;
    info.taskIdentifier = makeDownloadTaskIdentifier();
    return info;
}

class DownloadControl : public DownloadTest {
protected:
    // The manager as a relaunch makes it from these stored records.
    std::vector<std::shared_ptr<CXDownloadTask>> relaunchWith(const std::vector<CXDownloadTaskInfo>& infos) {
        // The records are saved before the manager is made, since making it is what loads them.
        saveDownloadTaskInfos(infos);
        manager = makeManager();
        CXDataTaskManager::replaceShared(manager);
        // The update log is attached only after loading, so the counts read later concern what the
        // test does to the new manager.
        manager->setDownloadDelegate(updates);
        return manager->downloadTasks();
    }
    // Puts a marker at the end of the delegate queue and waits for it; as long as the queue runs
    // its blocks in order, work put there earlier is then done. The marker is shared with the
    // block, so a block that runs after a timed-out wait still writes to live memory.
    void waitForDelegateQueue() {
        auto marker = std::make_shared<std::atomic<bool>>(false);
        manager->backgroundSession()->delegateQueue()->async([marker] { *marker = true; });
        ASSERT_TRUE(waitFor([&] { return marker->load(); }));
    }
    std::string cache() const { return CXDataTaskManager::transferServiceCacheFolder(); }
    // The subfolder makes the cache non-empty, so clearing it has to remove a whole tree.
    void makeCache() { std::filesystem::create_directories(cache() + "/leftover"); }
};

// Looks at each saved status twice: as loaded, and again after restoreBackgroundTasks() has queued
// the downloads that were about to start.
TEST_F(DownloadControl, ARelaunchRestoresEverySavedStatus) {
    using S = DownloadTaskStatus;
    using D = CXBackgroundTaskDriverType;
    struct Case {
        CXDownloadTaskInfo info;
        S afterLoad;
        bool queued;
    };
    std::vector<Case> cases = {
        {record(S::preparing), S::preparing, true},
        {record(S::resuming), S::resuming, true},
        {record(S::downloading), S::downloading, false},  // waits for the user
        {record(S::suspended), S::suspended, false},
        {record(S::finished), S::finished, false},
        {record(S::failed), S::failed, false},
        {record(S::resuming, D::SMB), S::failed, false},  // an SMB copy does not outlive its process
        {record(S::finished, D::SMB), S::finished, false},
    };
    std::vector<CXDownloadTaskInfo> infos;
    for (auto& c : cases) infos.push_back(c.info);
    // Nothing may start for real: the queue is held while the launch answer is checked.
    auto tasks = relaunchWith(infos);
    manager->downloadTaskQueue()->setSuspended(true);
    ASSERT_EQ(tasks.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(tasks[i]->status(), cases[i].afterLoad) << i;
    // The interrupted SMB copy is failed without a cause.
    EXPECT_FALSE(tasks[6]->taskFailedError());

    manager->restoreBackgroundTasks();
    // Queueing is awaited on the two downloads that should get an operation. The delegate queue is
    // then drained, so that one queued wrongly by the same pass would show in the loop below.
    ASSERT_TRUE(waitFor([&] { return tasks[0]->relatedOperation() && tasks[1]->relatedOperation(); }));
    waitForDelegateQueue();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(bool(tasks[i]->relatedOperation()), cases[i].queued) << i;
        if (cases[i].queued) {
            // A queued download reads preparing whatever it was saved as: record 1 loads as
            // resuming and changes here.
            EXPECT_EQ(tasks[i]->status(), S::preparing) << i;
        }
    }
}

// Expects both lists to be filtered from the current statuses at each call, in the order of the
// full list.
TEST_F(DownloadControl, TheFinishedAndUnfinishedListsKeepTheListsOrderAndFollowAStateChange) {
    using S = DownloadTaskStatus;
    const std::vector<S> statuses = {S::finished, S::preparing, S::failed,      S::finished,
                                     S::suspended, S::finished, S::downloading, S::resuming};
    std::vector<CXDownloadTaskInfo> infos;
    for (S status : statuses) infos.push_back(record(status));
    auto tasks = relaunchWith(infos);
    manager->downloadTaskQueue()->setSuspended(true);
    ASSERT_EQ(tasks.size(), statuses.size());
    // Reads the statuses live from the tasks, so it gives the right answer for the moment of the
    // call.
    auto expected = [&](bool finished) {
        std::vector<std::shared_ptr<CXDownloadTask>> kept;
        for (auto& task : tasks)
            if ((task->status() == S::finished) == finished) kept.push_back(task);
        return kept;
    };
    EXPECT_EQ(manager->downloadTasks(true), expected(true));
    EXPECT_EQ(manager->downloadTasks(false), expected(false));
    // The literal count, for indices 0, 3 and 5, keeps the check from passing merely because both
    // sides are empty.
    EXPECT_EQ(manager->downloadTasks(true).size(), 3u);

    // A download that finishes moves over at the next read; one that went back to waiting too.
    tasks[4]->setStatus(S::finished);
    tasks[0]->setStatus(S::preparing);
    // Index 4 has joined 3 and 5 and index 0 has left, so a list remembered from the calls above
    // would fail here.
    EXPECT_EQ(manager->downloadTasks(true), (std::vector{tasks[3], tasks[4], tasks[5]}));
    EXPECT_EQ(manager->downloadTasks(false), (std::vector{tasks[0], tasks[1], tasks[2], tasks[6], tasks[7]}));
}

// A transfer belongs to a download when its task description equals the download's identifier. At
// launch the match is attached again and the others are cancelled.
TEST_F(DownloadControl, TransfersNoDownloadClaimsAreCancelledAtLaunch) {
    auto tasks = relaunchWith({record(DownloadTaskStatus::suspended)});
    HttpFake fake;
    // Transfers that stay running while the launch looks at them.
    auto stalled = HttpFake::Response::bytes(randomBytes(100));
    // A minute's stall keeps all three transfers unfinished while the launch sorts them, so a
    // completed state below comes from cancelling.
    stalled.stall = std::chrono::milliseconds(60'000);
    fake.route("/a", stalled);
    auto session = manager->backgroundSession();
    auto running = [&](const std::string& description) {
        auto task = session->downloadTask(URLRequest(*URL::string(fake.url("/a"))));
        // An empty argument leaves the description unset, which gives the nameless transfer.
        if (!description.empty()) task->setTaskDescription(description);
        task->resume();
        return task;
    };
    auto stranger = running("NOT-A-DOWNLOAD");
    auto nameless = running("");
    auto mine = running(tasks[0]->taskIdentifier());

    manager->restoreBackgroundTasks();
    waitForDelegateQueue();
    using State = BackgroundDownloadTask::State;
    // Cancelling is asynchronous: the transfer may still be on its way out or already be finished
    // when it is read.
    for (auto& cancelled : {stranger, nameless})
        EXPECT_TRUE(cancelled->state() == State::canceling || cancelled->state() == State::completed);
    EXPECT_EQ(tasks[0]->task(), mine) << "re-attached";
    EXPECT_EQ(mine->state(), State::running);
    EXPECT_FALSE(tasks[0]->relatedOperation()) << "a paused one is not queued";
    // Ends the stalled transfer, which would otherwise go on past the test.
    mine->cancel();
}

TEST_F(DownloadControl, EnqueueLeavesOneLiveOperationAndTellsTheDelegateOnce) {
    auto tasks = relaunchWith({record(DownloadTaskStatus::failed)});
    // With the queue held the first operation cannot start, so the second enqueue() meets one that
    // is still waiting.
    manager->downloadTaskQueue()->setSuspended(true);
    auto task = tasks[0];
    task->enqueue();
    auto first = task->relatedOperation();
    EXPECT_EQ(task->status(), DownloadTaskStatus::preparing);
    // Read without a wait: enqueue() has to tell the delegate before it returns.
    EXPECT_EQ(updates->count(task->taskIdentifier()), 1u);
    task->enqueue();
    EXPECT_EQ(updates->count(task->taskIdentifier()), 1u) << "already preparing";
    EXPECT_TRUE(first->isCancelled()) << "the older one, never started, is cancelled";
    EXPECT_NE(task->relatedOperation(), first);
    EXPECT_FALSE(task->relatedOperation()->isCancelled());
}

// Cancelling a finished download must change nothing: its status, its manual-cancel flag and the
// delegate's count stay as they were.
TEST_F(DownloadControl, CancelLeavesAFinishedDownloadAlone) {
    auto tasks = relaunchWith({record(DownloadTaskStatus::finished)});
    tasks[0]->cancel();
    EXPECT_EQ(tasks[0]->status(), DownloadTaskStatus::finished);
    EXPECT_FALSE(tasks[0]->manuallyCancleTask());
    EXPECT_EQ(updates->count(tasks[0]->taskIdentifier()), 0u);
}

TEST_F(DownloadControl, PauseAllPausesOnlyRunningDownloadsAndReturnsThem) {
    using S = DownloadTaskStatus;
    // The second record is loaded as failed and made an SMB copy afterwards. Saved as a running
    // SMB copy it would load as failed, as the relaunch test shows, and there would be nothing to
    // pause.
    auto tasks = relaunchWith({record(S::downloading), record(S::failed), record(S::suspended), record(S::finished)});
    auto smbPartial = writeTemp("partial.mkv", "part");
    tasks[1]->updateTaskInfo([](CXDownloadTaskInfo& info) {
        info.driverType = CXBackgroundTaskDriverType::SMB;
        info.status = DownloadTaskStatus::preparing;
    });
    // Gives the pause a partial file to remove.
    tasks[1]->setSmbLocalDestinationUrl(URL::fileURLWithPath(smbPartial));
    auto paused = manager->pauseAllTasks();
    // The answer holds the two that were under way, in list order; the download already suspended
    // is not returned as newly paused.
    EXPECT_EQ(paused, (std::vector<std::shared_ptr<CXDownloadTask>>{tasks[0], tasks[1]}));
    EXPECT_EQ(tasks[0]->status(), S::suspended);
    EXPECT_EQ(tasks[1]->status(), S::suspended);
    EXPECT_TRUE(tasks[1]->manuallyCancleTask());
    EXPECT_FALSE(std::filesystem::exists(smbPartial)) << "a paused SMB copy starts over";
    EXPECT_EQ(tasks[2]->status(), S::suspended);
    EXPECT_EQ(tasks[3]->status(), S::finished);
    // The delegate hears on the main queue.
    EXPECT_EQ(updates->count(tasks[0]->taskIdentifier()), 0u);
    // Only the second download's notice is waited for; the first one's must have arrived by then,
    // as its count is read straight away.
    ASSERT_TRUE(waitFor([&] { return updates->count(tasks[1]->taskIdentifier()) == 1; }));
    EXPECT_EQ(updates->count(tasks[0]->taskIdentifier()), 1u);
    EXPECT_EQ(updates->count(tasks[2]->taskIdentifier()), 0u);
}

// The text comes from the most advanced active download: downloading wins over preparing, and
// preparing over resuming. With none of these it reads paused and the busy flag is false, even
// when every download has finished.
TEST_F(DownloadControl, TheStatusTextFollowsTheDownloadsAndTheSpeedsAge) {
    using S = DownloadTaskStatus;
    const auto paused = NSLocalizedString("DownloadManager.UI.status.Paused");
    struct Case {
        std::vector<S> statuses;
        bool busy;
        std::string text;
    };
    std::vector<Case> cases = {
        {{}, false, paused},
        {{S::finished}, false, paused},
        {{S::failed, S::suspended, S::finished}, false, paused},
        {{S::resuming, S::preparing}, true, NSLocalizedString("DownloadManager.UI.status.Preparing")},
        {{S::resuming, S::failed}, true, NSLocalizedString("DownloadManager.UI.status.Resuming")},
        {{S::downloading, S::preparing}, true, "--"},  // no speed recorded yet
    };
    for (auto& c : cases) {
        std::vector<CXDownloadTaskInfo> infos;
        for (auto s : c.statuses) infos.push_back(record(s));
        // restoreBackgroundTasks() is not called, so the text is worked out from the statuses as
        // they were loaded.
        relaunchWith(infos);
        auto [busy, text] = manager->taskStatusDescription();
        EXPECT_EQ(busy, c.busy) << c.text;
        EXPECT_EQ(text, c.text);
    }

    auto clock = std::make_shared<ManualClock>(100);
    // The manual clock is in place before the manager is made, so its speed calculator never sees
    // real time in this part.
    Clock::setCurrent(clock);
    relaunchWith({record(S::downloading)});
    // Traced on the clock: 1 MiB is recorded at 100 and another at 101, which closes the window
    // with 2,097,152 bytes in one second. At 103.5 that speed is 2.5 s old and still shown; at 104
    // it is 3 s old and gives way to the dashes.
    manager->downloadSpeedCalculator().record(1 << 20);
    clock->advance(1);
    manager->downloadSpeedCalculator().record(1 << 20);  // closes a window of 2 MiB in 1 s
    clock->advance(2.5);
    EXPECT_EQ(manager->taskStatusDescription().second, speedText(2 << 20));
    clock->advance(0.5);
    EXPECT_EQ(manager->taskStatusDescription().second, "--") << "3 s or more: no current speed";
    // The clock is set for the whole process, so it is taken out again; later tests would
    // otherwise run in a time that stands still.
    Clock::setCurrent(nullptr);
}

// Runs the same deletion twice, with and without the file, and checks that file, library entry and
// library notice agree with the flag.
TEST_F(DownloadControl, DeletingAFinishedDownloadTakesItsFileAndLibraryEntryWhenAsked) {
    for (bool deleteFile : {true, false}) {
        SCOPED_TRACE(deleteFile);
        // The flag becomes part of the name, deleted1.mkv and then deleted0.mkv, so the rounds do
        // not share a file or a library entry.
        auto path = DirectoryConstants::downloadsDirectoryPath() + "/deleted" + std::to_string(deleteFile) + ".mkv";
        std::ofstream(path) << "video";
        std::atomic<bool> added{false};
        LocalDBManager::shared().saveMediaItem(URL::fileURLWithPath(path), 0.0, [&](std::optional<MediaItem>) { added = true; });
        // The entry must exist before the deletion, or finding none afterwards would prove
        // nothing.
        ASSERT_TRUE(waitFor([&] { return added.load(); }));
        auto info = record(DownloadTaskStatus::finished);
        info.downloadedPath = path;
        auto tasks = relaunchWith({info, record(DownloadTaskStatus::failed)});
        std::atomic<int> libraryNotices{0};
        auto center = NotificationCenter::defaultCenter();
        // Counts only notices without an object. The guard is declared after the counter and so is
        // destroyed before it, while the counter its block writes to still exists.
        ObserverGuard guard(center, center->addObserver(kMediaItemUpdated, nullptr, nullptr,
                                                        [&](const Notification& n) { if (!n.object) ++libraryNotices; }));

        // Returns the records that remain, which must match what was saved: here the one failed
        // download.
        auto saved = manager->deleteTask(tasks[0], deleteFile);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].taskIdentifier, tasks[1]->taskIdentifier());
        EXPECT_EQ(loadDownloadTaskInfos().size(), 1u) << "saved";
        EXPECT_EQ(FileManager::defaultManager().fileExists(path), !deleteFile);
        std::optional<MediaItem> item;
        // The fetch runs inside performAndWait because a managed object context may only be used
        // on its own queue; the item is copied out for the check.
        LocalDBManager::shared().managedContext()->performAndWait([&] {
            auto found = LocalDBManager::shared().fetchMediaItemAtPath(std::nullopt, path);
            if (found) item = *found;
        });
        EXPECT_EQ(bool(item), !deleteFile);
        EXPECT_EQ(libraryNotices.load(), deleteFile ? 1 : 0);
    }
}

TEST_F(DownloadControl, DeletingSeveralRemovesThemAllAndKeepsTheRest) {
    using S = DownloadTaskStatus;
    auto tasks = relaunchWith({record(S::failed), record(S::suspended), record(S::finished)});
    manager->deleteTasks({tasks[0], tasks[2]}, false);
    EXPECT_EQ(manager->downloadTasks(), std::vector<std::shared_ptr<CXDownloadTask>>{tasks[1]});
    auto stored = loadDownloadTaskInfos();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].taskIdentifier, tasks[1]->taskIdentifier());
    // One no longer listed is not removed again; the list is still saved.
    saveDownloadTaskInfos({});
    // The stored list was emptied by hand just before, so the one record found afterwards can only
    // come from this call's save.
    manager->deleteTasks({tasks[0]}, false);
    EXPECT_EQ(loadDownloadTaskInfos().size(), 1u);
}

// The cache may go unless a download other than the excluded one is active, is not an SMB copy and
// has bytes written. Each case changes one of these conditions.
TEST_F(DownloadControl, TheTransferCacheGoesOnlyWhenNoOtherDownloadHoldsPartialData) {
    using S = DownloadTaskStatus;
    using D = CXBackgroundTaskDriverType;
    struct Case {
        const char* what;
        std::vector<CXDownloadTaskInfo> infos;
        bool excludeFirst;
        bool kept;
    };
    std::vector<Case> cases = {
        {"nothing active", {record(S::finished, D::MediaServer, 10)}, false, false},
        {"a paused download with bytes", {record(S::suspended, D::MediaServer, 10)}, false, true},
        {"only the excluded one has bytes", {record(S::downloading, D::MediaServer, 10)}, true, false},
        {"active without bytes", {record(S::preparing)}, false, false},
        {"an SMB copy with bytes", {record(S::downloading, D::SMB, 10)}, false, false},
    };
    for (auto& c : cases) {
        auto tasks = relaunchWith(c.infos);
        // A saved SMB copy loads as failed, so its running status is put back; otherwise the case
        // would pass for being inactive and not for being SMB.
        if (c.infos[0].driverType == D::SMB)
            tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = S::downloading; });
        // Made anew for each case, since the one before may have removed it.
        makeCache();
        manager->clearSessionCacheIfIdle(c.excludeFirst ? tasks[0] : nullptr);
        EXPECT_EQ(std::filesystem::exists(cache()), c.kept) << c.what;
    }
}

// The rule at termination is stricter about keeping than the idle check: the paused download here
// has no bytes written, yet its cache stays.
TEST_F(DownloadControl, TerminationClearsTheCacheOnlyWithoutActiveNonSMBDownloads) {
    using S = DownloadTaskStatus;
    using D = CXBackgroundTaskDriverType;
    struct Case {
        const char* what;
        std::vector<CXDownloadTaskInfo> infos;
        bool kept;
    };
    std::vector<Case> cases = {
        {"no downloads", {}, false},
        {"only finished and failed", {record(S::finished), record(S::failed)}, false},
        {"a paused download", {record(S::suspended)}, true},
    };
    for (auto& c : cases) {
        relaunchWith(c.infos);
        makeCache();
        manager->prepareForTermination();
        EXPECT_EQ(std::filesystem::exists(cache()), c.kept) << c.what;
    }
    // An SMB copy under way is failed and its partial file removed; the cache goes.
    auto tasks = relaunchWith({record(S::finished, D::SMB)});
    auto partial = writeTemp("smb-partial.mkv", "part");
    // Loaded as finished and then set to downloading, because a relaunch does not bring back a
    // running SMB copy.
    tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = S::downloading; });
    tasks[0]->setSmbLocalDestinationUrl(URL::fileURLWithPath(partial));
    makeCache();
    manager->prepareForTermination();
    // Read right after the call: the copy has to be failed before prepareForTermination() returns,
    // as the process may end then.
    EXPECT_EQ(tasks[0]->status(), S::failed);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(cache()));
}

// Feeds the manager the end of a transfer with a chosen error. Only the POSIX no-space error gets
// its own cause and clears the cache; the same domain with another code, and another domain, both
// give unknown and leave the cache alone.
TEST_F(DownloadControl, SessionEndsGiveTheirCause) {
    HttpFake fake;
    fake.route("/a", HttpFake::Response::bytes(randomBytes(100)));
    struct Case {
        NSError error;
        TaskFailedError cause;
        bool cacheKept;
    };
    std::vector<Case> cases = {
        {NSError(NSPOSIXErrorDomain, 28), TaskFailedError::diskNoSpace, false},
        {NSError(NSPOSIXErrorDomain, 5), TaskFailedError::unknown, true},
        {NSError("NSURLErrorDomain", -1001), TaskFailedError::unknown, true},
    };
    for (auto& c : cases) {
        auto tasks = relaunchWith({record(DownloadTaskStatus::downloading)});
        // Never resumed, so no end of its own can arrive from the session and mix with the one
        // delivered by hand.
        auto platformTask = manager->backgroundSession()->downloadTask(URLRequest(*URL::string(fake.url("/a"))));
        // The identifier as description and the attached transfer tie the two together, as in a
        // real start.
        platformTask->setTaskDescription(tasks[0]->taskIdentifier());
        tasks[0]->setTask(platformTask);
        makeCache();
        DownloadNoticeLog notices;
        auto session = manager->backgroundSession();
        // Delivered on the session's delegate queue, where such calls normally arrive. sync()
        // returns after the handler has run, so the results can be read at once and the captures
        // by reference stay valid.
        session->delegateQueue()->sync([&] { manager->didCompleteWithError(*session, *platformTask, c.error); });
        EXPECT_EQ(tasks[0]->status(), DownloadTaskStatus::failed) << c.error.code;
        EXPECT_EQ(tasks[0]->taskFailedError(), c.cause) << c.error.code;
        EXPECT_EQ(std::filesystem::exists(cache()), c.cacheKept) << c.error.code;
        // The notice is posted from a main-queue block, so it can come later than the status
        // change.
        ASSERT_TRUE(waitFor([&] { return !notices.bodies().empty(); }));
        for (auto& body : notices.bodies())
            EXPECT_EQ(body, NSLocalizedString("DownloadManager.FAB.notify.TaskFailed"));
        // The download has just failed, so it is set back to downloading to give cancel()
        // something under way to end.
        tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = DownloadTaskStatus::downloading; });
        tasks[0]->cancel();  // by the app: its end is silent
    }
}

// Holds a start in the middle, after the builder was asked and before it answers, and lets the
// user's action come first. The late transfer must then not run: a pause keeps it suspended, while
// a cancel or delete cancels it.
TEST_F(DownloadControl, APauseCancelOrDeleteMadeWhileTheLinkIsFetchedStands) {
    HttpFake fake;
    const auto bytes = randomBytes(50'000);
    fake.route("/linked.mkv", HttpFake::Response::bytes(bytes));
    WebDAVServerConfig config;
    config.name = "Links";
    config.server = "127.0.0.1";
    config.httpPort = fake.port();
    // The UUID in the name keeps the provider apart from others in the shared database.
    auto provider = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::WebDAV, "Links-" + UUID().uuidString(),
                                                                   std::nullopt, CloudFileConfig(config));
    ASSERT_TRUE(provider.ok());
    auto source = LocalDBManager::shared().addFileSource("Links", "/", *provider, std::nullopt);
    ASSERT_TRUE(source.ok());

    // The builder keeps its answer until the test gives it, as a drive's link request would.
    std::mutex mutex;
    // Written by the builder during the start and read by the test, hence the mutex around each
    // use.
    std::function<void(DownloadTaskBuildAnswer)> pending;
    manager->setDownloadTaskBuilder(CXBackgroundTaskDriverType::WebDAV,
                                    [&](const std::shared_ptr<CXDownloadTask>&, const FileSourceProvider&, const FileSource&,
                                        std::function<void(DownloadTaskBuildAnswer)> answer) {
                                        std::lock_guard lock(mutex);
                                        pending = std::move(answer);
                                    });
    auto answerWithTransfer = [&] {
        auto built = manager->backgroundSession()->downloadTask(URLRequest(*URL::string(fake.url("/linked.mkv"))));
        std::function<void(DownloadTaskBuildAnswer)> answer;
        {
            std::lock_guard lock(mutex);
            // Taken out under the lock but called after it is released, so nothing the answer sets
            // off can block on this mutex.
            answer = std::move(pending);
            // A moved-from std::function is left in an unspecified state. Without this line the
            // next round's wait could take the old answer for a new one.
            pending = nullptr;
        }
        // Answers from another thread, as a drive's callback would; the join means the answer has
        // returned before the test goes on.
        std::thread([answer, built] { answer({built, std::nullopt}); }).join();
        return built;
    };
    using State = BackgroundDownloadTask::State;
    enum class Action { pause, cancel, remove };
    for (auto action : {Action::pause, Action::cancel, Action::remove}) {
        SCOPED_TRACE(int(action));
        auto task = CXDownloadTask::make("linked.mkv", "/linked.mkv", std::nullopt, std::nullopt,
                                         CXBackgroundTaskDriverType::WebDAV, std::nullopt, provider->id, source->id,
                                         int64_t(bytes.size()), std::nullopt);
        manager->addTask(task);
        // A pending answer shows that the start has passed the gate and is waiting for its link,
        // the moment the action has to hit.
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return bool(pending);
        }));
        if (action == Action::pause) manager->pauseTasks({task});
        if (action == Action::cancel) task->cancel();
        if (action == Action::remove) manager->deleteTask(task, false);
        auto built = answerWithTransfer();
        // The gate has one permit, which this start holds while its link is fetched. A count of 1
        // means that it was given back; the delegate queue is drained next, so the checks see the
        // settled state.
        ASSERT_TRUE(waitFor([&] { return Semaphore::shared().count() == 1; })) << "the start ended";
        waitForDelegateQueue();
        switch (action) {
        case Action::pause:
            EXPECT_EQ(task->status(), DownloadTaskStatus::suspended);
            EXPECT_EQ(task->task(), built) << "kept for the continue";
            EXPECT_EQ(built->state(), State::suspended) << "and not running";
            break;
        case Action::cancel:
            EXPECT_EQ(task->status(), DownloadTaskStatus::failed);
            // Cancelling the download also has to cancel the transfer that arrived after it.
            EXPECT_TRUE(built->state() == State::canceling || built->state() == State::completed);
            break;
        case Action::remove:
            EXPECT_FALSE(manager->contains(task));
            EXPECT_TRUE(built->state() == State::canceling || built->state() == State::completed);
            break;
        }
        // No action may leave a file behind, the paused one included, as its transfer has not
        // begun.
        EXPECT_FALSE(FileManager::defaultManager().fileExists(downloaded("linked.mkv")));
        if (action == Action::pause) {
            // Continuing resumes the transfer it kept, without a new link.
            task->enqueue();
            // The builder is not answered again in this branch, so the download can finish only
            // through the transfer it kept.
            ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished));
            EXPECT_EQ(task->task(), built);
            EXPECT_EQ(readAll(*task->taskInfo().downloadedPath), bytes);
            // The later rounds use the same file name and expect no such file, so this one has to
            // go.
            std::filesystem::remove(*task->taskInfo().downloadedPath);
        }
    }
}

// Both identifiers are new UUIDs with no row in the database, so the start finds neither provider
// nor source and fails with its own cause.
TEST_F(DownloadControl, AStartWhoseFileSourceIsGoneFailsToBuild) {
    auto task = CXDownloadTask::make("gone.mkv", "/gone.mkv", std::nullopt, std::nullopt, CXBackgroundTaskDriverType::WebDAV,
                                     std::nullopt, UUID(), UUID(), 10, std::nullopt);
    manager->addTask(task);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
    EXPECT_EQ(task->taskFailedError(), TaskFailedError::taskBuildFailed);
}

} // namespace
