// Reading, writing and changing files on real servers: every transferred file is compared
// byte for byte with the server's folder.
#include "ArdoFileProvider/Core/FileProviderDelegate.h"
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/FTP/tests/FTPTestWaits.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Security/SSLContext.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>
#include <vector>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

// A fixed seed makes the content the same in every run, so a failure can be repeated. Callers vary
// the seed where two pieces of content have to differ.
std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Waits (real time, 30 s at most) for what a completion-less operation such as an undo does.
bool eventually(const std::function<bool()>& condition) {
    // 3000 looks with 10 ms between them make up the 30 s. The condition is tested before the
    // first sleep, so one that already holds costs no delay.
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        usleep(10000);
    }
    // One last look, for a change that came during the final sleep.
    return condition();
}

// Collects what the provider reports, under a lock because the test thread reads while callbacks
// may still arrive. `allOnMain` starts true and is and-ed with each callback's thread, so a single
// call off the main thread leaves it false for good.
class Recorder : public FileProviderDelegate {
public:
    std::mutex mutex;
    std::vector<std::string> outcomes;
    bool allOnMain = true;
    void fileProviderDidSucceed(std::shared_ptr<FileProviderOperations>,
                                const FileOperationType& op) override {
        // The line is made of outcome, operation and source, as in "ok Create /New"; tests compare
        // these strings literally, so a change of format has to be made there too.
        record("ok " + op.description() + " " + op.source());
    }
    void fileProviderDidFail(std::shared_ptr<FileProviderOperations>, const FileOperationType& op,
                             const NSError&) override {
        record("fail " + op.description() + " " + op.source());
    }
    void fileProviderDidProgress(std::shared_ptr<FileProviderOperations>, const FileOperationType&,
                                 float) override {
        // Progress calls take part in the thread check but leave no line, so `count()` stays the
        // number of finished operations however often progress is told.
        std::lock_guard lock(mutex);
        allOnMain = allOnMain && MainLoop::isMainThread();
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return outcomes.size();
    }

private:
    // The thread check and the new line share one lock, so whoever sees the outcome counted also
    // sees its thread taken into account.
    void record(std::string outcome) {
        std::lock_guard lock(mutex);
        allOnMain = allOnMain && MainLoop::isMainThread();
        outcomes.push_back(std::move(outcome));
    }
};

// Answers no to both questions, so an operation that asks before it starts is stopped there.
class Declining : public FileOperationDelegate {
public:
    bool fileProviderShouldDo(std::shared_ptr<FileProviderOperations>, const FileOperationType&) override {
        return false;
    }
    bool fileProviderShouldProceed(std::shared_ptr<FileProviderOperations>, const NSError&,
                                   const FileOperationType&) override {
        return false;
    }
};

// Binary mode keeps line endings as they are. A file that cannot be opened gives an empty string,
// the same as an empty file, so tests ask `fs::exists` where absence matters.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row of the test matrix. `proftpd` picks the server and its root, `scheme` the port and the
// kind of TLS, and `byRestart` is handed to `setUploadByREST`.
struct Server {
    const char* name;
    bool proftpd;
    const char* scheme;
    FTPFileProvider::Mode mode;
    bool byRestart;
};

// Gives each test a fresh folder inside the server's root and a provider whose URL ends in that
// folder. The provider's "/a.bin" is therefore `folder / "a.bin"` on disk, and tests act through
// one side and check through the other.
class ServerFiles : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        const auto& s = GetParam();
        if (s.proftpd)
            Peers::requireProftpd();
        else
            Peers::requireVsftpd();
        SSLContext::forgetSessions();
        // Set before the provider opens a connection, so that the TLS rows can verify the test
        // server's certificate. TearDown takes it back, as the environment outlives the test.
        setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
        static int folders = 0;
        // The process id keeps parallel test processes apart and the counter keeps apart the tests
        // of one process: the third test of process 4711 works in "files-4711-3".
        folderName = "files-" + std::to_string(getpid()) + "-" + std::to_string(++folders);
        // `root` and `relative` below must name the same place, once on disk and once in the URL.
        // For vsftpd both go through "writable"; for proftpd the folder lies directly in the root.
        const fs::path root =
            s.proftpd ? fs::path(Peers::proftpdRoot()) : fs::path(Peers::vsftpdRoot()) / "writable";
        folder = root / folderName;
        fs::create_directories(folder);
        // The server may run as another user and has to create and delete entries here.
        // Permissions are set afterwards because the umask limits what `create_directories`
        // grants.
        fs::permissions(folder, fs::perms::all);
        const std::string relative = s.proftpd ? folderName : "writable/" + folderName;
        // Implicit TLS speaks TLS from the first byte and so has a port of its own. Plain "ftp"
        // and "ftpes", which upgrades a plain connection, share the other one.
        const bool implicitTLS = std::string(s.scheme) == "ftps";
        const int port = s.proftpd ? (implicitTLS ? Peers::proftpdImplicitTLSPort() : Peers::proftpdPort())
                                   : Peers::vsftpdPort();
        provider = FTPFileProvider::make(*URL::string(std::string(s.scheme) + "://127.0.0.1:" +
                                                      std::to_string(port) + "/" + relative + "/"),
                                         s.mode);
        provider->setUploadByREST(s.byRestart);
        // Both limits lie below the 60 s that `Outcome` waits by default, so a stalled connection
        // can end in its own error before the test gives up on the completion.
        URLSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 20;
        configuration.timeoutIntervalForResource = 20;
        provider->setSession(URLSession::make(configuration));
        // Named by process alone, so the tests of one process share the path one after another.
        // TearDown empties it, and tests that count its entries rely on that.
        local = fs::temp_directory_path() / ("ftp-local-" + std::to_string(getpid()));
        fs::create_directories(local);
    }
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        // With an error code `remove_all` does not throw, so trouble with the first folder does
        // not keep the second from being removed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove_all(local, ignored);
    }

    void put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole content is on disk before the permissions change and before a server reads it.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        fs::permissions(folder / name, fs::perms::all);
    }

    // Turns a call with a completion into a blocking one. `start` runs on this thread and the
    // completion is expected from another, since this one sleeps in `outcome.wait()`. The result
    // is empty on success; it is empty after a timeout too, but then the failure has already been
    // recorded.
    std::optional<NSError> wait(const std::function<void(OperationCompletion)>& start) {
        Outcome<std::optional<NSError>> outcome;
        start([&](std::optional<NSError> error) { outcome.set(error); });
        auto error = outcome.wait();
        // Catches a completion that came twice before this point, and also one that did not come
        // at all, where the count is 0.
        EXPECT_EQ(outcome.calls(), 1);
        return error;
    }

    // A length of -1 reads to the end of the file.
    Result<Data> read(const std::string& path, int64_t offset, int64_t length) {
        // `Outcome` returns `T{}` after a timeout. The outer optional provides that empty value,
        // which is turned into an error of the "test" domain below, so callers deal with one kind
        // of result.
        Outcome<std::optional<Result<Data>>> outcome;
        provider->contents(path, offset, length, [&](Result<Data> result) { outcome.set(result); });
        auto result = outcome.wait();
        if (!result) return NSError("test", -1);
        return *result;
    }

    std::string folderName;
    fs::path folder;
    fs::path local;
    std::shared_ptr<FTPFileProvider> provider;
};

// Sends each size through all the ways in and out: write, read whole, read a range, read
// progressively, download, and upload again. The server's copy is read from disk, so a fault made
// alike in sending and receiving cannot hide itself.
TEST_P(ServerFiles, WritesReadsUploadsAndDownloadsEveryByte) {
    // The sizes are chosen for their edges: empty, a single byte, one below, at and one above 32
    // KiB, eight times 32 KiB, and two that are no multiple of it.
    for (size_t size : {size_t(0), size_t(1), size_t(32767), size_t(32768), size_t(32769), size_t(262144),
                        size_t(300001), size_t(1048577)}) {
        SCOPED_TRACE(size);
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        const std::string name = "w" + std::to_string(size) + ".bin";
        // The last flag allows overwriting; with false an existing file is refused, as
        // KeepsWhatTheCallerMeantToKeep shows.
        auto error =
            wait([&](auto done) { provider->writeContents("/" + name, Data(bytes), false, true, done); });
        ASSERT_FALSE(error) << error->localizedDescription();
        EXPECT_TRUE(readFile(folder / name) == bytes) << "server file differs";

        auto whole = read("/" + name, 0, -1);
        ASSERT_TRUE(whole) << whole.error().localizedDescription();
        EXPECT_TRUE(whole.value().toString() == bytes);
        // The range covers bytes 100 to 176, so the file needs at least 177; the empty and the
        // one-byte file are left out.
        if (size > 200) {
            auto range = read("/" + name, 100, 77);
            ASSERT_TRUE(range) << range.error().localizedDescription();
            EXPECT_TRUE(range.value().toString() == bytes.substr(100, 77));
        }

        // A progressive read from a third of the file on: its chunks follow one another from there.
        {
            // Rounded down: 300001 bytes start at 100000, while sizes 0 and 1 start at 0 and are
            // read whole.
            const int64_t from = static_cast<int64_t>(size / 3);
            std::mutex mutex;
            std::string joined;
            bool inOrder = true;
            error = wait([&](auto done) {
                provider->contents(
                    "/" + name, from, -1, nullptr,
                    [&](int64_t position, const Data& chunk) {
                        std::lock_guard lock(mutex);
                        // Tested before the chunk is added, when `joined` holds just what came
                        // earlier. Starting from 100000, a first chunk of 32768 bytes must be
                        // followed by position 132768; a gap, a repeat or a swap makes `inOrder`
                        // false and it stays so.
                        inOrder = inOrder && position == from + static_cast<int64_t>(joined.size());
                        joined += chunk.toString();
                    },
                    done);
            });
            ASSERT_FALSE(error) << error->localizedDescription();
            // The chunk handler may have run on another thread, so the results are read under the
            // lock it wrote them with.
            std::lock_guard lock(mutex);
            EXPECT_TRUE(inOrder);
            EXPECT_TRUE(joined == bytes.substr(static_cast<size_t>(from))) << "progressive read differs";
        }

        const fs::path downloaded = local / name;
        std::shared_ptr<Progress> download;
        error = wait([&](auto done) {
            // The returned progress is stored on this thread before the wait begins, so it can be
            // read afterwards without a lock.
            download = provider->copyItem("/" + name, URL::fileURLWithPath(downloaded.string()), done);
        });
        ASSERT_FALSE(error) << error->localizedDescription();
        EXPECT_TRUE(readFile(downloaded) == bytes);
        ASSERT_TRUE(download);
        // The unit counts are compared only where there are bytes to count.
        if (size > 0) {
            EXPECT_EQ(download->completedUnitCount(), download->totalUnitCount());
            EXPECT_DOUBLE_EQ(download->fractionCompleted(), 1.0);
        }

        // The source is the file just downloaded, so the bytes have made the full round trip. The
        // "up-" name is new in the folder, which lets the upload go without overwriting.
        error = wait([&](auto done) {
            provider->copyItem(URL::fileURLWithPath(downloaded.string()), "/up-" + name, false, done);
        });
        ASSERT_FALSE(error) << error->localizedDescription();
        EXPECT_TRUE(readFile(folder / ("up-" + name)) == bytes);
    }
}

// Neither a write nor an upload without overwriting may touch an existing file. Both must fail
// with the same Cocoa code, and the content is compared after both attempts.
TEST_P(ServerFiles, KeepsWhatTheCallerMeantToKeep) {
    put("kept.bin", "original");
    auto error =
        wait([&](auto done) { provider->writeContents("/kept.bin", Data("new"), false, false, done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSFileWriteFileExistsError);
    std::ofstream(local / "up.bin") << "upload";
    error = wait([&](auto done) {
        provider->copyItem(URL::fileURLWithPath((local / "up.bin").string()), "/kept.bin", false, done);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSFileWriteFileExistsError);
    EXPECT_EQ(readFile(folder / "kept.bin"), "original");

    // A failed download leaves the destination as it was, and no part of the file beside it.
    std::ofstream(local / "dest.bin") << "mine";
    error = wait([&](auto done) {
        provider->copyItem("/missing.bin", URL::fileURLWithPath((local / "dest.bin").string()), done);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, FileProviderFTPError::domain);
    // 550 is the server's own reply code, passed on in the FTP error domain. The refusals above
    // carry a Cocoa code instead.
    EXPECT_EQ(error->code, 550);
    EXPECT_EQ(readFile(local / "dest.bin"), "mine");
    // The two entries are "up.bin" and "dest.bin"; a temporary file left by the failed download
    // would be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 2);
}

// Without copy or remove on the server, the copy's download and upload and the removal's
// commands move the operation's progress in steps, and it ends whole.
TEST_P(ServerFiles, CopiesAndRemovesThatTheServerCannotDoReportProgressInSteps) {
    if (GetParam().proftpd) GTEST_SKIP() << "the server copies and removes by itself";
    // 3 MiB take many reads and writes, which leaves room for progress between start and end.
    put("a.bin", randomBytes(3 << 20, 7));
    fs::create_directories(folder / "Tree" / "Deeper");
    for (const char* sub : {"Tree", "Tree/Deeper"})
        fs::permissions(folder / sub, fs::perms::all);
    // Three files in two nested folders: the removal takes several commands, and a folder can go
    // only after its content.
    for (const char* name : {"Tree/1.bin", "Tree/2.bin", "Tree/Deeper/3.bin"})
        put(name, "x");

    // Held by `shared_ptr` because the observer keeps a reference too; the record stays valid for
    // as long as the progress can still call it.
    struct Heard {
        std::mutex mutex;
        std::vector<double> fractions;
    };
    auto watch = [](const std::shared_ptr<Progress>& progress, const std::shared_ptr<Heard>& heard) {
        progress->addObserver([heard](Progress& p, Progress::Key) {
            std::lock_guard lock(heard->mutex);
            heard->fractions.push_back(p.fractionCompleted());
        });
    };
    // Both operations go through the same checks: the copy moves by bytes, the removal by
    // commands.
    for (auto start : std::vector<std::function<std::shared_ptr<Progress>(OperationCompletion)>>{
             [&](OperationCompletion done) { return provider->copyItem("/a.bin", "/c.bin", false, done); },
             [&](OperationCompletion done) { return provider->removeItem("/Tree", done); }}) {
        auto heard = std::make_shared<Heard>();
        std::shared_ptr<Progress> progress;
        // The observer is in place before the first reply can arrive: the login takes a round trip.
        ASSERT_FALSE(wait([&](auto done) {
            progress = start(done);
            // A failed assertion in a lambda leaves just the lambda, so it skips `watch` but not
            // the wait around it.
            ASSERT_TRUE(progress);
            watch(progress, heard);
        }));
        EXPECT_DOUBLE_EQ(progress->fractionCompleted(), 1.0);
        std::lock_guard lock(heard->mutex);
        // Asks for at least one value strictly between 0 and 1. A progress that jumps from 0 to 1
        // ends whole as well, but fails here.
        EXPECT_TRUE(std::any_of(heard->fractions.begin(), heard->fractions.end(),
                                [](double f) { return f > 0 && f < 1; }))
            << ::testing::PrintToString(heard->fractions);
    }
    EXPECT_EQ(readFile(folder / "c.bin"), readFile(folder / "a.bin"));
    EXPECT_FALSE(fs::exists(folder / "Tree"));
}

TEST_P(ServerFiles, CreatesMovesCopiesAndRemovesWithUndo) {
    // Each operation is undone at once: an undone move registers its own undo when it ends.
    provider->setupUndoManager();
    auto undo = provider->undoManager();
    put("a.bin", "alpha");
    ASSERT_FALSE(wait([&](auto done) { provider->create("Gone", "/", done); }));
    EXPECT_TRUE(fs::is_directory(folder / "Gone"));
    // Asked after the completion, by which time the undo has to be registered.
    ASSERT_TRUE(undo->canUndo());
    // `undo()` offers no completion to wait for, so its effect is looked for on disk with
    // `eventually`.
    undo->undo();
    EXPECT_TRUE(eventually([&] { return !fs::exists(folder / "Gone"); }));

    ASSERT_FALSE(wait([&](auto done) { provider->create("Sub", "/", done); }));
    ASSERT_FALSE(wait([&](auto done) { provider->moveItem("/a.bin", "/Sub/b.bin", false, done); }));
    EXPECT_EQ(readFile(folder / "Sub" / "b.bin"), "alpha");
    EXPECT_FALSE(fs::exists(folder / "a.bin"));
    undo->undo();
    // Both halves are awaited together: the file is back under its old name and gone from the new
    // one.
    EXPECT_TRUE(
        eventually([&] { return fs::exists(folder / "a.bin") && !fs::exists(folder / "Sub" / "b.bin"); }));
    EXPECT_EQ(readFile(folder / "a.bin"), "alpha");

    ASSERT_FALSE(wait([&](auto done) { provider->copyItem("/a.bin", "/c.bin", false, done); }));
    EXPECT_EQ(readFile(folder / "c.bin"), "alpha");
    EXPECT_EQ(readFile(folder / "a.bin"), "alpha");
    // Undoing a copy removes the copy; the source must still hold its content afterwards.
    undo->undo();
    EXPECT_TRUE(eventually([&] { return !fs::exists(folder / "c.bin"); }));
    EXPECT_EQ(readFile(folder / "a.bin"), "alpha");

    // "Sub" is still there from the move above. With a file at each of two levels, its removal has
    // to descend before the folder itself can go.
    fs::create_directories(folder / "Sub" / "Deeper");
    fs::permissions(folder / "Sub", fs::perms::all);
    fs::permissions(folder / "Sub" / "Deeper", fs::perms::all);
    put("Sub/d.bin", "d");
    put("Sub/Deeper/e.bin", "e");
    ASSERT_FALSE(wait([&](auto done) { provider->removeItem("/Sub", done); }));
    EXPECT_FALSE(fs::exists(folder / "Sub"));

    // Neither a file nor a folder: DELE's refusal.
    auto error = wait([&](auto done) { provider->removeItem("/nothing-here", done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, FileProviderFTPError::domain);
    EXPECT_EQ(error->code, 550);

    // Not offered: nothing is removed, and the caller hears so.
    put("kept.bin", "k");
    // The two signals go together: nothing is returned, and the completion still comes exactly
    // once, which `wait` checks.
    error = wait([&](auto done) { EXPECT_FALSE(provider->deleteItem("/kept.bin", done)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSFeatureUnsupportedError);
    EXPECT_TRUE(fs::exists(folder / "kept.bin"));
}

// One operation of the three is meant to fail, so that both delegate methods are heard.
TEST_P(ServerFiles, DelegatesHearEachOutcomeOnTheMainQueue) {
    auto recorder = std::make_shared<Recorder>();
    provider->setDelegate(recorder);
    put("a.bin", "alpha");
    EXPECT_FALSE(wait([&](auto done) { provider->create("New", "/", done); }));
    EXPECT_TRUE(wait([&](auto done) { provider->moveItem("/missing.bin", "/b.bin", true, done); }));
    EXPECT_FALSE(wait([&](auto done) { provider->writeContents("/w.bin", Data("w"), false, true, done); }));
    // The waits above block this thread, so calls queued for the main loop are delivered by
    // running it here, until three outcomes are in or 30 s have passed.
    ASSERT_TRUE(MainLoop::runUntil([&] { return recorder->count() >= 3; }, 30));
    // Held to the end of the test. `count()` locks the same mutex, which is not recursive, so it
    // must not be called from here on.
    std::lock_guard lock(recorder->mutex);
    // Each operation tells its own outcome once; the order among them is the main queue's.
    std::multiset<std::string> heard(recorder->outcomes.begin(), recorder->outcomes.end());
    // A multiset ignores order but keeps duplicates, so an outcome told twice fails the
    // comparison.
    EXPECT_EQ(heard,
              (std::multiset<std::string>{"ok Create /New", "fail Move /missing.bin", "ok Modify /w.bin"}));
    EXPECT_TRUE(recorder->allOnMain);

    // A declined operation returns no progress and sends nothing.
    auto declining = std::make_shared<Declining>();
    provider->setFileOperationDelegate(declining);
    // Checked right after the calls, without waiting: a declined operation does not even report an
    // error to its completion.
    bool called = false;
    EXPECT_FALSE(provider->create("Declined", "/", [&](auto) { called = true; }));
    EXPECT_FALSE(provider->removeItem("/a.bin", [&](auto) { called = true; }));
    EXPECT_TRUE(fs::exists(folder / "a.bin"));
    EXPECT_FALSE(fs::exists(folder / "Declined"));
    EXPECT_FALSE(called);
}

TEST_P(ServerFiles, ACancelledDownloadLeavesNoFile) {
    // 8 MiB, so that a cancel straight after the start comes while the transfer still has work to
    // do.
    put("big.bin", randomBytes(8 << 20, 7));
    Outcome<std::optional<NSError>> outcome;
    auto progress = provider->copyItem("/big.bin", URL::fileURLWithPath((local / "big.bin").string()),
                                       [&](std::optional<NSError> error) { outcome.set(error); });
    ASSERT_TRUE(progress);
    progress->cancel();
    auto error = outcome.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    // `local` was empty at the start, so 0 entries means neither the destination nor a temporary
    // file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 0);
}

// The name in each row becomes the end of the test's name, so it must be unique and made of
// letters, digits or underscores. Between them the rows cover both servers, active and passive
// data connections, plain, explicit and implicit TLS, and uploads with and without restart.
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerFiles,
    ::testing::Values(
        Server{"VsftpdPlainPassive", false, "ftp", FTPFileProvider::Mode::passive, false},
        Server{"VsftpdPlainActiveByRestart", false, "ftp", FTPFileProvider::Mode::active, true},
        Server{"VsftpdExplicitTLSActive", false, "ftpes", FTPFileProvider::Mode::active, false},
        Server{"VsftpdExplicitTLS", false, "ftpes", FTPFileProvider::Mode::default_, false},
        Server{"VsftpdExplicitTLSByRestart", false, "ftpes", FTPFileProvider::Mode::passive, true},
        Server{"ProftpdPlain", true, "ftp", FTPFileProvider::Mode::default_, false},
        Server{"ProftpdExplicitTLSExtendedPassive", true, "ftpes", FTPFileProvider::Mode::default_, false},
        Server{"ProftpdImplicitTLSByRestart", true, "ftps", FTPFileProvider::Mode::passive, true},
        Server{"ProftpdPlainActiveByRestart", true, "ftp", FTPFileProvider::Mode::active, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares in blocks of 1 MiB, so memory use does not grow with the files.
bool sameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    std::string x(1 << 20, '\0'), y(1 << 20, '\0');
    for (;;) {
        left.read(x.data(), static_cast<std::streamsize>(x.size()));
        right.read(y.data(), static_cast<std::streamsize>(y.size()));
        // A short block comes at the end of a file, so different counts mean different lengths.
        // For a file of 1 MiB and 7 bytes the counts are 1048576, 7 and then 0, where the loop
        // ends with everything equal.
        if (left.gcount() != right.gcount()) return false;
        if (left.gcount() == 0) return true;
        if (std::memcmp(x.data(), y.data(), static_cast<size_t>(left.gcount())) != 0) return false;
    }
}

// Several hundred MiB, far more than any buffer on the way: up and down again, whole.
TEST(VsftpdLargeFile, TravelsWholeBothWays) {
    Peers::requireVsftpd();
    setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
    const std::string name = "large-" + std::to_string(getpid());
    const fs::path remote = fs::path(Peers::vsftpdRoot()) / "writable" / name;
    const fs::path local = fs::temp_directory_path() / name;
    fs::create_directories(remote);
    fs::permissions(remote, fs::perms::all);
    fs::create_directories(local);
    // Nearly a GiB between the two folders: gone also when an assertion ends the test early.
    struct RemoveWhenDone {
        // A fatal assertion returns from the test function, which still runs this destructor. It
        // is declared ahead of the loop, so the loop's providers are gone before the folders are
        // removed.
        std::vector<fs::path> folders;
        ~RemoveWhenDone() {
            // Without the error code a failed removal would throw out of a destructor and end the
            // process.
            std::error_code ignored;
            for (const auto& folder : folders)
                fs::remove_all(folder, ignored);
            unsetenv("SSL_CERT_FILE");
        }
    } removeWhenDone{{remote, local}};
    // The sanitized runs look for races and misuse, which a smaller file shows as well: there the
    // instrumented copies of 300 MiB outlast the test's time on a busy machine.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr unsigned blocks = 40;
#else
    constexpr unsigned blocks = 300;
#endif
    {
        // The enclosing braces close the stream, so the whole file is written out before the first
        // upload reads it.
        std::ofstream out(local / "source.bin", std::ios::binary);
        // Each block has its own seed, so a block that is lost, repeated or swapped shows up. The
        // last one is 7 bytes longer: 300 blocks make 314572807 bytes, which ends off any round
        // boundary.
        for (unsigned block = 0; block < blocks; ++block)
            out << randomBytes((1 << 20) + (block == blocks - 1 ? 7 : 0), block);
    }
    for (const char* scheme : {"ftp", "ftpes"}) {
        SCOPED_TRACE(scheme);
        auto provider = FTPFileProvider::make(
            *URL::string(std::string(scheme) + "://127.0.0.1:" + std::to_string(Peers::vsftpdPort()) +
                         "/writable/" + name + "/"),
            FTPFileProvider::Mode::passive);
        URLSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 60;
        // As long as the 600 s waited for each transfer below, far beyond the 20 s of the
        // small-file tests.
        configuration.timeoutIntervalForResource = 600;
        provider->setSession(URLSession::make(configuration));
        Outcome<std::optional<NSError>> uploaded;
        provider->copyItem(URL::fileURLWithPath((local / "source.bin").string()), "/big.bin", true,
                           [&](auto error) { uploaded.set(error); });
        auto error = uploaded.wait(600);
        ASSERT_FALSE(error) << error->localizedDescription();
        EXPECT_TRUE(sameFiles(local / "source.bin", remote / "big.bin"));
        Outcome<std::optional<NSError>> downloaded;
        // Makes sure the download starts without a destination; `fs::remove` just returns false
        // when there is none.
        fs::remove(local / "back.bin");
        provider->copyItem("/big.bin", URL::fileURLWithPath((local / "back.bin").string()),
                           [&](auto error) { downloaded.set(error); });
        error = downloaded.wait(600);
        ASSERT_FALSE(error) << error->localizedDescription();
        EXPECT_TRUE(sameFiles(local / "source.bin", local / "back.bin"));
        // The second scheme must not find the first one's results, or a transfer that did nothing
        // could pass.
        fs::remove(remote / "big.bin");
        fs::remove(local / "back.bin");
    }
}

TEST(ProftpdLinks, ALinkIsMadeAndUndone) {
    Peers::requireProftpd();
    const std::string name = "links-" + std::to_string(getpid());
    const fs::path folder = fs::path(Peers::proftpdRoot()) / name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    std::ofstream(folder / "target.mkv") << "t";
    auto provider = FTPFileProvider::make(
        *URL::string("ftp://127.0.0.1:" + std::to_string(Peers::proftpdPort()) + "/" + name + "/"));
    provider->setupUndoManager();
    Outcome<std::optional<NSError>> made;
    provider->createSymbolicLink("/link.mkv", "target.mkv", [&](auto error) { made.set(error); });
    auto error = made.wait();
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_TRUE(fs::is_symlink(folder / "link.mkv"));
    // The server writes the target as its own path (inside its root).
    EXPECT_EQ(fs::read_symlink(folder / "link.mkv").filename(), "target.mkv");
    // Undo has to remove the link and leave its target. The check uses `is_symlink` because
    // `exists` would follow the link and answer for the target.
    provider->undoManager()->undo();
    EXPECT_TRUE(eventually([&] { return !fs::is_symlink(folder / "link.mkv"); }));
    EXPECT_TRUE(fs::exists(folder / "target.mkv"));
    fs::remove_all(folder);
}

} // namespace
