#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Web/tests/Await.h"
#include "ArdoFileProvider/Web/tests/TestWebProvider.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/UndoManager.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Outcome = std::optional<NSError>;

// A WebDAV folder of its own inside nginx's root for each test.
class WebOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Peers::requireNginx();
        static int counter = 0;
        folder = "ops" + std::to_string(++counter) + "-" + std::to_string(getpid());
        fs::create_directories(fs::path(Peers::publishDirectory()) / folder);
        local = fs::path(Peers::publishDirectory()) / folder;
        provider =
            std::make_shared<TestWebProvider>(URL::string(Peers::publishDirectoryURL() + "/" + folder));
        log->watch(provider);
    }

    Outcome run(const std::function<std::shared_ptr<Progress>(OperationCompletion)>& start,
                std::shared_ptr<Progress>* progressOut = nullptr) {
        Await<Outcome> done;
        auto progress = start(done.handler());
        if (progressOut) *progressOut = progress;
        auto outcome = done.wait();
        EXPECT_TRUE(outcome) << "no completion";
        return outcome.value_or(NSError("no completion", 0));
    }

    std::string folder;
    fs::path local;
    std::shared_ptr<TestWebProvider> provider;
    std::shared_ptr<DelegateLog> log = std::make_shared<DelegateLog>();
};

TEST_F(WebOperationsTest, CreatesMovesCopiesAndRemovesOnARealWebDAVServer) {
    auto undo = std::make_shared<UndoManager>();
    provider->setUndoManager(undo);
    std::shared_ptr<Progress> progress;
    EXPECT_FALSE(run([&](auto done) { return provider->create("New", "", done); }, &progress));
    EXPECT_TRUE(undo->canUndo()) << "a folder made is registered for undo";
    EXPECT_TRUE(fs::is_directory(local / "New"));
    EXPECT_EQ(progress->completedUnitCount(), 1);
    EXPECT_EQ(progress->totalUnitCount(), 1);
    EXPECT_EQ(progress->userInfoValue<FileOperationType>(ProgressUserInfoKeys::fileProviderOperationTypeKey),
              FileOperationType::create("New/"));
    EXPECT_EQ(progress->kind(), NSProgressKindFile);
    EXPECT_TRUE(progress->userInfoValue<Date>(ProgressUserInfoKeys::startingTimeKey));

    std::ofstream(local / "New" / "a.txt") << "alpha";
    EXPECT_FALSE(run([&](auto done) { return provider->moveItem("New/a.txt", "New/b.txt", false, done); }));
    EXPECT_TRUE(fs::exists(local / "New" / "b.txt"));
    EXPECT_FALSE(fs::exists(local / "New" / "a.txt"));
    EXPECT_FALSE(run([&](auto done) { return provider->copyItem("New/b.txt", "c.txt", false, done); }));
    EXPECT_TRUE(fs::exists(local / "c.txt"));
    EXPECT_FALSE(run([&](auto done) { return provider->deleteItem("c.txt", done); }));
    EXPECT_FALSE(fs::exists(local / "c.txt"));
    EXPECT_FALSE(run([&](auto done) { return provider->removeItem("New/", done); }));
    EXPECT_FALSE(fs::exists(local / "New"));
    EXPECT_EQ(log->ended(), (std::vector<std::string>{"succeeded Create", "succeeded Move", "succeeded Copy",
                                                      "succeeded Delete", "succeeded Remove"}));
}

TEST_F(WebOperationsTest, FolderPathsJoinLikePathComponents) {
    HttpFake fake;
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    struct Case {
        std::string parent, expected;
    };
    for (const auto& c :
         {Case{"/Movies", "/Movies/New/"}, Case{"", "New/"}, Case{"/Movies/", "/Movies/New/"}}) {
        Await<Outcome> done;
        auto progress = p->create("New", c.parent, done.handler());
        EXPECT_EQ(
            progress->userInfoValue<FileOperationType>(ProgressUserInfoKeys::fileProviderOperationTypeKey),
            FileOperationType::create(c.expected))
            << c.parent;
        done.wait();
    }
}

// A change to a path above the base is refused before any request: kept at the base, as its
// URL is, it would change another item than the one named.
TEST_F(WebOperationsTest, ChangesAboveTheBaseAreRefused) {
    std::ofstream(local / "keep.txt") << "kept";
    fs::path outsideFile = local.parent_path() / (folder + "-upload.txt");
    std::ofstream(outsideFile) << "upload";
    const Data planted(std::string("planted"));
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Progress>(OperationCompletion)> start;
    };
    const Case cases[] = {
        {"remove", [&](auto done) { return provider->removeItem("/../keep.txt", done); }},
        {"delete", [&](auto done) { return provider->deleteItem("a/../../keep.txt", done); }},
        {"move from",
         [&](auto done) { return provider->moveItem("/../keep.txt", "/moved.txt", false, done); }},
        {"move onto",
         [&](auto done) { return provider->moveItem("/other.txt", "/../keep.txt", true, done); }},
        {"copy onto", [&](auto done) { return provider->copyItem("/other.txt", "../keep.txt", true, done); }},
        {"write",
         [&](auto done) { return provider->writeContents("/../keep.txt", planted, false, true, done); }},
        {"upload",
         [&](auto done) {
             return provider->copyItem(URL::fileURLWithPath(outsideFile.string()), "/../keep.txt", true,
                                       done);
         }},
        {"create", [&](auto done) { return provider->create("keep.txt", "/..", done); }},
    };
    for (const auto& c : cases) {
        auto error = run(c.start);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code, NSFileWriteInvalidFileNameError) << c.name;
        EXPECT_EQ(error->localizedDescription(), "The path leads outside the folder.") << c.name;
    }
    std::ifstream kept(local / "keep.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_TRUE(log->ended().empty()) << "nothing was sent";
    fs::remove(outsideFile);
}

TEST_F(WebOperationsTest, AFailedMoveCarriesTheProvidersRecordWithTheSourcePath) {
    auto error = run([&](auto done) { return provider->moveItem("missing.txt", "x.txt", false, done); });
    ASSERT_TRUE(error);
    auto record = FileProviderHTTPError::from(*error);
    ASSERT_TRUE(record) << error->domain;
    EXPECT_EQ(record->recordName, "FileProviderTestWebError");
    EXPECT_EQ(record->code, FileProviderHTTPErrorCode::notFound);
    EXPECT_EQ(record->path, "missing.txt");
    EXPECT_EQ(log->ended(), (std::vector<std::string>{"failed Move 404"}));
}

TEST_F(WebOperationsTest, EveryStatusFrom300FailsAndOtherAnswersSucceedOnce) {
    HttpFake fake;
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    log->watch(p);
    const char* failedEntry =
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:status>HTTP/1.1 201 Created</D:status></D:response>"
        "<D:response><D:status>HTTP/1.1 423 Locked</D:status></D:response></D:multistatus>";
    struct Case {
        const char* name;
        HttpFake::Response answer;
        long expectedCode; // 0: success
    };
    const Case cases[] = {
        {"204", HttpFake::Response::withStatus(204), 0},
        {"418 is not in the table yet fails", HttpFake::Response::withStatus(418, "teapot"), 418},
        {"302 without following", HttpFake::Response::withStatus(300, "choices"), 300},
        {"500", HttpFake::Response::withStatus(500, "broken"), 500},
        {"207 with a failed entry", HttpFake::Response::withStatus(207, failedEntry), 423},
        {"207 all fine", HttpFake::Response::withStatus(207, "<D:status>HTTP/1.1 200 OK</D:status>"), 0},
    };
    for (const auto& c : cases) {
        fake.route("/target", c.answer);
        Await<Outcome> done;
        p->deleteItem("/target", done.handler());
        auto outcome = done.wait();
        ASSERT_TRUE(outcome) << c.name;
        if (c.expectedCode == 0) {
            EXPECT_FALSE(*outcome) << c.name;
        } else {
            ASSERT_TRUE(*outcome) << c.name;
            EXPECT_EQ((*outcome)->code, c.expectedCode) << c.name;
            // The provider's record, also for a status the table does not name.
            EXPECT_EQ((*outcome)->domain, "FileProviderTestWebError") << c.name;
            EXPECT_EQ((*outcome)->userInfo.count(FileProviderHTTPError::pathKey), 1u) << c.name;
        }
        EXPECT_EQ(done.calls(), 1) << c.name;
    }
    EXPECT_EQ(p->serverErrors, 3) << "the hook builds the record for every failed status";
    auto events = log->ended();
    EXPECT_EQ(events.size(), std::size(cases));
    EXPECT_EQ(std::count(events.begin(), events.end(), "succeeded Delete"), 2);
}

TEST_F(WebOperationsTest, ARefusedOperationSendsNothingAndReportsNothing) {
    struct Refuser : FileOperationDelegate {
        bool fileProviderShouldDo(std::shared_ptr<FileProviderOperations>,
                                  const FileOperationType&) override {
            return false;
        }
        bool fileProviderShouldProceed(std::shared_ptr<FileProviderOperations>, const NSError&,
                                       const FileOperationType&) override {
            return false;
        }
    };
    auto refuser = std::make_shared<Refuser>();
    provider->setFileOperationDelegate(refuser);
    Await<Outcome> done;
    EXPECT_FALSE(provider->removeItem("x", done.handler()));
    EXPECT_FALSE(done.wait(200ms));
    EXPECT_TRUE(log->ended().empty());
}

TEST_F(WebOperationsTest, CancellingTheProgressEndsTheOperationWithTheCancellationError) {
    HttpFake fake;
    auto stalled = HttpFake::Response::text("late");
    stalled.stall = 5s;
    fake.route("/slow", stalled);
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    Await<Outcome> done;
    auto progress = p->deleteItem("/slow", done.handler());
    ASSERT_TRUE(fake.waitForRequests("/slow", 1));
    progress->cancel();
    auto outcome = done.wait(3s);
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->code, NSURLErrorCancelled);
    EXPECT_EQ(done.calls(), 1);
}

// Pages of a JSON listing: ?page=N answers items and the next page's token.
class PagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.route("/list", [this](const HttpFake::Request& request) {
            if (request.query == "page=2" && secondPageFails)
                return HttpFake::Response::withStatus(500, "oops");
            if (request.query.empty()) return HttpFake::Response::text("a,b|2");
            if (request.query == "page=2") return HttpFake::Response::text("c|3");
            return HttpFake::Response::text("d,e|");
        });
        provider = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    }

    using Listing = std::pair<std::vector<std::string>, std::optional<NSError>>;
    void start(std::shared_ptr<Progress> progress, Await<Listing>& done) {
        auto handler = done.handler();
        provider->requestPages(
            "/list", std::nullopt, progress, {},
            [this](const std::optional<std::string>& token) -> std::optional<URLRequest> {
                std::string query = token ? "?page=" + *token : "";
                return URLRequest(*URL::string(fake.url("/list" + query)));
            },
            [](const std::optional<Data>& data,
               const std::shared_ptr<Progress>&) -> HTTPFileProvider::PageResult {
                std::string text = data ? data->toString() : "";
                auto bar = text.find('|');
                std::vector<std::shared_ptr<FileObject>> items;
                std::string names = text.substr(0, bar);
                size_t at = 0;
                while (at <= names.size() && !names.empty()) {
                    auto comma = names.find(',', at);
                    std::string name =
                        names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                    items.push_back(std::make_shared<FileObject>(std::nullopt, name, "/" + name));
                    if (comma == std::string::npos) break;
                    at = comma + 1;
                }
                std::string next = bar == std::string::npos ? "" : text.substr(bar + 1);
                return {items, std::nullopt, next.empty() ? std::nullopt : std::optional(next)};
            },
            [handler](std::vector<std::shared_ptr<FileObject>> items, std::optional<NSError> error) {
                std::vector<std::string> names;
                for (auto& item : items)
                    names.push_back(item->name());
                handler({names, error});
            });
    }

    HttpFake fake;
    bool secondPageFails = false;
    std::shared_ptr<TestWebProvider> provider;
};

TEST_F(PagingTest, AWalkGathersEveryPageInOrderAndCompletesOnce) {
    Await<Listing> done;
    start(Progress::make(-1), done);
    auto listing = done.wait();
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->first, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(listing->second);
    EXPECT_EQ(done.calls(), 1);
    EXPECT_EQ(fake.requestCount("/list"), 3u);
}

TEST_F(PagingTest, AFailedPageEndsTheWalkWithWhatCameBeforeAndTheStatus) {
    secondPageFails = true;
    Await<Listing> done;
    start(Progress::make(-1), done);
    auto listing = done.wait();
    ASSERT_TRUE(listing && listing->second);
    EXPECT_EQ(listing->first, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listing->second->code, 500);
    EXPECT_EQ(listing->second->domain, "/list");
}

TEST_F(PagingTest, AWalkThatCannotStartSaysSoInsteadOfStoppingSilently) {
    auto cancelled = Progress::make(-1);
    cancelled->cancel();
    Await<Listing> done;
    start(cancelled, done);
    auto listing = done.wait(2s);
    ASSERT_TRUE(listing) << "a cancelled walk must still complete";
    ASSERT_TRUE(listing->second);
    EXPECT_EQ(listing->second->code, NSURLErrorCancelled);
    EXPECT_EQ(fake.requestCount("/list"), 0u);

    Await<Listing> noRequest;
    auto handler = noRequest.handler();
    provider->requestPages(
        "/list", std::nullopt, Progress::make(-1), {},
        [](const std::optional<std::string>&) -> std::optional<URLRequest> { return std::nullopt; },
        [](const std::optional<Data>&, const std::shared_ptr<Progress>&) -> HTTPFileProvider::PageResult {
            return {};
        },
        [handler](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
            handler({{}, error});
        });
    auto ended = noRequest.wait(2s);
    ASSERT_TRUE(ended && ended->second);
    EXPECT_EQ(ended->second->code, NSURLErrorBadURL);
}

TEST_F(PagingTest, CancellingWhileAPageIsInFlightEndsWithTheCancellation) {
    auto stalled = HttpFake::Response::text("x|2");
    stalled.stall = 5s;
    fake.route("/list", stalled);
    auto progress = Progress::make(-1);
    Await<Listing> done;
    start(progress, done);
    ASSERT_TRUE(fake.waitForRequests("/list", 1));
    progress->cancel();
    auto listing = done.wait(3s);
    ASSERT_TRUE(listing && listing->second);
    EXPECT_EQ(listing->second->code, NSURLErrorCancelled);
}

} // namespace
