/*
 * Runs uploads and downloads through a provider and checks their completions, their progress, the
 * delegate's notices and the files they leave. The fixture gives each test a folder of its own in
 * the directory nginx publishes and a scratch folder for local files. Tests that need a chosen
 * status, a slow reply or a request count start an HttpFake and a second provider for it.
 * Transfers are asynchronous, so files, progress and log are read only after waiting for the
 * completion, and reading the log first drains the queues so that a surplus notice would show.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Web/tests/Await.h"
#include "ArdoFileProvider/Web/tests/TestWebProvider.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Outcome = std::optional<NSError>;

// The i / 251 term keeps the bytes from repeating every 256 positions: i = 0 gives 0, but i = 256
// gives 7936 + 1, which masks to 1. A block that was lost, doubled or swapped in a transfer
// therefore changes the content and not just, at most, the length.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    return bytes;
}

// A file that cannot be opened also reads as an empty string, so an empty result does not prove
// that the file exists.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        Peers::requireNginx();
        static int counter = 0;
        // The counter separates the tests of one process, and the process id separates processes
        // that run at the same time.
        folder = "xfer" + std::to_string(++counter) + "-" + std::to_string(getpid());
        remote = fs::path(Peers::publishDirectory()) / folder;
        fs::create_directories(remote);
        scratch = fs::temp_directory_path() / ("lumora-web-" + folder);
        fs::create_directories(scratch);
        // The folder is part of the base URL, so a relative name such as "movie.bin" ends up in
        // the remote directory and can be checked on disk.
        provider =
            std::make_shared<TestWebProvider>(URL::string(Peers::publishDirectoryURL() + "/" + folder));
        log->watch(provider);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // An empty result means the operation succeeded. If no completion comes, the failure is
    // recorded and an error with code 0 is returned, so a test that expects success does not go on
    // as if it had it.
    Outcome wait(Await<Outcome>& done) {
        auto outcome = done.wait();
        EXPECT_TRUE(outcome) << "no completion";
        return outcome.value_or(NSError("no completion", 0));
    }

    std::string folder;
    fs::path remote, scratch;
    std::shared_ptr<TestWebProvider> provider;
    std::shared_ptr<DelegateLog> log = std::make_shared<DelegateLog>();
};

TEST_F(TransferTest, AFileGoesUpAndComesBackWithProgress) {
    std::string body = pattern(700000);
    // The temporary stream closes at the end of the statement, so the whole body is on disk before
    // the upload opens the file.
    std::ofstream(scratch / "up.bin", std::ios::binary) << body;
    Await<Outcome> uploaded;
    auto up = provider->copyItem(URL::fileURLWithPath((scratch / "up.bin").string()), "movie.bin", false,
                                 uploaded.handler());
    ASSERT_TRUE(up);
    EXPECT_EQ(up->totalUnitCount(), 700000);
    EXPECT_FALSE(wait(uploaded));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two bodies of 700000 bytes.
    EXPECT_TRUE(slurp(remote / "movie.bin") == body);
    EXPECT_EQ(up->completedUnitCount(), 700000) << "the progress follows the bytes sent";
    EXPECT_TRUE(up->userInfoValue<double>(NSProgressThroughputKey));

    Await<Outcome> downloaded;
    auto down = provider->copyItem("movie.bin", URL::fileURLWithPath((scratch / "back.bin").string()),
                                   downloaded.handler());
    ASSERT_TRUE(down);
    EXPECT_FALSE(wait(downloaded));
    EXPECT_TRUE(slurp(scratch / "back.bin") == body);
    EXPECT_EQ(down->completedUnitCount(), 700000);
    EXPECT_EQ(down->totalUnitCount(), 700000);
    EXPECT_EQ(down->userInfoValue<double>(NSProgressEstimatedTimeRemainingKey), 0.0)
        << "nothing remains once every byte is in";

    auto events = log->ended();
    // Upload and download are both Copy operations that differ only in which side is local, hence
    // two equal entries.
    EXPECT_EQ(events, (std::vector<std::string>{"succeeded Copy", "succeeded Copy"}));
    auto fractions = log->reported();
    ASSERT_FALSE(fractions.empty());
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
    EXPECT_TRUE(std::all_of(fractions.begin(), fractions.end(), [](float f) { return f >= 0 && f <= 1; }));
}

TEST_F(TransferTest, DataIsWrittenAsAStreamWithTheModificationDate) {
    Await<Outcome> written;
    // Taken before the write starts, so the date the provider attaches cannot be earlier.
    auto before = Date::now();
    provider->writeContents("note.txt", Data("hello"), false, true, written.handler());
    EXPECT_FALSE(wait(written));
    EXPECT_EQ(slurp(remote / "note.txt"), "hello");
    // This reads the attributes handed to request(), not the date of the file on the server.
    auto stamp = resourceValue<Date>(provider->lastAttributes, URLResourceKeys::contentModificationDateKey);
    ASSERT_TRUE(stamp);
    EXPECT_GE(*stamp, before);

    Await<Outcome> empty;
    // Absent contents still have to create the file. Existence is checked apart from the size, as
    // an upload that was skipped would leave no file at all.
    provider->writeContents("empty.txt", std::nullopt, false, true, empty.handler());
    EXPECT_FALSE(wait(empty));
    EXPECT_TRUE(fs::exists(remote / "empty.txt"));
    EXPECT_EQ(fs::file_size(remote / "empty.txt"), 0u);
}

TEST_F(TransferTest, UploadsThatCannotStartFailBeforeAnyRequest) {
    HttpFake fake;
    // The route would answer with success, so a request sent by mistake would show up both in the
    // outcome and in the count at the end.
    fake.route("/dest", HttpFake::Response::text("ok"));
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    std::ofstream(scratch / "ten.bin", std::ios::binary) << std::string(10, 'x');
    // With ten bytes in the file, a limit of 9 is exceeded by exactly one.
    p->uploadLimit = 9;
    struct Case {
        const char* name;
        fs::path file;
        long code;
    };
    const Case cases[] = {
        {"a folder", scratch, NSURLErrorFileIsDirectory},
        {"a missing file", scratch / "nothing", NSURLErrorFileDoesNotExist},
        {"one byte over the limit", scratch / "ten.bin",
         rawValue(FileProviderHTTPErrorCode::payloadTooLarge)},
    };
    for (const auto& c : cases) {
        Await<Outcome> done;
        auto progress = p->copyItem(URL::fileURLWithPath(c.file.string()), "/dest", true, done.handler());
        // No progress object is returned when nothing was started, yet the completion handler must
        // still be called with the reason.
        EXPECT_FALSE(progress) << c.name;
        auto outcome = wait(done);
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->code, c.code) << c.name;
    }
    Await<Outcome> limited;
    // Data in memory is held to the same limit as a file and fails with the same code, 413.
    p->writeContents("/dest", Data(std::string(10, 'y')), false, true, limited.handler());
    EXPECT_EQ(wait(limited)->code, 413);

    p->uploadLimit = 10;
    Await<Outcome> exact;
    EXPECT_TRUE(
        p->copyItem(URL::fileURLWithPath((scratch / "ten.bin").string()), "/dest", true, exact.handler()));
    EXPECT_FALSE(wait(exact)) << "a body of exactly the limit is sent";
    // The single request is the upload of exactly ten bytes; the four refused ones before it never
    // reached the server.
    EXPECT_EQ(fake.requestCount("/dest"), 1u);
}

TEST_F(TransferTest, AFailedUploadReportsTheServersReplyOnce) {
    HttpFake fake;
    fake.route("/dest", HttpFake::Response::withStatus(500, "disk full"));
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    log->watch(p);
    Await<Outcome> done;
    auto progress = p->writeContents("/dest", Data("payload"), false, true, done.handler());
    auto outcome = wait(done);
    ASSERT_TRUE(outcome);
    // The general error still carries the provider's record, from which the typed code and the
    // server's text are recovered.
    auto record = FileProviderHTTPError::from(*outcome);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->code, FileProviderHTTPErrorCode::internalServerError);
    EXPECT_EQ(record->serverDescription, "disk full");
    // The progress is cancelled on failure too, so that whoever observes it does not see a
    // transfer that seems to be still running.
    EXPECT_TRUE(progress->isCancelled());
    EXPECT_EQ(done.calls(), 1);
    EXPECT_EQ(log->ended(), (std::vector<std::string>{"failed Modify 500"}));
}

TEST_F(TransferTest, CancellingAnUploadEndsItWithTheCancellation) {
    HttpFake fake;
    fake.route("/dest", HttpFake::Response::text("late"));
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    // A body the server never finishes reading: a stream that hands out a byte at a time.
    std::ofstream(scratch / "big.bin", std::ios::binary) << std::string(30'000'000, 'z');
    Await<Outcome> done;
    auto progress =
        p->copyItem(URL::fileURLWithPath((scratch / "big.bin").string()), "/dest", true, done.handler());
    ASSERT_TRUE(progress);
    // The body is 30,000,000 bytes long, so the upload is meant to be still under way when the
    // cancellation arrives.
    progress->cancel();
    auto outcome = wait(done);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, NSURLErrorCancelled);
    EXPECT_TRUE(progress->isCancelled());
    EXPECT_EQ(done.calls(), 1);
}

TEST_F(TransferTest, AFailedDownloadIsOneFailureWithTheServersPage) {
    Await<Outcome> done;
    auto target = scratch / "never.bin";
    provider->copyItem("missing.bin", URL::fileURLWithPath(target.string()), done.handler());
    auto outcome = wait(done);
    ASSERT_TRUE(outcome);
    auto record = FileProviderHTTPError::from(*outcome);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->code, FileProviderHTTPErrorCode::notFound);
    // The record holds the path as the caller gave it, not the full URL that was requested.
    EXPECT_EQ(record->path, "missing.bin");
    EXPECT_NE(record->serverDescription.value_or("").find("404"), std::string::npos) << "nginx's page";
    // The server's error page is a downloaded body as well, and must not be stored as if it were
    // the requested file.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(log->ended(), (std::vector<std::string>{"failed Copy 404"})) << "told once, not twice";

    // A status the table does not name still fails.
    HttpFake fake;
    fake.route("/odd", HttpFake::Response::withStatus(418, "teapot"));
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    // The download reports a file and an error as two arguments, while Await takes a single value,
    // so the closure below joins them into a pair.
    Await<std::pair<std::optional<URL>, std::optional<NSError>>> odd;
    auto handler = odd.handler();
    p->download("/odd", URLRequest(*URL::string(fake.url("/odd"))), FileOperationType::fetch("/odd"),
                [&](std::optional<URL> file, std::optional<NSError> error) {
                    handler({file, error});
                });
    auto answer = odd.wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    ASSERT_TRUE(answer->second) << "a failed download must not look like success";
    EXPECT_EQ(answer->second->code, 418);
}

TEST_F(TransferTest, ADownloadOntoAnExistingFileFailsAfterTheTransfer) {
    std::ofstream(remote / "a.txt") << "remote";
    std::ofstream(scratch / "taken.txt") << "mine";
    Await<Outcome> done;
    provider->copyItem("a.txt", URL::fileURLWithPath((scratch / "taken.txt").string()), done.handler());
    auto outcome = wait(done);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(slurp(scratch / "taken.txt"), "mine") << "the local file is left as it was";
    // The notice must carry the same code as the completion, whichever one the failed move to the
    // destination yields.
    EXPECT_EQ(log->ended(), (std::vector<std::string>{"failed Copy " + std::to_string(outcome->code)}));
}

TEST_F(TransferTest, ReleasingTheProviderAnswersRunningTransfersOnce) {
    HttpFake fake;
    auto stalled = HttpFake::Response::text("late");
    // The stall is longer than each 3 second wait below, so an answer within that time comes from
    // the release and not from the server.
    stalled.stall = 5s;
    fake.route("/slow", stalled);
    Await<Outcome> upload, read;
    Await<Result<Data>> memory;
    // The queues the calls run on outlive the provider.
    std::shared_ptr<OperationQueue> sessionQueue;
    std::shared_ptr<DispatchQueue> work;
    {
        auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
        sessionQueue = p->operation_queue();
        work = p->dispatch_queue();
        p->writeContents("/slow", Data("x"), false, true, upload.handler());
        p->contents(
            "/slow", 0, -1, nullptr, [](int64_t, const Data&) {}, read.handler());
        p->contents("/slow", 0, 10, memory.handler());
        // All three requests must have arrived before the provider goes out of scope at the end of
        // this block; otherwise the release might meet transfers that had not started.
        ASSERT_TRUE(fake.waitForRequests("/slow", 3));
    }
    // Progress notices queued for the main queue keep the provider until they are delivered.
    EXPECT_TRUE(MainLoop::runUntil([&] { return upload.calls() + read.calls() + memory.calls() == 3; }, 3));
    // Pointers are used because the loop has to wait on the original objects that the handlers
    // belong to.
    for (auto* done : {&upload, &read}) {
        auto outcome = done->wait(3s);
        ASSERT_TRUE(outcome && *outcome);
        EXPECT_EQ((*outcome)->code, NSURLErrorCancelled);
    }
    auto result = memory.wait(3s);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().code, NSURLErrorCancelled);
    // Once the queues are idle, a second answer to one of the transfers would have arrived, and
    // the count would be above 3.
    drainCalls(*sessionQueue, *work);
    EXPECT_EQ(upload.calls() + read.calls() + memory.calls(), 3);
}

} // namespace
