// SMB files copied by the provider from the loopback smbd into the downloads folder: byte-exact
// under a free name, into the library, and the ends of pauses, refusals and cut-short copies.
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/Foundation/Bundle.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace downloadtests {
namespace {

namespace fs = std::filesystem;

// Pauses or cancels a download the first time it reports bytes, from inside that report: the
// copy cannot finish before the action lands.
class ActOnFirstBytes : public CXDataTaskManagerDelegate {
public:
    explicit ActOnFirstBytes(std::function<void(CXDownloadTask&)> action) : action_(std::move(action)) {}
    void downloadTaskDidUpdate(const std::shared_ptr<CXDownloadTask>& task) override {
        // The status and byte checks come first, so a report that fails them does not use up the
        // single shot. exchange returns the old value, so just one caller sees false and runs the
        // action, even if two reports arrive together.
        if (task->status() == DownloadTaskStatus::downloading && task->taskInfo().totalBytesWritten > 0 &&
            !acted_.exchange(true))
            action_(*task);
    }
    // Turns true just before the action runs, not after it, so a test that waits on it also has to
    // wait for the status the action leads to.
    bool acted() const { return acted_; }

private:
    std::function<void(CXDownloadTask&)> action_;
    std::atomic<bool> acted_{false};
};

// Supplies the server side and the stored records that an SMB copy needs. A task carries just the
// ids of its provider and source, so account() and share() have to run before addCopy() for a copy
// that is meant to succeed.
class SMBDownload : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        SmbPeer::require();
        SmbPeer::isolateHome();
        folder = SmbPeer::makeFolder();
    }
    // The user name and the password are stored encrypted, the server address as it is. The
    // password is a parameter so that a test can store a wrong one; the returned value has the id
    // the task needs.
    FileSourceProvider account(const std::string& password) {
        FileSourceProvider made(UUID(), "NAS " + sessionName, FileSourceProviderType::SMB);
        made.server = SmbPeer::url();
        made.username = aesEncrypted(SmbPeer::user());
        made.password = aesEncrypted(password);
        auto& store = LocalDBManager::shared();
        bool saved = false;
        // The block captures locals by reference and `saved` is read right after it, which works
        // because performAndWait returns only once the block has run.
        store.managedContext()->performAndWait([&] {
            store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(made);
            saved = store.coreDataStack().saveContext();
        });
        EXPECT_TRUE(saved);
        return made;
    }
    // `name` is the name of the share on the server; nullopt makes a source without one, which a
    // copy cannot use.
    FileSource share(const FileSourceProvider& provider, std::optional<std::string> name) {
        auto made = LocalDBManager::shared().addFileSource("Share " + sessionName, folder.path, provider, name);
        EXPECT_TRUE(made.ok());
        return *made;
    }
    // folder.local and folder.path are the same folder, seen from the disk and from the SMB side:
    // the file is written through the first and the path for the task is built from the second.
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before a
    // copy can ask for the file.
    std::string serve(const std::string& name, const std::string& bytes) {
        std::ofstream(fs::path(folder.local) / name, std::ios::binary) << bytes;
        return folder.path + "/" + name;
    }
    // Adding the task is also what starts the copy: no caller enqueues it afterwards. Without a
    // progress value the library item is expected to start at 0.
    std::shared_ptr<CXDownloadTask> addCopy(const std::string& name, const std::string& remote, const FileSourceProvider& p,
                                            const FileSource& s, std::optional<double> progress = std::nullopt) {
        auto task = CXDownloadTask::make(name, remote, std::nullopt, std::nullopt, CXBackgroundTaskDriverType::SMB,
                                         std::nullopt, p.id, s.id, 0, progress);
        manager->addTask(task);
        return task;
    }
    static std::vector<std::string> partialFiles() {
        std::vector<std::string> names;
        // With an error code a missing downloads folder gives an empty iteration instead of an
        // exception, so it counts as having no partial files.
        std::error_code ignored;
        for (const auto& e : fs::directory_iterator(DirectoryConstants::downloadsDirectoryPath(), ignored))
            if (e.path().filename().string().ends_with(".partial")) names.push_back(e.path().filename().string());
        return names;
    }
    // Gives nullopt when the library has no item at that path. The item is copied out inside the
    // block, so the caller holds a value of its own.
    static std::optional<MediaItem> libraryItem(const std::string& path) {
        std::optional<MediaItem> item;
        LocalDBManager::shared().managedContext()->performAndWait([&] {
            auto found = LocalDBManager::shared().fetchMediaItemAtPath(std::nullopt, path);
            if (found) item = *found;
        });
        return item;
    }

    SmbPeer::Folder folder;
};

TEST_F(SMBDownload, ACopyLandsByteExactUnderAFreeNameAndAVideoEntersTheLibrary) {
    auto nas = account(SmbPeer::password());
    auto media = share(nas, std::string("media"));
    // 3 MiB of random bytes: a lost, repeated or swapped block shows up in the comparison below,
    // which it might not in a regular pattern.
    const auto bytes = randomBytes(3 << 20);
    auto remote = serve("Film.MKV", bytes);
    // No copy has run yet, so the folder may not exist, and an ofstream opened in a missing folder
    // fails without a word.
    fs::create_directories(DirectoryConstants::downloadsDirectoryPath());
    std::ofstream(downloaded("Film.MKV")) << "earlier";
    // The log and the observer are in place before the task is added, so a notice sent early in
    // the copy is not missed.
    DownloadNoticeLog notices;
    std::atomic<int> libraryNotices{0};
    auto center = NotificationCenter::defaultCenter();
    ObserverGuard guard(center, center->addObserver(kRecentlyPlayedUpdated, nullptr, nullptr,
                                                    [&](const Notification&) { ++libraryNotices; }));

    auto task = addCopy("Film.MKV", remote, nas, media);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished)) << int(task->status());
    auto info = task->taskInfo();
    // The counter goes between the stem and the extension, and the extension keeps its upper case.
    EXPECT_EQ(info.fileName, "Film(1).MKV");
    ASSERT_TRUE(info.downloadedPath);
    EXPECT_EQ(*info.downloadedPath, downloaded("Film(1).MKV"));
    EXPECT_EQ(readAll(downloaded("Film(1).MKV")), bytes);
    EXPECT_EQ(readAll(downloaded("Film.MKV")), "earlier");
    EXPECT_EQ(info.totalBytesWritten, int64_t(bytes.size()));
    // Checked at once, unlike after a failure: by the time a copy is finished its partial file
    // must already be gone.
    EXPECT_TRUE(partialFiles().empty());
    // The library notice can come later than the finished status, so it is waited for before the
    // item is looked up.
    ASSERT_TRUE(waitFor([&] { return libraryNotices > 0; }));
    auto item = libraryItem(*info.downloadedPath);
    ASSERT_TRUE(item) << "upper-case MKV is a video";
    EXPECT_EQ(item->progress, 0) << "no progress given: 0";
    auto stored = loadDownloadTaskInfos();
    // One task has been added up to here, so one stored record is expected; the subtitle copy
    // comes later.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, DownloadTaskStatus::finished);
    ASSERT_TRUE(waitFor([&] { return !notices.bodies().empty(); }));

    // A subtitle file is kept but stays out of the library.
    auto subtitle = addCopy("Film.srt", serve("Film.srt", "1\n00:00:01,000 --> 00:00:02,000\nhi\n"), nas, media);
    ASSERT_TRUE(waitForStatus(subtitle, DownloadTaskStatus::finished));
    EXPECT_FALSE(libraryItem(*subtitle->taskInfo().downloadedPath));
}

TEST_F(SMBDownload, RefusedSharesAndMissingRecordsFailTheTask) {
    struct Case {
        std::string name;
        std::string password;
        std::optional<std::string> share;
        std::string remote;
    };
    // The file does exist on the share, so the first three cases fail on the login or the share
    // and not on the path.
    auto remote = serve("a.mkv", "bytes");
    const std::vector<Case> cases = {
        {"a wrong password", "not-the-password", std::string("media"), remote},
        {"a missing share", SmbPeer::password(), std::string("no-such-share"), remote},
        {"a source without a share", SmbPeer::password(), std::nullopt, remote},
        {"a missing file", SmbPeer::password(), std::string("media"), folder.path + "/gone.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round stores a provider and a source with new ids, so a case cannot pick up the
        // password or share of the one before it.
        auto nas = account(c.password);
        auto task = addCopy("a.mkv", c.remote, nas, share(nas, c.share));
        ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
        // The exact error is left open; it just must not be told as a full disk.
        EXPECT_NE(task->taskFailedError(), TaskFailedError::diskNoSpace);
        EXPECT_FALSE(fs::exists(downloaded("a.mkv")));
        // Polled, because the partial file may be removed a little after the status turns to
        // failed.
        EXPECT_TRUE(waitFor([] { return partialFiles().empty(); }));
    }
    // Records the store does not hold.
    FileSourceProvider unknown(UUID(), "gone", FileSourceProviderType::SMB);
    // Neither value went through account() or share(), so a lookup by these ids finds nothing,
    // although the remote file is there.
    FileSource nowhere;
    nowhere.id = UUID();
    auto task = addCopy("a.mkv", remote, unknown, nowhere);
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
}

TEST_F(SMBDownload, APauseRemovesThePartialFileAndTheCopyStartsOverToTheEnd) {
    auto nas = account(SmbPeer::password());
    auto media = share(nas, std::string("media"));
    // 24 MiB, so that most of the file is expected to be still uncopied when the first report
    // comes.
    const auto bytes = randomBytes(24 << 20);
    auto remote = serve("Long.mkv", bytes);
    auto pauser = std::make_shared<ActOnFirstBytes>([](CXDownloadTask& t) { t.pause(); });
    // Set before the task is added, or the first report could go to the fixture's delegate
    // instead.
    manager->setDownloadDelegate(pauser);
    auto task = addCopy("Long.mkv", remote, nas, media, 0.4);
    ASSERT_TRUE(waitFor([&] { return pauser->acted() && task->status() == DownloadTaskStatus::suspended; }));
    EXPECT_TRUE(waitFor([] { return partialFiles().empty(); })) << "a paused copy keeps nothing";
    EXPECT_FALSE(fs::exists(downloaded("Long.mkv")));

    // The pauser has used its single shot and would not act again; the fixture's delegate takes
    // over before the restart.
    manager->setDownloadDelegate(updates);
    // With the partial file gone there is nothing to resume from, so the copy has to read from
    // byte 0. One that went on from the middle would fail the byte comparison below.
    task->enqueue();
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished));
    EXPECT_EQ(readAll(downloaded("Long.mkv")), bytes);
    std::optional<MediaItem> item;
    // No library notice is observed here, so the lookup itself is polled; the assignment inside
    // the condition keeps the item for the next check.
    ASSERT_TRUE(waitFor([&] { return (item = libraryItem(downloaded("Long.mkv"))).has_value(); }));
    // The 0.4 was given when the task was made, so it has to outlast both the pause and the
    // restart.
    EXPECT_DOUBLE_EQ(item->progress, 0.4) << "the item's progress is carried";
}

// Pauses a download inside its copy's first report and starts it again at once. The paused copy
// is held in that report until the new copy has reported bytes, and the new copy is held in its
// first report until the paused copy's file is gone: the paused copy winds down while the new
// one is writing.
class RestartWhileThePausedCopyEnds : public CXDataTaskManagerDelegate {
public:
    // The two holds overlap: the first call is still waiting in its branch when the new copy's
    // report enters the second one. The reports of the two copies therefore have to arrive on
    // different threads. Once both flags are set, later reports pass straight through.
    void downloadTaskDidUpdate(const std::shared_ptr<CXDownloadTask>& task) override {
        // Drops updates that carry no bytes or another status, such as those a pause or a restart
        // may cause, so they are not taken for the new copy's first report.
        if (task->status() != DownloadTaskStatus::downloading || task->taskInfo().totalBytesWritten == 0) return;
        if (!paused.exchange(true)) {
            // Read before the restart, because from then on the task names the new copy's file.
            pausedFile = task->smbLocalDestinationUrl();
            task->pause();
            task->enqueue();
            holdUntil([&] { return newCopyReported.load(); });
        } else if (!newCopyReported.exchange(true)) {
            restartedFile = task->smbLocalDestinationUrl();
            // The two holds cannot block each other: newCopyReported was set in the condition
            // above, which already lets the paused copy go on to remove its file. That removal is
            // what ends this wait.
            holdUntil([&] { return pausedFile && !fs::exists(pausedFile->path()); });
        }
    }
    // The flags are atomic because they are set in the reports and polled from the test's thread.
    // The two file fields are filled in once each, and the test reads them after the copy has
    // ended.
    std::atomic<bool> paused{false}, newCopyReported{false};
    std::optional<URL> pausedFile, restartedFile;

private:
    // Bounded: a copy that never comes must not hang the test.
    static void holdUntil(const std::function<bool()>& condition) {
        // Running out of time is not reported here; the wait just ends and the test's own checks
        // decide.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

TEST_F(SMBDownload, ACopyStartedAgainWhileThePausedOneEndsWritesItsOwnFile) {
    auto nas = account(SmbPeer::password());
    auto media = share(nas, std::string("media"));
    const auto bytes = randomBytes(24 << 20);
    auto remote = serve("Again.mkv", bytes);
    auto restarter = std::make_shared<RestartWhileThePausedCopyEnds>();
    manager->setDownloadDelegate(restarter);
    auto task = addCopy("Again.mkv", remote, nas, media);
    // The flag alone would be too early, since it is set before restartedFile is filled in. The
    // new copy is held in that same report, so its end comes after the field is written.
    ASSERT_TRUE(waitFor([&] {
        auto status = task->status();
        return restarter->newCopyReported &&
               (status == DownloadTaskStatus::finished || status == DownloadTaskStatus::failed);
    }));
    ASSERT_TRUE(restarter->pausedFile && restarter->restartedFile);
    // With one shared path, the clean-up of the paused copy would delete the file the new copy is
    // writing.
    EXPECT_NE(restarter->pausedFile->path(), restarter->restartedFile->path());
    ASSERT_EQ(task->status(), DownloadTaskStatus::finished) << "the paused copy's end took the new copy's file";
    EXPECT_EQ(readAll(downloaded("Again.mkv")), bytes);
    EXPECT_TRUE(waitFor([] { return partialFiles().empty(); }));
}

TEST_F(SMBDownload, ACancelledCopyFailsWithoutANoticeAndLeavesNoFile) {
    auto nas = account(SmbPeer::password());
    auto media = share(nas, std::string("media"));
    auto remote = serve("Cut.mkv", randomBytes(24 << 20));
    DownloadNoticeLog notices;
    auto canceller = std::make_shared<ActOnFirstBytes>([](CXDownloadTask& t) { t.cancel(); });
    manager->setDownloadDelegate(canceller);
    auto task = addCopy("Cut.mkv", remote, nas, media);
    // A cancelled copy ends with the same status as a failed one, so the difference has to show in
    // the notices checked below.
    ASSERT_TRUE(waitFor([&] { return canceller->acted() && task->status() == DownloadTaskStatus::failed; }));
    // Runs what is queued on the main loop, so a late update that changed the status would be seen
    // by the next check.
    MainLoop::drain();
    EXPECT_EQ(task->status(), DownloadTaskStatus::failed);
    EXPECT_TRUE(waitFor([] { return partialFiles().empty(); }));
    EXPECT_FALSE(fs::exists(downloaded("Cut.mkv")));
    // Drained again now that the clean-up is done, so a notice queued in the meantime is in the
    // log. An empty log passes too; just the failure text is ruled out.
    MainLoop::drain();
    for (const auto& body : notices.bodies()) EXPECT_NE(body, NSLocalizedString("DownloadManager.FAB.notify.TaskFailed"));
}

// The downloads folder and the session's folder sit on small tmpfs mounts in a mount namespace
// of the test's own: the test runs itself again inside one, where the mounts cannot touch the
// machine.
TEST_F(SMBDownload, AFullDiskEndsACopyAndATransferWithDiskNoSpace) {
    // Unset in the outer run, which starts the inner one and judges it from its exit code and
    // output; set in the inner run, which does the mounts and the downloads.
    const char* inside = std::getenv("LUMORA_DOWNLOADS_DISK_FULL");
    if (!inside) {
        // readlink adds no ending zero, so the buffer starts zeroed and its last byte is held
        // back.
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        // Private propagation keeps the mounts from spreading out of the new namespace. The second
        // "sh" fills $0, so the program's path and the filter arrive as $1 and $2, and quoting
        // keeps a path with spaces in one piece.
        auto run = Subprocess::run({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                    "LUMORA_DOWNLOADS_DISK_FULL=1 exec \"$1\" --gtest_filter=\"$2\"", "sh", self,
                                    "SMBDownload.AFullDiskEndsACopyAndATransferWithDiskNoSpace"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        // A skipped test can also exit with 0; this line shows that one test ran and passed.
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out << run.err;
        return;
    }
    auto mountFull = [](const std::string& folder) {
        fs::create_directories(folder);
        // 1 MiB of room against the 3 MiB files below, so both downloads run out of space partway.
        auto mounted = Subprocess::run({"mount", "-t", "tmpfs", "-o", "size=1m,mode=0700", "lumora-full", folder});
        ASSERT_EQ(mounted.exitCode, 0) << "cannot mount a tmpfs (this test needs root): " << mounted.err;
    };
    const std::string sessionFolder = ::testing::TempDir() + "/full-session-" + std::to_string(::getpid());
    // An ASSERT inside the lambda leaves just the lambda. The wrapper ends the test as well,
    // before anything is written to a folder that was not mounted.
    ASSERT_NO_FATAL_FAILURE(mountFull(DirectoryConstants::downloadsDirectoryPath()));
    ASSERT_NO_FATAL_FAILURE(mountFull(sessionFolder));
    // The mounts came after the fixture's set-up, so a new manager with its session folder on the
    // small disk takes over, as the shared one too.
    manager = CXDataTaskManager::make({"org.lumora.tests.full-disk", sessionFolder});
    CXDataTaskManager::replaceShared(manager);
    DownloadNoticeLog notices;

    // The SMB provider writes the copy into the downloads folder itself.
    auto nas = account(SmbPeer::password());
    auto copy = addCopy("Big.mkv", serve("Big.mkv", randomBytes(3 << 20)), nas, share(nas, std::string("media")));
    ASSERT_TRUE(waitForStatus(copy, DownloadTaskStatus::failed)) << int(copy->status());
    EXPECT_EQ(copy->taskFailedError(), TaskFailedError::diskNoSpace);
    EXPECT_TRUE(waitFor([] { return partialFiles().empty(); })) << "what it wrote is freed";
    EXPECT_FALSE(fs::exists(downloaded("Big.mkv")));

    // A transfer of the session writes its partial data into the session's folder.
    HttpFake server;
    // Again 3 MiB against 1 MiB, but on the second mount, so the space taken by the SMB copy plays
    // no part.
    server.route("/big.mkv", HttpFake::Response::bytes(randomBytes(3 << 20)));
    auto transfer = add(server.url("/big.mkv"), "Transfer.mkv");
    ASSERT_TRUE(waitForStatus(transfer, DownloadTaskStatus::failed)) << int(transfer->status());
    EXPECT_EQ(transfer->taskFailedError(), TaskFailedError::diskNoSpace);
    EXPECT_FALSE(fs::exists(downloaded("Transfer.mkv")));

    const auto failed = NSLocalizedString("DownloadManager.FAB.notify.TaskFailed");
    // Both failures give the same text, so they can be told apart just by their count.
    ASSERT_TRUE(waitFor([&] {
        auto bodies = notices.bodies();
        return std::count(bodies.begin(), bodies.end(), failed) >= 2;
    })) << "both failures are told";
}

TEST_F(SMBDownload, TheNextStartRemovesWhatACopyCutShortLeft) {
    fs::create_directories(DirectoryConstants::downloadsDirectoryPath());
    // The name is built by smbPartialFilePath, so the test follows the pattern of the numbered
    // names if that changes.
    auto leftover = smbPartialFilePath("E1A9-LEFT", 3);
    std::ofstream(leftover) << "half a video";
    auto older = downloaded(".E1A9-OLD.partial");  // the name copies had before they were numbered
    std::ofstream(older) << "half a video";
    // Has the leading dot of the older leftover but not its .partial ending: a sweep that went by
    // the dot alone would delete it.
    std::ofstream(downloaded(".hidden-but-mine")) << "kept";
    std::ofstream(downloaded("Film.mkv")) << "kept";
    // The leftovers have to be in place before this call, since the sweep is expected to be over
    // when it returns: the checks below do not wait.
    auto next = makeManager();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(downloaded(".hidden-but-mine")));
    EXPECT_TRUE(fs::exists(downloaded("Film.mkv")));
}

} // namespace
} // namespace downloadtests
