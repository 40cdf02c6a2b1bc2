// The SMB provider's file operations against smbd on loopback, and, through a stand-in client,
// the cases a real server does not show on demand.
#include "ArdoFileProvider/SMB/tests/SMBProviderTestSupport.h"

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLError.h"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace smbtest;
namespace fs = std::filesystem;

namespace {

// 251 is prime and so shares no factor with power-of-two block sizes. A block that lands at the
// wrong offset therefore holds different bytes and fails the comparison, which a pattern repeating
// every 256 bytes could hide.
std::string patterned(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i % 251);
    return text;
}

// Gives each test its own folder on the share and a provider connected to "media". The folder is
// reachable two ways: remote() names it for the provider, local() for direct access on disk, so a
// test can prepare and check files without going through the code it tests.
class SMBFileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmbPeer::require();
        folder = SmbPeer::makeFolder();
        provider = userShareProvider();
        ASSERT_TRUE(provider);
        ASSERT_FALSE(connect(*provider, "media"));
    }
    std::string remote(const std::string& name) const { return folder.path + "/" + name; }
    std::string local(const std::string& name) const { return folder.local + "/" + name; }

    // Makes an asynchronous call look synchronous: it passes in a handler, waits for it and
    // returns the error it got. An empty result means success, which is why the tests wrap it in
    // ASSERT_FALSE.
    std::optional<NSError> run(const std::function<void(OperationCompletion)>& call) {
        Once<std::optional<NSError>> done;
        call(done.handler());
        return std::get<0>(done.get());
    }

    SmbPeer::Folder folder;
    std::shared_ptr<SMBFileProvider> provider;
};

// Each case gives a set of files already present, a requested target and the name the file should
// end up with. It checks the numbering, and also that the files already there keep their contents.
TEST_F(SMBFileOperationsTest, MovesAndCopiesLandUnderFreeNumberedNames) {
    struct Case {
        bool move;
        std::vector<std::string> present; // files already in the folder
        std::string target;
        std::string landed;
    };
    const Case cases[] = {
        {true, {"b.mkv"}, "b.mkv", "b(1).mkv"},
        {true, {"b.mkv", "b(1).mkv"}, "b.mkv", "b(2).mkv"},
        {false, {"b.mkv"}, "b.mkv", "b(1).mkv"},
        {true, {}, "new.mkv", "new.mkv"},
        // The share ignores case: "B.mkv" is the same name as "b.mkv".
        {true, {"b.mkv"}, "B.mkv", "B(1).mkv"},
        {true, {"b.mkv", "B(1).MKV"}, "B.mkv", "B(2).mkv"},
    };
    // Every case works in a folder of its own, so files left by one case cannot change the numbers
    // the next one gets.
    int n = 0;
    for (const auto& c : cases) {
        std::string dir = "case" + std::to_string(n++);
        // The source says "moved" and the others say "kept" with their own name, so the contents
        // show which file ended up under which name.
        writeFile(local(dir + "/a.mkv"), "moved");
        for (const auto& p : c.present)
            writeFile(local(dir + "/" + p), "kept " + p);
        auto error = run([&](auto done) {
            if (c.move)
                provider->moveItem(remote(dir + "/a.mkv"), remote(dir + "/" + c.target), false, done);
            else
                provider->copyItem(remote(dir + "/a.mkv"), remote(dir + "/" + c.target), false, done);
        });
        ASSERT_FALSE(error) << dir << ": " << error->localizedDescription();
        EXPECT_EQ(readFile(local(dir + "/" + c.landed)), "moved") << dir;
        for (const auto& p : c.present)
            EXPECT_EQ(readFile(local(dir + "/" + p)), "kept " + p) << dir;
        // A move must take the source away and a copy must leave it.
        EXPECT_EQ(fs::exists(local(dir + "/a.mkv")), !c.move) << dir;
    }
}

TEST_F(SMBFileOperationsTest, AHiddenFileIsNeverOverwritten) {
    writeFile(local("a.mkv"), "moved");
    writeFile(local("h.mkv"), "hidden");
    // Mode 0645 sets the execute bit for others, which smbd can map to the hidden attribute.
    ASSERT_EQ(chmod(local("h.mkv").c_str(), 0645), 0);
    // The target exists, so freePath lists the folder. If that listing left hidden entries out,
    // "h.mkv" would look free, come back unchanged, and the move would replace the hidden file.
    ASSERT_FALSE(run([&](auto done) { provider->moveItem(remote("a.mkv"), remote("h.mkv"), false, done); }));
    EXPECT_EQ(readFile(local("h.mkv")), "hidden");
    EXPECT_EQ(readFile(local("h(1).mkv")), "moved");
}

TEST_F(SMBFileOperationsTest, OverwriteReplacesAndAFolderCopyGetsANumberWithoutExtension) {
    writeFile(local("a.mkv"), "new");
    writeFile(local("b.mkv"), "old");
    // With overwrite set, the move goes straight to the given name, with no lookup and no number.
    ASSERT_FALSE(run([&](auto done) { provider->moveItem(remote("a.mkv"), remote("b.mkv"), true, done); }));
    EXPECT_EQ(readFile(local("b.mkv")), "new");

    // The folder is copied onto its own name, so the target exists and a number is needed.
    // "Season" has no dot, so the number goes at the end: "Season(1)". The nested file shows that
    // the copy goes below the first level.
    writeFile(local("Season/e1.mkv"), "1");
    writeFile(local("Season/Extras/x.mkv"), "x");
    ASSERT_FALSE(
        run([&](auto done) { provider->copyItem(remote("Season"), remote("Season"), false, done); }));
    EXPECT_EQ(readFile(local("Season(1)/e1.mkv")), "1");
    EXPECT_EQ(readFile(local("Season(1)/Extras/x.mkv")), "x");
}

TEST_F(SMBFileOperationsTest, CreatesAndRemovesWholeTrees) {
    ASSERT_FALSE(run([&](auto done) { provider->create("New Folder", folder.path, done); }));
    EXPECT_TRUE(fs::is_directory(local("New Folder")));
    // A nested file and a dot file make sure that removal reaches deeper levels and hidden
    // entries, not just an empty folder.
    writeFile(local("New Folder/a/b/c.mkv"), "c");
    writeFile(local("New Folder/.hidden"), "h");
    ASSERT_FALSE(run([&](auto done) { provider->removeItem(remote("New Folder"), done); }));
    EXPECT_FALSE(fs::exists(local("New Folder")));

    writeFile(local("f.mkv"), "f");
    ASSERT_FALSE(run([&](auto done) { provider->deleteItem(remote("f.mkv"), done); }));
    EXPECT_FALSE(fs::exists(local("f.mkv")));

    // The file was deleted just above, so the lookup in removeItem finds nothing. The handler must
    // get the Cocoa "no such file" error with the path, not the POSIX error underneath.
    auto missing = run([&](auto done) { provider->removeItem(remote("f.mkv"), done); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->domain, NSCocoaErrorDomain);
    EXPECT_EQ(missing->code, NSFileNoSuchFileError);
    EXPECT_EQ(missing->userInfo[NSFilePathErrorKey], remote("f.mkv"));

    // smbclient no longer finds them either.
    auto ls = SmbPeer::smbclient("media", "ls \"" + folder.path.substr(1) + "/*\"");
    EXPECT_EQ(ls.out.find("New Folder"), std::string::npos);
}

TEST_F(SMBFileOperationsTest, ReadsWholeFilesAndRangesWithProgress) {
    // The five bytes past 3 MiB keep the size from being a multiple of a power-of-two block, so
    // the last piece read is a short one.
    std::string body = patterned(3 * 1024 * 1024 + 5);
    writeFile(local("big.bin"), body);
    struct Case {
        int64_t offset, length;
        std::string expected;
        bool progress; // a transfer starts
    };
    // The first three rows read the whole file, a range from the middle and the last three bytes.
    // The last two, a zero length and a negative offset, succeed with empty data and start no
    // transfer.
    const Case cases[] = {
        {0, -1, body, true},
        {10, 20, body.substr(10, 20), true},
        {int64_t(body.size()) - 3, -1, body.substr(body.size() - 3), true},
        {5, 0, "", false},
        {-1, 10, "", false},
    };
    for (const auto& c : cases) {
        Once<Result<Data>> done;
        auto progress = provider->contents(remote("big.bin"), c.offset, c.length, done.handler());
        auto [result] = done.get();
        ASSERT_TRUE(result.ok()) << c.offset << ":" << c.length;
        // The comparison is inside EXPECT_TRUE so that a failure does not print megabytes of data.
        EXPECT_TRUE(result->toString() == c.expected) << c.offset << ":" << c.length;
        EXPECT_EQ(bool(progress), c.progress);
        if (progress) {
            // The count ends at the number of bytes asked for, not at the file size: 20 for the
            // second row.
            EXPECT_EQ(progress->completedUnitCount(), int64_t(c.expected.size()));
            EXPECT_EQ(progress->userInfoValue<std::string>(NSProgressFileOperationKindKey),
                      std::string(NSProgressFileOperationKindDownloading));
            EXPECT_EQ(progress->userInfoValue<FileOperationType>(
                          ProgressUserInfoKeys::fileProviderOperationTypeKey),
                      FileOperationType::fetch(remote("big.bin")));
        }
    }
    // A length below -1 has no meaning, and the second pair would end past the largest 64-bit
    // value. Both are refused with EINVAL and return no progress.
    for (auto [offset, length] : {std::pair<int64_t, int64_t>{0, -2}, {INT64_MAX - 5, 10}}) {
        Once<Result<Data>> done;
        EXPECT_FALSE(provider->contents(remote("big.bin"), offset, length, done.handler()));
        auto [result] = done.get();
        ASSERT_FALSE(result.ok()) << offset << ":" << length;
        EXPECT_EQ(result.error().code, EINVAL);
    }
    // The whole-read short form, with the path given without its leading "/".
    Once<Result<Data>> whole;
    provider->contents(remote("big.bin").substr(1), whole.handler());
    EXPECT_TRUE(std::get<0>(whole.get())->toString() == body);
}

// A file far larger than memory should hold (sparse here, so the share's disk does not fill):
// read whole or by a range that large it fails before any of it is read; a small range of it
// still reads.
TEST_F(SMBFileOperationsTest, AReadIntoMemoryPastItsBoundFailsNamingTheBound) {
    // One MiB over the bound, so that even a read that skips the first byte is still too large.
    const int64_t size = SMB2Client::maximumContentsBytes + (1 << 20);
    {
        // The inner scope closes the stream, so "start" is on disk before the file is resized by
        // name.
        std::ofstream out(local("huge.bin"), std::ios::binary);
        out << "start";
    }
    fs::resize_file(local("huge.bin"), static_cast<uintmax_t>(size));
    // The rows ask for the whole file, for an explicit range of its full size, and for everything
    // from byte 1 on. The first and last give no length, so the bound has to be applied to the
    // real file size and not only to the arguments.
    for (auto [offset, length] : {std::pair<int64_t, int64_t>{0, -1}, {0, size}, {1, -1}}) {
        Once<Result<Data>> done;
        provider->contents(remote("huge.bin"), offset, length, done.handler());
        auto [result] = done.get();
        ASSERT_FALSE(result.ok()) << offset << ":" << length;
        EXPECT_EQ(result.error().code, EFBIG);
        EXPECT_NE(result.error().localizedDescription().find(std::to_string(SMB2Client::maximumContentsBytes)),
                  std::string::npos)
            << result.error().localizedDescription();
    }
    Once<Result<Data>> head;
    // The bound applies to the bytes requested and not to the file: five bytes of the same file
    // still read.
    provider->contents(remote("huge.bin"), 0, 5, head.handler());
    auto [first] = head.get();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->toString(), "start");
}

// Holds a transfer at its first progress report until the progress was cancelled, so the
// cancellation surely comes mid-way.
struct HoldUntilCancelled {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;

    // The observer blocks the thread that reports the progress, and with it the transfer. It
    // captures this object by reference, so the object must live until the transfer has completed.
    uint64_t attach(Progress& progress) {
        return progress.addObserver([this](Progress&, Progress::Key key) {
            if (key != Progress::Key::completedUnitCount) return;
            std::unique_lock lock(mutex);
            // The wait has a time limit, so a mistake makes the test fail and not hang. The
            // predicate is checked under the lock, so a cancellation that came before the wait is
            // seen too.
            changed.wait_for(lock, kWait, [&] { return cancelled; });
        });
    }
    // The progress is cancelled before the waiting thread is released. When the held report goes
    // on, the provider's callback already finds isCancelled() true and returns false; in the other
    // order the transfer could run on for a while.
    void cancel(Progress& progress) {
        progress.cancel();
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        changed.notify_all();
    }
};

TEST_F(SMBFileOperationsTest, CancellingTheProgressStopsATransfer) {
    writeFile(local("big.bin"), patterned(8 * 1024 * 1024));
    {
        HoldUntilCancelled hold;
        Once<Result<Data>> done;
        auto progress = provider->contents(remote("big.bin"), 0, -1, done.handler());
        ASSERT_TRUE(progress);
        hold.attach(*progress);
        hold.cancel(*progress);
        auto [result] = done.get();
        ASSERT_FALSE(result.ok());
        // Cancelling is reported as a POSIX error through the normal handler, so a caller that
        // waits for completion is still answered.
        EXPECT_EQ(result.error().code, ECANCELED);
    }
    {
        HoldUntilCancelled hold;
        // The name is built by appending to the folder's path, so the target lies beside the
        // shared folder and not in it.
        std::string target = folder.local + "-cancelled.bin";
        Once<std::optional<NSError>> download;
        auto downloading =
            provider->copyItem(remote("big.bin"), URL::fileURLWithPath(target), download.handler());
        hold.attach(*downloading);
        hold.cancel(*downloading);
        auto [error] = download.get();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ECANCELED);
        EXPECT_FALSE(fs::exists(target)) << "a stopped download leaves nothing behind";
    }
}

TEST_F(SMBFileOperationsTest, UploadsDownloadsAndWritesRoundTrip) {
    // One byte over 6 MiB, so that both directions have to handle a short last piece.
    std::string body = patterned(6 * 1024 * 1024 + 1);
    std::string source = folder.local + "-up.bin";
    writeFile(source, body);
    URL sourceURL = URL::fileURLWithPath(source);
    Once<std::optional<NSError>> upload;
    // The argument types choose the direction: a URL first is an upload, a remote path first, as
    // further down, is a download.
    auto up = provider->copyItem(sourceURL, remote("up.bin"), false, upload.handler());
    ASSERT_TRUE(up);
    // This can be checked before the upload is done, because the total comes from the local file's
    // size when copyItem is called.
    EXPECT_EQ(up->totalUnitCount(), int64_t(body.size()));
    ASSERT_FALSE(std::get<0>(upload.get()));
    EXPECT_EQ(up->completedUnitCount(), int64_t(body.size()));
    EXPECT_EQ(up->userInfoValue<FileOperationType>(ProgressUserInfoKeys::fileProviderOperationTypeKey),
              FileOperationType::copy(sourceURL.absoluteString(), remote("up.bin")));
    EXPECT_TRUE(readFile(local("up.bin")) == body);

    std::string target = folder.local + "-down.bin";
    Once<std::optional<NSError>> download;
    auto down = provider->copyItem(remote("up.bin"), URL::fileURLWithPath(target), download.handler());
    ASSERT_FALSE(std::get<0>(download.get()));
    // For a download the total is read only after completion, since it stays at -1 until the
    // client's first report.
    EXPECT_EQ(down->totalUnitCount(), int64_t(body.size()));
    EXPECT_TRUE(readFile(target) == body);

    Once<std::optional<NSError>> write;
    auto writing =
        provider->writeContents(remote("w.txt"), Data(std::string("hello")), false, false, write.handler());
    ASSERT_FALSE(std::get<0>(write.get()));
    // "hello" has five bytes, and the total is set from the data before the write starts.
    EXPECT_EQ(writing->totalUnitCount(), 5);
    EXPECT_EQ(readFile(local("w.txt")), "hello");
    Once<std::optional<NSError>> empty;
    // Writing no contents empties the existing file; it does not leave "hello" in place. The total
    // stays at -1, as there is no data to take a size from.
    auto emptied = provider->writeContents(remote("w.txt"), std::nullopt, false, false, empty.handler());
    ASSERT_FALSE(std::get<0>(empty.get()));
    EXPECT_EQ(emptied->totalUnitCount(), -1);
    EXPECT_EQ(readFile(local("w.txt")), "");
    // Both files lie beside the test folder and not in it, so they are removed here by name.
    fs::remove(source);
    fs::remove(target);
}

// Both cases are decided by looking at the local file alone. No progress is returned, yet the
// handler is still called, with an error in the URL domain.
TEST_F(SMBFileOperationsTest, UploadsOfMissingFilesAndFoldersFailAtOnce) {
    struct Case {
        std::string localPath;
        long code;
    };
    fs::create_directories(folder.local + "-dir");
    for (const auto& c : {Case{folder.local + "-none", NSURLErrorFileDoesNotExist},
                          Case{folder.local + "-dir", NSURLErrorFileIsDirectory}}) {
        Once<std::optional<NSError>> done;
        EXPECT_FALSE(
            provider->copyItem(URL::fileURLWithPath(c.localPath), remote("x"), false, done.handler()));
        auto [error] = done.get();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, NSURLErrorDomain);
        EXPECT_EQ(error->code, c.code);
    }
    fs::remove(folder.local + "-dir");
}

// Says no to every operation, which lets the test reach the refusal branch of an upload.
struct Refusing : FileOperationDelegate {
    bool fileProviderShouldDo(std::shared_ptr<FileProviderOperations>, const FileOperationType&) override {
        return false;
    }
    bool fileProviderShouldProceed(std::shared_ptr<FileProviderOperations>, const NSError&,
                                   const FileOperationType&) override {
        return false;
    }
};

TEST_F(SMBFileOperationsTest, ARefusedUploadCompletesAsCancelled) {
    std::string source = folder.local + "-refused.bin";
    writeFile(source, "x");
    auto refusing = std::make_shared<Refusing>();
    provider->setFileOperationDelegate(refusing);
    Once<std::optional<NSError>> done;
    // The source exists and is a regular file, so the local checks pass and the delegate is what
    // stops the upload. The outcome is a null progress together with a user-cancelled error, and
    // nothing appears on the share.
    EXPECT_FALSE(provider->copyItem(URL::fileURLWithPath(source), remote("r.bin"), false, done.handler()));
    auto [error] = done.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSCocoaErrorDomain);
    EXPECT_EQ(error->code, NSUserCancelledError);
    EXPECT_FALSE(fs::exists(local("r.bin")));
    fs::remove(source);
}

// Keeps a download open while a folder is listed. If the two had to take turns, the listing could
// not answer until the held download had run out its wait.
TEST_F(SMBFileOperationsTest, BrowsingGoesOnDuringALongDownload) {
    writeFile(local("big.bin"), patterned(16 * 1024 * 1024));
    std::mutex mutex;
    std::condition_variable changed;
    bool listed = false;
    std::string target = folder.local + "-long.bin";
    Once<std::optional<NSError>> download;
    auto progress = provider->copyItem(remote("big.bin"), URL::fileURLWithPath(target), download.handler());
    // Holds the download at its first progress report until the listing is done.
    auto observer = progress->addObserver([&](Progress&, Progress::Key key) {
        if (key != Progress::Key::completedUnitCount) return;
        std::unique_lock lock(mutex);
        changed.wait_for(lock, kWait, [&] { return listed; });
    });
    // Runs on the test's own thread while the observer may be holding the download. The flag that
    // releases the download is set only after this has returned.
    auto [files, error] = list(*provider, folder.path);
    EXPECT_FALSE(error);
    EXPECT_EQ(names(files), (std::set<std::string>{"big.bin"}));
    {
        // Changed under the same mutex as the wait, so the waiting thread cannot miss it between
        // its check and going to sleep.
        std::lock_guard lock(mutex);
        listed = true;
    }
    changed.notify_all();
    EXPECT_FALSE(std::get<0>(download.get()));
    // The observer refers to local variables of this test, so it is taken off before they go out
    // of scope.
    progress->removeObserver(observer);
    fs::remove(target);
}

// ---- A stand-in client, for what smbd will not show on demand ------------------------------

class StandInClient : public SMB2Client {
public:
    // The fields down to fileSystem are the answers the client gives. They are read on another
    // thread when a completion runs, so a test sets them before the call and leaves them alone
    // until it is answered.
    std::vector<SMB2Attributes> listing;
    std::optional<NSError> listingError;
    SMB2Attributes item;
    std::optional<NSError> itemError;
    SMB2Attributes fileSystem;
    // The requests in the order they were made, each as a word followed by its paths. The mutex
    // guards this list, and tests take the lock before reading it.
    std::vector<std::string> calls;
    std::mutex mutex;

    void note(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    // Completions come from another thread, as from the real client.
    static void later(std::function<void()> block) { std::thread(std::move(block)).detach(); }

    void setTimeout(double) override {}
    double timeout() const override { return 30; }
    void connectShare(const std::string&, bool, Completion completion) override {
        later([completion] { completion(std::nullopt); });
    }
    void contentsOfDirectory(const std::string& path, bool, ListCompletion completion) override {
        // Noted in the caller's thread before the answer is sent, so the list shows the order of
        // requests and not of completions.
        note("list " + path);
        // The detached thread uses this object, so a test must hold the client until the
        // completion has arrived.
        later([this, completion] { completion(listing, listingError); });
    }
    // A tree of `wideFolders` folders under "/", each holding one video.
    int wideFolders = 0;
    // Answers from the path alone, ignoring listing. The root holds folders F0, F1 and so on with
    // identifiers "1:1", "1:2"; any other path holds one "v.mkv", whose identifier contains the
    // folder path, so no two entries look like the same item.
    void contentsOfDirectoryWithIdentities(const std::string& path,
                                           IdentifiedListCompletion completion) override {
        note("list " + path);
        std::vector<SMB2Attributes> entries;
        auto add = [&](const std::string& name, const char* type, const std::string& id) {
            // The root needs its own form, or a folder in it would get the path "//F0".
            entries.push_back({{SMB2Keys::path, (path == "/" ? "/" : path + "/") + name},
                               {SMB2Keys::name, name},
                               {SMB2Keys::resourceType, std::string(type)},
                               {SMB2Keys::fileResourceIdentifier, id}});
        };
        if (path == "/")
            for (int i = 0; i < wideFolders; ++i)
                add("F" + std::to_string(i), SMB2Keys::typeDirectory, "1:" + std::to_string(i + 1));
        else
            add("v.mkv", SMB2Keys::typeRegular, "2:" + path);
        later([completion, entries] { completion(std::string("1:0"), entries, std::nullopt); });
    }
    void attributesOfItem(const std::string& path, AttributesCompletion completion) override {
        note("attributes " + path);
        // Item and error are both handed over as set, so a test that sets an error need not clear
        // the item first.
        later([this, completion] { completion(item, itemError); });
    }
    void attributesOfFileSystem(const std::string&, AttributesCompletion completion) override {
        later([this, completion] { completion(fileSystem, std::nullopt); });
    }
    void removeFile(const std::string& path, Completion completion) override {
        note("removeFile " + path);
        later([completion] { completion(std::nullopt); });
    }
    void removeDirectory(const std::string& path, bool, Completion completion) override {
        note("removeDirectory " + path);
        later([completion] { completion(std::nullopt); });
    }
    void moveItem(const std::string& path, const std::string& to, Completion completion) override {
        note("move " + path + " " + to);
        later([completion] { completion(std::nullopt); });
    }
};

// Builds a provider on the given client, so no server is contacted. The test keeps its own pointer
// to the client to set answers and read the calls.
std::shared_ptr<SMBFileProvider> standInProvider(const std::shared_ptr<StandInClient>& client) {
    return SMBFileProvider::make(*URL::string("smb://nas"), std::nullopt, std::nullopt, std::nullopt, client);
}

TEST(SMBFileProviderStandIn, LinksAreNotRemovedAndFailuresOtherThanMissingPassUnchanged) {
    auto client = std::make_shared<StandInClient>();
    auto provider = standInProvider(client);
    // A symbolic link is neither a regular file nor a folder, so removeItem must take its last
    // branch and call neither removal.
    client->item = {{SMB2Keys::path, std::string("/link")},
                    {SMB2Keys::resourceType, std::string(SMB2Keys::typeSymbolicLink)}};
    Once<std::optional<NSError>> link;
    provider->removeItem("/link", link.handler());
    auto [linkError] = link.get();
    ASSERT_TRUE(linkError);
    EXPECT_EQ(linkError->code, NSFeatureUnsupportedError);
    EXPECT_EQ(linkError->userInfo[NSFilePathErrorKey], "/link");

    // ECONNRESET is not ENOENT, so the provider may not conclude that the item is missing.
    client->itemError = NSError(NSPOSIXErrorDomain, ECONNRESET);
    Once<std::optional<NSError>> network;
    provider->removeItem("/x", network.handler());
    auto [networkError] = network.get();
    ASSERT_TRUE(networkError);
    EXPECT_EQ(networkError->domain, NSPOSIXErrorDomain) << "a network failure is not \"no such file\"";
    EXPECT_EQ(networkError->code, ECONNRESET);

    // The existence check before a move fails the same way: nothing is moved.
    Once<std::optional<NSError>> move;
    // Without overwrite the target is looked up first, and that lookup meets the same connection
    // error. Here it is replaced by a Cocoa read error that names the target.
    provider->moveItem("/a.mkv", "/b.mkv", false, move.handler());
    auto [moveError] = move.get();
    ASSERT_TRUE(moveError);
    EXPECT_EQ(moveError->domain, NSCocoaErrorDomain);
    EXPECT_EQ(moveError->code, NSFileReadUnknownError);
    EXPECT_EQ(moveError->userInfo[NSFilePathErrorKey], "/b.mkv");
    std::lock_guard lock(client->mutex);
    // rfind with position 0 can match only at the start, so this fails for any recorded call that
    // begins with "move".
    for (const auto& call : client->calls)
        EXPECT_NE(call.rfind("move", 0), 0u) << call;
}

// The walk lists a few folders ahead of the one it is in; stopped, it leaves no more than those
// behind, not the rest of a wide folder.
TEST(SMBFileProviderStandIn, AStoppedWalkListsOnlyAFewFoldersAhead) {
    auto client = std::make_shared<StandInClient>();
    // Far more folders than the walk should have listed when it is stopped; a full walk would make
    // 61 listings, the root included.
    client->wideFolders = 60;
    auto provider = standInProvider(client);
    std::atomic<int> found{0};
    Once<std::optional<NSError>> walked;
    // The stop comes from inside the callback for the first video, while listings for further
    // folders may already be under way.
    provider->searchVideos(
        "/", std::nullopt,
        [&](std::shared_ptr<FileObject>) {
            ++found;
            provider->stopSearchingVideos();
        },
        walked.handler());
    EXPECT_FALSE(std::get<0>(walked.get()));
    EXPECT_EQ(found.load(), 1);
    std::lock_guard lock(client->mutex);
    // Finding one video takes at least two listings, the root and one folder. The upper limit
    // leaves room for those asked for ahead, but not for the whole tree.
    EXPECT_GE(client->calls.size(), 2u);
    EXPECT_LT(client->calls.size(), 10u) << "listings asked after the stop";
    EXPECT_EQ(client->calls[0], "list /");
}

TEST(SMBFileProviderStandIn, AMoveOntoAMissingTargetDoesNotListTheFolder) {
    auto client = std::make_shared<StandInClient>();
    auto provider = standInProvider(client);
    // ENOENT is the one error that means the name is free, so the move goes ahead although the
    // lookup returned an error.
    client->itemError = NSError(NSPOSIXErrorDomain, ENOENT);
    Once<std::optional<NSError>> move;
    provider->moveItem("/a.mkv", "/Movies/b.mkv", false, move.handler());
    EXPECT_FALSE(std::get<0>(move.get()));
    std::lock_guard lock(client->mutex);
    // The exact list shows that there was one lookup and then the move to the unchanged target,
    // with no folder listing in between.
    EXPECT_EQ(client->calls,
              (std::vector<std::string>{"attributes /Movies/b.mkv", "move /a.mkv /Movies/b.mkv"}));
}

TEST(SMBFileProviderStandIn, EntriesWithoutAPathAndStorageWithoutBothSizesAreDropped) {
    auto client = std::make_shared<StandInClient>();
    auto provider = standInProvider(client);
    // The first entry has a name but no path, and must be left out without turning the whole
    // listing into an error.
    client->listing = {{{SMB2Keys::name, std::string("nameless.mkv")}},
                       {{SMB2Keys::path, std::string("/ok.mkv")}, {SMB2Keys::name, std::string("ok.mkv")}}};
    provider->connectShare("m", nullptr);
    auto [files, error] = list(*provider, "/");
    ASSERT_FALSE(error);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->name(), "ok.mkv");

    // Only the total size is given, so no volume object can be made and the handler gets null.
    client->fileSystem = {{SMB2Keys::systemSize, int64_t(100)}};
    Once<std::shared_ptr<VolumeObject>> storage;
    provider->storageProperties(storage.handler());
    EXPECT_FALSE(std::get<0>(storage.get()));
}

} // namespace
