/*
 * Reads files through the provider's contents calls and its output-stream task, then checks the
 * bytes, their positions, the error and how often the completion ran. Ranges are read from nginx
 * and compared with a known body, while a loopback fake plays the awkward servers: an error page,
 * an ignored Range, an oversized answer and a slow trickle. Streamed chunks gather in Chunks and
 * the outcome in Await, and the tests go through the chunks only after the outcome has arrived.
 * Each test needs nginx, because the fixture asks for it.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Web/tests/Await.h"
#include "ArdoFileProvider/Web/tests/TestWebProvider.h"
#include "Platform/Foundation/URLError.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Makes bytes that depend on their position, so a read from the wrong offset is noticed. With i *
// 7 alone the pattern would repeat every 256 bytes; the i / 13 part shifts it, so byte 0 is 0 and
// byte 256 is 19.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 13) & 0xFF);
    return bytes;
}

// Chunks with their positions, as a streamed read hands them out.
struct Chunks {
    std::mutex mutex;
    std::vector<std::pair<int64_t, std::string>> received;
    // The closure keeps a pointer to this object, so the Chunks must outlive the read it is given
    // to.
    ChunkHandler handler() {
        return [this](int64_t position, const Data& chunk) {
            std::lock_guard lock(mutex);
            received.emplace_back(position, chunk.toString());
        };
    }
};

class ReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Peers::requireNginx();
        body = pattern(400000);
        // The counter separates the tests of one process and the process id separates processes,
        // so no test reads a file that another is writing.
        static int counter = 0;
        std::string name = "read" + std::to_string(++counter) + "-" + std::to_string(getpid()) + ".bin";
        std::ofstream(fs::path(Peers::publishDirectory()) / name, std::ios::binary) << body;
        path = name;
        provider = std::make_shared<TestWebProvider>(URL::string(Peers::publishDirectoryURL()));
    }
    std::string body, path;
    std::shared_ptr<TestWebProvider> provider;
};

TEST_F(ReadTest, AStreamedRangeArrivesWithAbsolutePositions) {
    struct Case {
        int64_t offset, length;
        size_t expectedSize;
    };
    // Length -1 reads to the end. The last case asks for 100 bytes where only 400000 - 399990 = 10
    // are left, and a short answer there is a success, not an error.
    for (const auto& c :
         {Case{1000, 500, 500}, Case{10, -1, 400000 - 10}, Case{0, -1, 400000}, Case{399990, 100, 10}}) {
        Chunks chunks;
        Await<std::optional<NSError>> done;
        std::optional<int> status;
        provider->contents(
            path, c.offset, c.length, [&](const HTTPURLResponse& r) { status = r.statusCode; },
            chunks.handler(), done.handler());
        auto outcome = done.wait();
        ASSERT_TRUE(outcome) << c.offset;
        EXPECT_FALSE(*outcome) << c.offset;
        std::string joined;
        // Positions count from the start of the file, not of the range. Each chunk must begin
        // where the one before it ended, so a gap, an overlap or a swapped order fails here.
        int64_t expectedPosition = c.offset;
        for (const auto& [position, chunk] : chunks.received) {
            EXPECT_EQ(position, expectedPosition);
            expectedPosition += static_cast<int64_t>(chunk.size());
            joined += chunk;
        }
        EXPECT_EQ(joined.size(), c.expectedSize) << c.offset;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 400000 raw bytes.
        EXPECT_TRUE(joined == body.substr(c.offset, c.expectedSize)) << c.offset;
        // Only offset 0 with an open length asks for the whole file and gets 200; the other cases
        // are ranges and get 206.
        EXPECT_EQ(status, c.offset == 0 && c.length < 0 ? 200 : 206);
    }
}

TEST_F(ReadTest, AReadIntoMemoryGathersTheRangeAndAnEmptyAskCompletesAtOnce) {
    Await<Result<Data>> done;
    auto progress = provider->contents(path, 5000, 2000, done.handler());
    ASSERT_TRUE(progress);
    auto result = done.wait();
    ASSERT_TRUE(result && result->ok());
    EXPECT_TRUE((*result)->toString() == body.substr(5000, 2000));

    // A length of 0 and a negative offset both end in success with empty data and no progress
    // object. The handler is still called, so a caller can wait for it as usual.
    for (auto [offset, length] : {std::pair<int64_t, int64_t>{5, 0}, {-1, 10}}) {
        Await<Result<Data>> empty;
        EXPECT_FALSE(provider->contents(path, offset, length, empty.handler()));
        auto answer = empty.wait();
        ASSERT_TRUE(answer && answer->ok());
        EXPECT_TRUE((*answer)->empty());
    }
}

TEST_F(ReadTest, AnErrorPageOrAnIgnoredRangeIsNeverHandedOutAsTheFile) {
    HttpFake fake;
    fake.route("/gone", HttpFake::Response::withStatus(404, "<h1>no such file</h1>"));
    auto whole = HttpFake::Response::bytes(body);
    whole.ranges = false; // answers 200 with the whole file whatever the Range says
    fake.route("/norange", whole);
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));

    Await<Result<Data>> missing;
    p->contents("/gone", 0, 100, missing.handler());
    auto result = missing.wait();
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok()) << "the error page came back as data";
    // The status and the page's text are taken back out of the general error, so the server's
    // explanation is kept although it is not handed out as file content.
    auto record = FileProviderHTTPError::from(result->error());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->code, FileProviderHTTPErrorCode::notFound);
    EXPECT_EQ(record->serverDescription, "<h1>no such file</h1>");

    Chunks chunks;
    Await<std::optional<NSError>> streamed;
    p->contents("/norange", 1000, 10, nullptr, chunks.handler(), streamed.handler());
    auto outcome = streamed.wait();
    // Two optionals are nested here: the outer one says that a completion came in time, the inner
    // one that it carried an error.
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->code, NSURLErrorBadServerResponse);
    EXPECT_TRUE(chunks.received.empty()) << "bytes from 0 were given positions from 1000";

    // From the first byte a whole-file answer is the right bytes.
    Await<Result<Data>> start;
    // The server sends all 400000 bytes, but the range starts at 0, so the first 10 are the right
    // ones and the rest is dropped.
    p->contents("/norange", 0, 10, start.handler());
    auto first = start.wait();
    ASSERT_TRUE(first && first->ok());
    EXPECT_EQ((*first)->toString(), body.substr(0, 10)) << "only the bytes asked for are kept";
}

// A server that sends far more than asked (a range ignored) or than memory may hold (a whole
// file past the session's bound): the read stops, it never gathers the whole answer.
TEST_F(ReadTest, AReadIntoMemoryHoldsAtMostTheRangeOrTheSessionsBound) {
    HttpFake fake;
    auto huge = HttpFake::Response::bytes(std::string(1 << 20, 'x'));
    huge.ranges = false;
    // Chunked framing announces no length, so the reader cannot refuse the answer in advance and
    // has to count while it receives.
    huge.framing = HttpFake::Framing::chunked;
    huge.repeat = 300;  // 300 MiB, past the session's 256 MiB
    fake.route("/huge", huge);
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    const int64_t bound = p->session()->configuration().maximumBufferedBodyBytes;
    // Makes sure the answer really is larger than the bound. If the session's default were raised
    // past 300 MiB, the refusal tested below would no longer happen.
    ASSERT_LT(bound, int64_t(300) << 20);

    Await<Result<Data>> ranged;
    p->contents("/huge", 0, 4096, ranged.handler());
    auto first = ranged.wait(60s);
    ASSERT_TRUE(first && first->ok());
    EXPECT_EQ((*first)->size(), 4096u);
    // Some data is already on its way when the read stops, so the limit is well above the 4096
    // bytes asked for, yet far below the 300 MiB on offer.
    EXPECT_LT(fake.bytesSent("/huge"), size_t(64) << 20) << "the rest of the answer is not read";

    Await<Result<Data>> whole;
    p->contents("/huge", whole.handler());
    auto all = whole.wait(120s);
    ASSERT_TRUE(all);
    ASSERT_FALSE(all->ok()) << "a whole file past the session's bound is refused";
    EXPECT_EQ(all->error().code, NSURLErrorDataLengthExceedsMaximum);
    // The error names the setting that was exceeded, and its message gives the value, so the
    // reader of a log can see which limit applied.
    EXPECT_EQ(all->error().userInfo.at(URLErrorLimitKey), "maximumBufferedBodyBytes");
    EXPECT_NE(all->error().localizedDescription().find(std::to_string(bound)), std::string::npos)
        << all->error().localizedDescription();
}

TEST_F(ReadTest, CancellingAReadEndsItOnceWithTheCancellation) {
    HttpFake fake;
    auto trickle = HttpFake::Response::bytes(body);
    // At 20000 bytes a second the 400000 bytes take about 20 seconds, so the cancel lands in the
    // middle of the read, and the 3 second wait below cannot be met by a normal finish.
    trickle.bytesPerSecond = 20000;
    fake.route("/slow", trickle);
    auto p = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    Chunks chunks;
    Await<std::optional<NSError>> done;
    auto progress = p->contents("/slow", 0, -1, nullptr, chunks.handler(), done.handler());
    // The cancel must hit a request that has reached the server; cancelling earlier would test a
    // task that never got going.
    ASSERT_TRUE(fake.waitForRequests("/slow", 1));
    EXPECT_TRUE(MainLoop::runUntil([&] { return progress->completedUnitCount() > 0; }, 5))
        << "the progress follows the received bytes";
    EXPECT_EQ(progress->totalUnitCount(), 400000);
    progress->cancel();
    auto outcome = done.wait(3s);
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->code, NSURLErrorCancelled);
    // A second completion might still be queued when the first arrives, so the provider's calls
    // are drained before they are counted.
    drainCalls(*p);
    EXPECT_EQ(done.calls(), 1);
}

// A sink that refuses every write without saying why.
class BrokenSink : public OutputStream {
public:
    void open() override {}
    void close() override {}
    // Reports failure while streamError stays empty, so the read has to find an error of its own
    // to complete with.
    long write(const uint8_t*, size_t) override { return -1; }
    bool hasSpaceAvailable() const override { return false; }
    StreamStatus streamStatus() const override { return StreamStatus::error; }
    std::optional<NSError> streamError() const override { return std::nullopt; }
};

TEST_F(ReadTest, AFailedWriteEndsTheReadWithOneCompletion) {
    Await<std::optional<NSError>> done;
    auto request = URLRequest(*URL::string(Peers::publishDirectoryURL() + "/" + path));
    // The request itself succeeds against nginx, which leaves the sink as the only cause of
    // failure. Both the failed write and the end of the transfer could report an outcome, so the
    // count below makes sure that only one does.
    provider->runOutputStreamTask(request, FileOperationType::fetch(path), nullptr,
                                  std::make_shared<BrokenSink>(), done.handler());
    auto outcome = done.wait();
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->domain, NSPOSIXErrorDomain);
    EXPECT_EQ((*outcome)->code, EIO);
    drainCalls(*provider);
    EXPECT_EQ(done.calls(), 1);
}

} // namespace
