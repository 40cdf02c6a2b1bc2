/*
 * Checks the operations that change the folder: create, write, move, copy, remove and link,
 * together with undo, delegates and cancelling. A test starts an operation on the fixture's
 * provider, waits for its completion through run or awaitValue, and then looks at the disk to see
 * what happened. Refused operations are checked twice, for the reported error and for files left
 * as they were. The operations pass through one operation queue, and some tests rely on this to
 * wait for earlier work or to hold an operation back.
 */
#include "LocalTestSupport.h"

namespace {

// Keeps each success and failure as one line of text, such as "ok Move /a.txt". The lines and the
// flag have no lock, as the calls are expected on the main thread, where the test reads them too.
class Recorder : public FileProviderDelegate {
public:
    std::vector<std::string> events;
    std::atomic<int> count{0};
    // Once a single call arrives on another thread this stays false.
    bool allOnMain = true;
    void fileProviderDidSucceed(std::shared_ptr<FileProviderOperations>,
                                const FileOperationType& op) override {
        record("ok " + op.description() + " " + op.source());
    }
    void fileProviderDidFail(std::shared_ptr<FileProviderOperations>, const FileOperationType& op,
                             const NSError&) override {
        record("fail " + op.description() + " " + op.source());
    }
    void fileProviderDidProgress(std::shared_ptr<FileProviderOperations>, const FileOperationType&,
                                 float) override {}

private:
    void record(std::string e) {
        allOnMain = allOnMain && MainLoop::isMainThread();
        events.push_back(std::move(e));
        // Raised last: a test that waits for the count finds the matching event already stored.
        ++count;
    }
};

// Declines the operations whose source ends with `skip`; records the rest.
class Gatekeeper : public FileOperationDelegate {
public:
    std::string skip;
    std::vector<std::string> asked;
    // Guards `asked`, which is filled while operations run and read by the test afterwards.
    std::mutex mutex;
    bool fileProviderShouldDo(std::shared_ptr<FileProviderOperations>, const FileOperationType& op) override {
        std::lock_guard lock(mutex);
        asked.push_back(op.description() + " " + op.source());
        // The length is compared first, because the subtraction below is unsigned and would wrap
        // for a source shorter than `skip`. An empty `skip` matches the end of every source and so
        // declines everything, which means that it has to be set before the first operation.
        return op.source().size() < skip.size() ||
               op.source().compare(op.source().size() - skip.size(), skip.size(), skip) != 0;
    }
    bool fileProviderShouldProceed(std::shared_ptr<FileProviderOperations>, const NSError&,
                                   const FileOperationType&) override {
        // After an error the operation is never told to go on.
        return false;
    }
};

} // namespace

TEST_F(LocalFolderTest, CreatesFolders) {
    EXPECT_FALSE(run([&](auto done) { provider->create("New Folder", "/", done); }));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/New Folder"));
    EXPECT_FALSE(run([&](auto done) { provider->create("Inner", "/New Folder", done); }));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/New Folder/Inner"));

    // Creating a folder that already exists is an error and not a silent success.
    auto again = run([&](auto done) { provider->create("New Folder", "/", done); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, NSFileWriteFileExistsError);
    // The name must be one plain name. "a/b" would reach into a second folder, and the check below
    // makes sure that no "a" was left behind by the attempt.
    for (const char* bad : {"a/b", "..", ""})
        EXPECT_TRUE(run([&](auto done) { provider->create(bad, "/", done); })) << bad;
    EXPECT_FALSE(exists("/a"));
}

TEST_F(LocalFolderTest, WritesWithAndWithoutOverwrite) {
    // Each call writes to the same path, so the later steps depend on what the earlier ones left
    // there.
    auto write = [&](const std::string& text, bool atomically, bool overwrite) {
        return run([&](auto done) {
            provider->writeContents("/notes.txt", Data(std::string_view(text)), atomically, overwrite, done);
        });
    };
    EXPECT_FALSE(write("one", false, false));
    EXPECT_EQ(readFile("/notes.txt"), "one");
    auto refused = write("two", false, false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, NSFileWriteFileExistsError);
    EXPECT_EQ(readFile("/notes.txt"), "one");
    EXPECT_FALSE(write("three", true, true));
    EXPECT_EQ(readFile("/notes.txt"), "three");
    EXPECT_FALSE(write("4", false, true));
    EXPECT_EQ(readFile("/notes.txt"), "4");
    // No data at all still creates the file, with a size of zero.
    EXPECT_FALSE(run([&](auto done) { provider->writeContents("/empty.txt", std::nullopt, done); }));
    EXPECT_EQ(std::filesystem::file_size(root + "/empty.txt"), 0u);
    std::filesystem::create_directories(root + "/dir");
    // Overwrite applies to files only: a folder in the way stays a folder and the write fails.
    EXPECT_TRUE(run(
        [&](auto done) { provider->writeContents("/dir", Data(std::string_view("x")), false, true, done); }));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/dir"));
}

TEST_F(LocalFolderTest, MovesAndRefusesToClobber) {
    writeFile("/a.mkv", "A");
    writeFile("/b.mkv", "B");
    auto refused = run([&](auto done) { provider->moveItem("/a.mkv", "/b.mkv", done); });
    ASSERT_TRUE(refused);
    // A refused move leaves both files as they were, the source as well as the destination.
    EXPECT_EQ(readFile("/a.mkv"), "A");
    EXPECT_EQ(readFile("/b.mkv"), "B");

    EXPECT_FALSE(run([&](auto done) { provider->moveItem("/a.mkv", "/b.mkv", true, done); }));
    EXPECT_FALSE(exists("/a.mkv"));
    EXPECT_EQ(readFile("/b.mkv"), "A");

    // Onto itself, even with overwrite, the item stays.
    EXPECT_FALSE(run([&](auto done) { provider->moveItem("/b.mkv", "/b.mkv", true, done); }));
    EXPECT_EQ(readFile("/b.mkv"), "A");
    EXPECT_FALSE(run([&](auto done) { provider->moveItem("/b.mkv", "/renamed.mkv", done); }));
    EXPECT_EQ(readFile("/renamed.mkv"), "A");
    // Neither a missing item nor the root itself can be moved.
    EXPECT_TRUE(run([&](auto done) { provider->moveItem("/missing", "/x", done); }));
    EXPECT_TRUE(run([&](auto done) { provider->moveItem("/", "/x", done); }));
}

TEST_F(LocalFolderTest, CopiesTreesAndRemovesThem) {
    writeFile("/src/a.txt", "a");
    writeFile("/src/sub/b.txt", "b");
    EXPECT_FALSE(run([&](auto done) { provider->copyItem("/src", "/dst", done); }));
    EXPECT_EQ(readFile("/dst/a.txt"), "a");
    EXPECT_EQ(readFile("/dst/sub/b.txt"), "b");
    // A copy into its own subtree could meet its own output while walking the source. It is
    // refused before the inner folder is made.
    EXPECT_TRUE(run([&](auto done) { provider->copyItem("/src", "/src/inside", done); }));
    EXPECT_FALSE(exists("/src/inside"));

    writeFile("/other.txt", "new");
    // Without the overwrite flag an existing destination is an error. The same copy with the flag
    // then replaces the file.
    EXPECT_TRUE(run([&](auto done) { provider->copyItem("/other.txt", "/dst/a.txt", done); }));
    EXPECT_FALSE(run([&](auto done) { provider->copyItem("/other.txt", "/dst/a.txt", true, done); }));
    EXPECT_EQ(readFile("/dst/a.txt"), "new");
    auto [inDestination, listError] = list(*provider, "/dst");
    EXPECT_EQ(names(inDestination), (std::vector<std::string>{"a.txt", "sub"})); // no copy left beside it

    EXPECT_FALSE(run([&](auto done) { provider->removeItem("/dst", done); }));
    EXPECT_FALSE(exists("/dst"));
    EXPECT_FALSE(run([&](auto done) { provider->deleteItem("/src", done); }));
    EXPECT_FALSE(exists("/src"));
    EXPECT_TRUE(run([&](auto done) { provider->removeItem("/src", done); }));
    // The root is never removed, even though "/" is a valid path for a listing.
    EXPECT_TRUE(run([&](auto done) { provider->removeItem("/", done); }));
    EXPECT_TRUE(std::filesystem::exists(root));
}

TEST_F(LocalFolderTest, CopiesInAndOut) {
    std::string outside = root + "-io";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/in.txt") << "in";
    EXPECT_FALSE(run(
        [&](auto done) { provider->copyItem(URL::fileURLWithPath(outside + "/in.txt"), "/in.txt", done); }));
    EXPECT_EQ(readFile("/in.txt"), "in");
    // The source given as a URL has to be a file URL. A remote one ends in an error.
    EXPECT_TRUE(
        run([&](auto done) { provider->copyItem(*URL::string("http://h/x"), "/x.txt", false, done); }));
    EXPECT_FALSE(run(
        [&](auto done) { provider->copyItem("/in.txt", URL::fileURLWithPath(outside + "/out.txt"), done); }));
    std::ifstream out(outside + "/out.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "in");
    std::filesystem::remove_all(outside);
}

TEST_F(LocalFolderTest, UndoReversesMoveCopyAndCreate) {
    // Undo has to be set up before the first operation, since the manager is fetched and used
    // right after it.
    provider->setupUndoManager();
    auto undo = provider->undoManager();
    writeFile("/a.mkv", "A");
    EXPECT_FALSE(run([&](auto done) { provider->moveItem("/a.mkv", "/b.mkv", done); }));
    EXPECT_EQ(undo->undoActionName(), "Moving");
    undo->undo();
    // The inverse is queued behind on the operation queue; a later operation sees it done.
    EXPECT_TRUE(run([&](auto done) { provider->moveItem("/nothing", "/x", done); }));
    EXPECT_TRUE(exists("/a.mkv"));
    EXPECT_FALSE(exists("/b.mkv"));

    EXPECT_FALSE(run([&](auto done) { provider->copyItem("/a.mkv", "/c.mkv", done); }));
    EXPECT_FALSE(run([&](auto done) { provider->create("Made", "/", done); }));
    EXPECT_FALSE(
        run([&](auto done) { provider->writeContents("/new.txt", Data(std::string_view("n")), done); }));
    // Three steps are taken back, the newest first: the written file, the folder and the copy. The
    // first move was undone earlier and is not touched again, which is why "/a.mkv" must still be
    // there. Each undo only queues its inverse, so the failing move after them again serves to
    // wait for all three.
    undo->undo();
    undo->undo();
    undo->undo();
    EXPECT_TRUE(run([&](auto done) { provider->moveItem("/nothing", "/x", done); }));
    EXPECT_FALSE(exists("/c.mkv"));
    EXPECT_FALSE(exists("/Made"));
    EXPECT_FALSE(exists("/new.txt"));
    EXPECT_TRUE(exists("/a.mkv"));

    // Removal cannot be undone; an overwrite of an existing file neither.
    EXPECT_FALSE(run([&](auto done) { provider->removeItem("/a.mkv", done); }));
    // The three undo steps are used up by now, so this would be true only if the removal had
    // registered one of its own.
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(LocalFolderTest, DelegateHearsOnMainQueue) {
    auto recorder = std::make_shared<Recorder>();
    provider->setDelegate(recorder);
    writeFile("/a.txt");
    EXPECT_FALSE(run([&](auto done) { provider->moveItem("/a.txt", "/b.txt", done); }));
    EXPECT_TRUE(run([&](auto done) { provider->removeItem("/missing", done); }));
    // The delegate may hear of an operation later than its completion handler does, so the test
    // runs the main loop until both reports are in.
    ASSERT_TRUE(MainLoop::runUntil([&] { return recorder->count.load() == 2; }, 10));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ok Move /a.txt", "fail Remove /missing"}));
    EXPECT_TRUE(recorder->allOnMain);
}

TEST_F(LocalFolderTest, OperationDelegateCanDeclineItems) {
    auto gate = std::make_shared<Gatekeeper>();
    provider->setFileOperationDelegate(gate);
    provider->setupUndoManager();
    writeFile("/src/keep.txt", "k");
    writeFile("/src/skip.txt", "s");
    gate->skip = "skip.txt";
    // A declined item is passed over and is no failure: the copy as a whole reports no error and
    // the other items are copied.
    EXPECT_FALSE(run([&](auto done) { provider->copyItem("/src", "/dst", done); }));
    EXPECT_TRUE(exists("/dst/keep.txt"));
    EXPECT_FALSE(exists("/dst/skip.txt"));
    EXPECT_FALSE(run([&](auto done) { provider->removeItem("/src", done); }));
    // The declined file stays where it is, and so does the folder around it, while its neighbour
    // is removed.
    EXPECT_TRUE(exists("/src/skip.txt"));
    EXPECT_FALSE(exists("/src/keep.txt"));

    // A declined move moves nothing and leaves nothing to undo.
    provider->undoManager()->removeAllActions();
    // The undo actions of the copy above were cleared first, as they would make the canUndo check
    // below meaningless. The move's source "/dst" ends with the new `skip`, so the whole move is
    // declined, again without an error.
    gate->skip = "/dst";
    EXPECT_FALSE(run([&](auto done) { provider->moveItem("/dst", "/moved", done); }));
    EXPECT_TRUE(exists("/dst"));
    EXPECT_FALSE(exists("/moved"));
    EXPECT_FALSE(provider->undoManager()->canUndo());
    std::lock_guard lock(gate->mutex);
    // The delegate is asked about the items inside a copied folder, and not only about the folder
    // named in the call.
    EXPECT_NE(std::find(gate->asked.begin(), gate->asked.end(), "Copy /src/keep.txt"), gate->asked.end());
}

TEST_F(LocalFolderTest, SymbolicLinks) {
    writeFile("/target.mkv", "T");
    EXPECT_FALSE(run([&](auto done) { provider->createSymbolicLink("/link.mkv", "/target.mkv", done); }));
    EXPECT_TRUE(std::filesystem::is_symlink(root + "/link.mkv"));
    auto destination =
        awaitValue<std::pair<std::shared_ptr<FileObject>, std::optional<NSError>>>([&](auto done) {
            provider->destinationOfSymbolicLink("/link.mkv", [done](auto f, auto e) { done({f, e}); });
        });
    ASSERT_TRUE(destination.first);
    // The destination is reported as a path of the provider and not as the absolute path on disk.
    EXPECT_EQ(destination.first->path(), "/target.mkv");

    auto [files, error] = list(*provider, "/");
    for (const auto& f : files)
        if (f->name() == "link.mkv") {
            // The record describes the link itself, so it is no video although its name ends in
            // ".mkv".
            EXPECT_TRUE(f->isSymLink());
            EXPECT_FALSE(f->isVideo());
        }
    // Only the target goes and the link stays. Asking for its destination must then give an error
    // and not a record of a missing file.
    std::filesystem::remove(root + "/target.mkv");
    auto dangling =
        awaitValue<std::pair<std::shared_ptr<FileObject>, std::optional<NSError>>>([&](auto done) {
            provider->destinationOfSymbolicLink("/link.mkv", [done](auto f, auto e) { done({f, e}); });
        });
    EXPECT_FALSE(dangling.first);
    EXPECT_TRUE(dangling.second);
}

TEST_F(LocalFolderTest, UniqueNameNextToExistingFiles) {
    writeFile("/v/Movie.mkv");
    writeFile("/v/Movie 2.mkv");
    // uniqueFilePath hands back its result directly and not through a callback. It is called on
    // another thread, and get() waits for it.
    auto unique =
        std::async(std::launch::async, [&] { return provider->uniqueFilePath("/v/Movie.mkv"); }).get();
    ASSERT_TRUE(unique.ok());
    // "Movie.mkv" and "Movie 2.mkv" are both taken, so the number becomes 3. It goes before the
    // extension.
    EXPECT_EQ(*unique, "/v/Movie 3.mkv");
}

TEST_F(LocalFolderTest, CancelledOperationReportsAndChangesNothing) {
    writeFile("/a.mkv", "A");
    // A suspended queue starts nothing, so the move is sure to be still waiting when it is
    // cancelled. On a running queue it might already be done by then.
    provider->operation_queue()->setSuspended(true);
    std::shared_ptr<Progress> progress;
    auto error = awaitValue<std::optional<NSError>>([&](auto done) {
        progress = provider->moveItem("/a.mkv", "/b.mkv", [done](auto e) { done(e); });
        // The progress describes the operation before it has started: its type, the file URL of
        // the source and the starting time.
        EXPECT_EQ(
            progress->userInfoValue<FileOperationType>(ProgressUserInfoKeys::fileProviderOperationTypeKey),
            FileOperationType::move("/a.mkv", "/b.mkv"));
        EXPECT_EQ(progress->userInfoValue<URL>(NSProgressFileURLKey), URL::fileURLWithPath(root + "/a.mkv"));
        EXPECT_TRUE(progress->userInfoValue<Date>(ProgressUserInfoKeys::startingTimeKey));
        // Cancelling comes before the queue is resumed, otherwise the move could slip through. The
        // queue must be resumed all the same, for the completion to be delivered.
        progress->cancel();
        provider->operation_queue()->setSuspended(false);
    });
    ASSERT_TRUE(error);
    // A cancelled operation still calls its completion, with an error that tells it apart from a
    // failure.
    EXPECT_EQ(error->code, NSUserCancelledError);
    EXPECT_TRUE(exists("/a.mkv"));
    EXPECT_FALSE(exists("/b.mkv"));
}
