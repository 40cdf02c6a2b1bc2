/*
 * Runs the behaviour that providers share through an in-memory one: URLs built from paths, name
 * search, unique names, delegate notices, undo and equality. Work starts with a call that takes a
 * completion, and two helpers wait for it: await pumps the main queue meanwhile, awaitOperation
 * blocks without pumping. The difference matters because delegate notices are delivered on the
 * main queue and stay pending until a test runs it. Undo works on the provider's own queue, so the
 * tests drain that one before they look at the files.
 */
#include "tests/support/InMemoryFileProvider.h"

#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/URLError.h"

#include <gtest/gtest.h>

#include <future>

namespace {

struct Notice {
    std::string kind;
    FileOperationType operation;
    bool onMain;
    // Stays 0 for success and fail, which carry no progress.
    float progress = 0;
};

// No lock guards the vector: it relies on delivery on the main thread, which onMain records so
// that a test can check it.
class RecordingDelegate : public FileProviderDelegate {
public:
    std::vector<Notice> notices;
    void fileProviderDidSucceed(std::shared_ptr<FileProviderOperations>,
                                const FileOperationType& op) override {
        notices.push_back({"success", op, MainLoop::isMainThread()});
    }
    void fileProviderDidFail(std::shared_ptr<FileProviderOperations>, const FileOperationType& op,
                             const NSError&) override {
        notices.push_back({"fail", op, MainLoop::isMainThread()});
    }
    void fileProviderDidProgress(std::shared_ptr<FileProviderOperations>, const FileOperationType& op,
                                 float progress) override {
        notices.push_back({"progress", op, MainLoop::isMainThread(), progress});
    }
};

// Runs `start(done)` and pumps the main queue until `done` was called (from any thread).
template <class T> T await(const std::function<void(std::function<void(T)>)>& start) {
    // Shared by the waiting test and the completion, so it stays alive even if the completion runs
    // after the wait has ended.
    struct Box {
        std::mutex mutex;
        std::optional<T> value;
    };
    auto box = std::make_shared<Box>();
    start([box](T value) {
        std::lock_guard lock(box->mutex);
        box->value = std::move(value);
    });
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            // The completion may be writing the value on another thread while the main loop polls
            // this condition.
            std::lock_guard lock(box->mutex);
            return box->value.has_value();
        },
        10));
    std::lock_guard lock(box->mutex);
    return std::move(*box->value);
}

// Blocks until the completion has run and returns its error, or nullopt on success, which is why
// callers expect false when the operation should work. The main queue is not pumped meanwhile, so
// a completion that needed it would never arrive, and notices queued there are still pending
// afterwards.
std::optional<NSError> awaitOperation(const std::function<void(OperationCompletion)>& start) {
    std::promise<std::optional<NSError>> promise;
    auto future = promise.get_future();
    start([&](std::optional<NSError> error) { promise.set_value(std::move(error)); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
}

} // namespace

TEST(ProviderProtocol, URLOfPathAgainstBase) {
    auto provider = InMemoryFileProvider::make(URL::string("http://host/dav/"));
    // The leading slash does not lead to the root of the host: the path lands under /dav/. The
    // colon is encoded too, although a URL path may hold one.
    EXPECT_EQ(provider->url("/a b/c:d.mkv").absoluteString(), "http://host/dav/a%20b/c%3Ad.mkv");
    EXPECT_EQ(provider->url("x").absoluteString(), "http://host/dav/x");
    EXPECT_EQ(provider->relativePathOf(provider->url("/a b/c:d.mkv")), "a b/c:d.mkv");
    // For a URL outside the base, the host is left out and the whole decoded path is given.
    EXPECT_EQ(provider->relativePathOf(*URL::string("http://other/v/w%20x.mkv")), "v/w x.mkv");

    auto bare = InMemoryFileProvider::make();
    EXPECT_EQ(bare->url("/a b").absoluteString(), "/a%20b");
    // Not UTF-8: cannot be encoded, and the raw text is no URL.
    EXPECT_EQ(bare->url("/a b\xff").absoluteString(), "/");
    EXPECT_EQ(bare->relativePathOf(*URL::string("/a%20b")), "a b");
}

// Whatever the path, the URL stays on the base's server and under its path: a request
// made from it carries the provider's credentials.
TEST(ProviderProtocol, HostilePathsStayUnderTheBase) {
    struct Case {
        const char* path;
        const char* url;
    };
    // Empty and "." segments vanish, and ".." takes away the segment before it without climbing
    // above the base: in /a/../../x the first ".." removes a, the second finds nothing to remove,
    // and x is left. A percent sign is part of the file name, so it is encoded again as %25 and
    // %2e%2e does not turn into a step to the parent.
    const Case cases[] = {
        {"///evil.example/steal", "https://nas.example:8443/dav/evil.example/steal"},
        {"////evil.example/steal", "https://nas.example:8443/dav/evil.example/steal"},
        {"//evil.example:80/x", "https://nas.example:8443/dav/evil.example%3A80/x"},
        {"/..", "https://nas.example:8443/dav/"},
        {"/../../etc/passwd", "https://nas.example:8443/dav/etc/passwd"},
        {"/a/../../x", "https://nas.example:8443/dav/x"},
        {"/a/./b/../c/", "https://nas.example:8443/dav/a/c/"},
        {"/%2e%2e/x", "https://nas.example:8443/dav/%252e%252e/x"},
        {"/..%2f..%2fx", "https://nas.example:8443/dav/..%252f..%252fx"},
        {"/a\\..\\..\\x", "https://nas.example:8443/dav/a%5C..%5C..%5Cx"},
        {"\\\\evil.example\\x", "https://nas.example:8443/dav/%5C%5Cevil.example%5Cx"},
        {"/what?.mkv", "https://nas.example:8443/dav/what%3F.mkv"},
        {"/a#b/c.mkv", "https://nas.example:8443/dav/a%23b/c.mkv"},
        {"https://evil.example/x", "https://nas.example:8443/dav/https%3A/evil.example/x"},
    };
    // Both spellings of the base must give the same URLs. Plain relative resolution would replace
    // the last segment, dav, when the closing slash is missing.
    for (const char* baseText : {"https://nas.example:8443/dav/", "https://nas.example:8443/dav"}) {
        auto provider = InMemoryFileProvider::make(URL::string(baseText));
        for (const auto& c : cases) {
            URL url = provider->url(c.path);
            EXPECT_EQ(url.absoluteString(), c.url) << baseText << " " << c.path;
            EXPECT_EQ(url.host(), "nas.example") << c.path;
            EXPECT_EQ(url.port(), 8443) << c.path;
        }
    }
    // Names holding "?" and "#" come back whole.
    auto provider = InMemoryFileProvider::make(URL::string("https://nas.example/dav/"));
    EXPECT_EQ(provider->relativePathOf(provider->url("/a#b/what?.mkv")), "a#b/what?.mkv");

    auto bare = InMemoryFileProvider::make();
    // Leading slashes shrink to one, since with two of them the first segment would be read as a
    // host.
    EXPECT_EQ(bare->url("///evil.example/x").absoluteString(), "/evil.example/x");
    EXPECT_FALSE(bare->url("//evil.example/x").host().has_value());
}

TEST(ProviderProtocol, NamePrefixSearchIsCaseInsensitivePrefix) {
    auto provider = InMemoryFileProvider::make();
    for (const char* name : {"/ABCD.mkv", "/abc", "/xabc", "/ab"})
        provider->put(name);
    std::vector<std::string> found;
    // Hits come in two ways: one call for each file, gathered in found, and the full list given to
    // the completion. Both must hold just the two names that begin with abc in either case; xabc
    // has it later in the name and ab is too short.
    auto files = await<std::vector<std::shared_ptr<FileObject>>>([&](auto done) {
        provider->searchFiles(
            "/", false, std::string("abc"), [&](auto f) { found.push_back(f->name()); },
            [done](auto list, auto) { done(list); });
    });
    // The order of the calls is not part of the test, so the names are sorted; in byte order
    // capitals come first.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"ABCD.mkv", "abc"}));
    EXPECT_EQ(files.size(), 2u);
}

TEST(ProviderProtocol, CanUndoByOperation) {
    auto provider = InMemoryFileProvider::make();
    // An operation holds its kind and paths and no file contents. That is enough to reverse a
    // create, copy, move or link, but not to bring back what a modify, remove or delete has lost.
    EXPECT_TRUE(provider->canUndo(FileOperationType::create("/a/")));
    EXPECT_TRUE(provider->canUndo(FileOperationType::copy("/a", "/b")));
    EXPECT_TRUE(provider->canUndo(FileOperationType::move("/a", "/b")));
    EXPECT_TRUE(provider->canUndo(FileOperationType::link("/a", "/b")));
    EXPECT_FALSE(provider->canUndo(FileOperationType::modify("/a")));
    EXPECT_FALSE(provider->canUndo(FileOperationType::remove("/a")));
    EXPECT_FALSE(provider->canUndo(FileOperationType::delete_("/a")));
    EXPECT_FALSE(provider->canUndo(FileOperationType::fetch("/a")));

    // The operation is looked up in the user info of the progress; with none there, the answer is
    // false.
    EXPECT_FALSE(provider->canUndo(Progress::make(1)));
    auto wrongType = Progress::make(1);
    // The key is right, but the plain text "Move" does not count as an operation.
    wrongType->setUserInfoObject(std::string("Move"), ProgressUserInfoKeys::fileProviderOperationTypeKey);
    EXPECT_FALSE(provider->canUndo(wrongType));
    provider->put("/a");
    // The returned handle already carries its operation, so the question below need not wait for
    // the move to finish.
    auto handle = provider->moveItem("/a", "/b", nullptr);
    EXPECT_TRUE(provider->canUndo(handle));
}

TEST(ProviderProtocol, MaximumOperationTasksIsTheQueueWidth) {
    auto provider = InMemoryFileProvider::make();
    provider->setMaximumOperationTasks(1);
    EXPECT_EQ(provider->maximumOperationTasks(), 1);
    // The setter has to reach the queue itself, since the queue is what limits how many operations
    // run at once.
    EXPECT_EQ(provider->operation_queue()->maxConcurrentOperationCount(), 1);
}

TEST(ProviderProtocol, UniqueFilePath) {
    // A free name comes back as it is. For a taken one, the number at its end is counted up until
    // the name is free: with Clip 7 and Clip 8 there, the result is Clip 9. A name without a
    // number goes on with 2, and one made of digits alone counts as a number, so 2019.mkv gives
    // 2020.mkv.
    struct Case {
        std::vector<std::string> existing;
        std::string path;
        std::string expected;
    } cases[] = {
        {{"/v/Movie.mkv", "/v/Movie 2.mkv"}, "/v/Movie.mkv", "/v/Movie 3.mkv"},
        {{"/v/Clip.mp4"}, "/v/Clip 7.mp4", "/v/Clip 7.mp4"},
        {{}, "/v/Movie.mkv", "/v/Movie.mkv"},
        // The name's own number is kept, not dropped.
        {{}, "/v/Clip 7.mp4", "/v/Clip 7.mp4"},
        {{"/v/Clip 7.mp4", "/v/Clip 8.mp4"}, "/v/Clip 7.mp4", "/v/Clip 9.mp4"},
        {{"/v/README"}, "/v/README", "/v/README 2"},
        {{"/v/2019.mkv"}, "/v/2019.mkv", "/v/2020.mkv"},
    };
    for (const auto& c : cases) {
        auto provider = InMemoryFileProvider::make();
        // uniqueFilePath lists the parent folder to learn which names are taken, so the folder is
        // put in before its files.
        provider->put("/v", true);
        for (const auto& p : c.existing)
            provider->put(p);
        auto result = provider->uniqueFilePath(c.path);
        ASSERT_TRUE(result.ok()) << c.path;
        EXPECT_EQ(*result, c.expected) << c.path;
    }
}

TEST(ProviderProtocol, UniqueFilePathFailsWhenListingDoesNot) {
    auto provider = InMemoryFileProvider::make();
    provider->hangListings(true);
    // The listing does not complete, so the limit of 0.2 seconds ends the wait. That must show as
    // a timeout error, not as a name that seems free.
    auto timedOut = provider->uniqueFilePath("/v/Movie.mkv", 0.2);
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error().code, NSURLErrorTimedOut);

    provider->hangListings(false);
    provider->failListings(NSError(NSCocoaErrorDomain, 4));
    // Here the listing does answer, and its own error is handed on with code 4 unchanged.
    auto failed = provider->uniqueFilePath("/v/Movie.mkv");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, 4);
}

TEST(ProviderProtocol, DelegateNoticesArriveOnMainInOrder) {
    auto provider = InMemoryFileProvider::make();
    // This pointer has to last to the end of the test, as the provider does not keep its delegate
    // alive.
    auto delegate = std::make_shared<RecordingDelegate>();
    provider->setDelegate(delegate);
    provider->put("/a");
    std::thread worker([&] {
        provider->notifyDelegate(FileOperationType::fetch("/a"), 0.25);
        provider->notifyDelegate(FileOperationType::fetch("/a"), 0.5);
    });
    // Joining the worker before the move starts fixes the order in which notices are queued: two
    // of progress, one success, one fail.
    worker.join();
    EXPECT_FALSE(awaitOperation([&](auto done) { provider->moveItem("/a", "/b", done); }));
    EXPECT_TRUE(awaitOperation([&](auto done) { provider->removeItem("/missing", done); }));
    // Nothing is delivered before the main queue runs.
    EXPECT_TRUE(delegate->notices.empty());
    // Fatal, because the lines below index all four notices.
    ASSERT_TRUE(MainLoop::runUntil([&] { return delegate->notices.size() == 4; }, 10));
    EXPECT_EQ(delegate->notices[0].kind, "progress");
    EXPECT_FLOAT_EQ(delegate->notices[0].progress, 0.25f);
    EXPECT_FLOAT_EQ(delegate->notices[1].progress, 0.5f);
    EXPECT_EQ(delegate->notices[2].kind, "success");
    EXPECT_EQ(delegate->notices[2].operation, FileOperationType::move("/a", "/b"));
    EXPECT_EQ(delegate->notices[3].kind, "fail");
    for (const auto& n : delegate->notices)
        EXPECT_TRUE(n.onMain);
}

TEST(ProviderProtocol, NoticeWithoutDelegateIsDropped) {
    auto provider = InMemoryFileProvider::make();
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        // The provider holds the delegate weakly, so it dies at the end of this block although it
        // is still set.
        provider->setDelegate(delegate);
    }
    provider->notifyDelegate(FileOperationType::create("/x/"), std::nullopt);
    // Runs whatever was queued, so a delivery to the dead delegate would show up here.
    MainLoop::drain();
    EXPECT_FALSE(provider->delegate());
}

TEST(ProviderProtocol, UndoMovesBackAndRemovesCreations) {
    auto provider = InMemoryFileProvider::make();
    provider->setupUndoManager();
    auto manager = provider->undoManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->levelsOfUndo(), 10u);
    // A second setup keeps the manager that is there; a new one would lose the steps already
    // recorded.
    provider->setupUndoManager();
    EXPECT_EQ(provider->undoManager(), manager);

    provider->put("/x");
    // The undo step must be registered by the time the completion runs, because the action name is
    // read right after it.
    EXPECT_FALSE(awaitOperation([&](auto done) { provider->moveItem("/x", "/y", done); }));
    EXPECT_EQ(manager->undoActionName(), "Moving");
    manager->undo();
    // The inverse runs on the provider's queue; a read there comes after it.
    provider->dispatch_queue()->sync([] {});
    EXPECT_TRUE(provider->exists("/x"));
    EXPECT_FALSE(provider->exists("/y"));

    EXPECT_FALSE(awaitOperation([&](auto done) { provider->create("new", "/", done); }));
    EXPECT_TRUE(provider->exists("/new"));
    EXPECT_EQ(manager->undoActionName(), "Creating");

    // A remove has no inverse: nothing new to undo.
    manager->removeAllActions();
    // With the list of steps empty, a step registered for the remove would be the only one and
    // make canUndo() true.
    EXPECT_FALSE(awaitOperation([&](auto done) { provider->removeItem("/x", done); }));
    EXPECT_FALSE(manager->canUndo());
}

TEST(ProviderProtocol, UndoInverseOfMoveDoesNotOverwrite) {
    auto provider = InMemoryFileProvider::make();
    provider->setupUndoManager();
    provider->put("/x", false, Data(std::string_view("one")));
    EXPECT_FALSE(awaitOperation([&](auto done) { provider->moveItem("/x", "/y", done); }));
    // The old place is taken again before the undo, so the move back meets a file that it must not
    // replace.
    provider->put("/x", false, Data(std::string_view("two")));
    provider->undoManager()->undo();
    provider->dispatch_queue()->sync([] {});
    auto data =
        await<Result<Data>>([&](auto done) { provider->contents("/x", [done](auto r) { done(r); }); });
    ASSERT_TRUE(data.ok());
    // The inverse move is refused as a whole: "two" stays at /x and the moved file stays at /y, so
    // neither is lost.
    EXPECT_EQ(data->toString(), "two");
    EXPECT_TRUE(provider->exists("/y"));
}

TEST(ProviderProtocol, UndoAfterProviderIsGoneDoesNothing) {
    // The manager outlives the provider here, so a registered step must cope with a provider that
    // is gone.
    auto manager = std::make_shared<UndoManager>();
    {
        auto provider = InMemoryFileProvider::make();
        provider->setUndoManager(manager);
        // Registered directly, with no copy made, as only the step itself is tested.
        provider->registerUndo(FileOperationType::copy("/a", "/b"));
        EXPECT_EQ(manager->undoActionName(), "Copying");
    }
    ASSERT_TRUE(manager->canUndo());
    // The step is still listed, but it has no provider left to act on. Running it uses it up all
    // the same.
    manager->undo();
    EXPECT_FALSE(manager->canUndo());
}

TEST(ProviderProtocol, DescriptionAndEquality) {
    auto a = InMemoryFileProvider::make(URL::string("http://h/dav/"));
    a->setCredential(URLCredential("us\"er", "secret"));
    // The user name is put in quotes and a quote inside it is escaped; the password does not
    // appear.
    EXPECT_EQ(a->debugDescription(), "InMemory provider - http://h/dav/ - \"us\\\"er\"");
    EXPECT_EQ(a->debugDescription().find("secret"), std::string::npos);
    auto b = InMemoryFileProvider::make(URL::string("http://h/dav/"));
    // The base URLs match but b has no credential yet, so the credential takes part in the
    // comparison.
    EXPECT_FALSE(a->isEqualProvider(*b));
    b->setCredential(URLCredential("us\"er", "secret"));
    EXPECT_TRUE(a->isEqualProvider(*b));
    EXPECT_FALSE(a->isEqualProvider(*InMemoryFileProvider::make()));
    EXPECT_TRUE(a->isEqualProvider(*a));
}
