/*
 * Runs FileProviderStreamTask over loopback sockets against scripted peers and checks what a
 * caller can see: bytes, errors, counters, stream states and delegate calls. Completions are
 * turned into futures, and readNow and writeNow wait on them with a bound, so that a lost
 * completion fails a test instead of hanging it. StreamTaskTest supplies a session with a counting
 * delegate, and StreamTaskReadTest runs its tests once for each way a reader can wait. Effects
 * that come without a completion, such as state changes and delegate calls, are polled for with
 * waitUntil.
 */
#include "ArdoFileProvider/Stream/FileProviderStreamTask.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/FakeFTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace {

using Step = FakeFTPServer;

// What one read completion passed on. The default value (no data, no end, no error) is also what
// readNow gives back when no completion came.
struct ReadResult {
    std::optional<Data> data;
    bool atEOF = false;
    std::optional<NSError> error;
};

// Waits in real time for a completion; generous, as the machine may be busy.
template <class T> std::optional<T> await(std::future<T>& future, double seconds = 20) {
    // An empty result means only that time ran out. When T is itself an optional the layers must
    // be kept apart: outer empty is "never completed", inner empty is "completed without an
    // error".
    if (future.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// Turns the asynchronous read into a blocking one. The future is fulfilled by the completion on
// whatever thread it runs, while the calling thread waits in await for up to 20 s, whatever
// `timeout` the read itself was given.
ReadResult readNow(FileProviderStreamTask& task, int64_t minLength, int64_t maxLength, double timeout) {
    // The closure shares ownership of the promise, so a completion that comes after await has
    // given up still finds it alive.
    auto promise = std::make_shared<std::promise<ReadResult>>();
    auto future = promise->get_future();
    task.readData(minLength, maxLength, timeout,
                  [promise](std::optional<Data> data, bool atEOF, std::optional<NSError> error) {
                      promise->set_value({std::move(data), atEOF, std::move(error)});
                  });
    auto result = await(future);
    EXPECT_TRUE(result.has_value()) << "the read never completed";
    return result.value_or(ReadResult{});
}

// Blocks until the write completes; an empty result means success.
std::optional<NSError> writeNow(FileProviderStreamTask& task, const std::string& text, double timeout = 10) {
    auto promise = std::make_shared<std::promise<std::optional<NSError>>>();
    auto future = promise->get_future();
    task.write(Data(text), timeout, [promise](std::optional<NSError> error) { promise->set_value(error); });
    auto result = await(future);
    EXPECT_TRUE(result.has_value()) << "the write never completed";
    // value_or removes only the outer optional. A write that never completed becomes an unknown
    // error, as an empty result here would pass for success.
    return result.value_or(makeURLError(NSURLErrorUnknown));
}

// Polls every 5 ms on the calling thread. The condition is tested before the clock, so one that
// already holds returns without sleeping, and one that comes true during the last sleep still
// counts.
bool waitUntil(const std::function<bool()>& condition, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Counts the delegate calls and does nothing else. The counters are atomic because a test reads
// them from its own thread while callbacks may raise them on another.
class RecordingDelegate : public FPSStreamDelegate {
public:
    // `opened` counts didBecomeStreams calls, not connections: a task that connects and then has
    // its streams captured brings it to 2.
    std::atomic<int> opened{0}, writeClosedCount{0}, readClosedCount{0}, completed{0};
    void didBecomeStreams(URLSession&, FileProviderStreamTask&, const std::shared_ptr<SocketInputStream>&,
                          const std::shared_ptr<SocketOutputStream>&) override {
        ++opened;
    }
    void writeClosed(URLSession&, FileProviderStreamTask&) override { ++writeClosedCount; }
    void readClosed(URLSession&, FileProviderStreamTask&) override { ++readClosedCount; }
    void didComplete(URLSession&, URLSessionTask&, const std::optional<NSError>&) override { ++completed; }
};

// The delegate must stay declared before the session: members are initialised in declaration
// order, and the session's initialiser uses it.
struct StreamTaskTest : ::testing::Test {
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<URLSession> session =
        URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
};

// Every read behaviour holds whether the reader waits for the event thread or on the socket
// itself.
struct StreamTaskReadTest : StreamTaskTest, ::testing::WithParamInterface<bool> {
    std::shared_ptr<FileProviderStreamTask> makeTask(int port) {
        auto task = session->fpstreamTask("127.0.0.1", port);
        task->setWaitsOnSocket(GetParam());
        return task;
    }
};
// The generator puts a readable ending on each test name, for example
// ReadTakesAtMostTheMaximumAndLeavesTheRest/OnTheSocket, so one way of waiting can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Waits, StreamTaskReadTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OnTheSocket" : "ForTheEventThread"; });

TEST_F(StreamTaskTest, TasksNumberThemselvesOnFromTheProcessBase) {
    // Neither task is resumed, so nothing connects to port 21; only numbering and the initial
    // state are looked at.
    auto first = session->fpstreamTask("127.0.0.1", 21);
    auto second = session->fpstreamTask("127.0.0.1", 21);
    EXPECT_GT(first->taskIdentifier(), 1000000000u);
    EXPECT_EQ(second->taskIdentifier(), first->taskIdentifier() + 1);
    EXPECT_EQ(first->state(), URLSessionTask::State::suspended);
}

TEST_P(StreamTaskReadTest, ReadsWhatThePeerSendsAndWritesWhatItReads) {
    FakeFTPServer server({Step::send("220 ready\r\n"), Step::expect("USER bob")});
    auto task = makeTask(server.port());
    task->resume();
    EXPECT_EQ(task->state(), URLSessionTask::State::running);
    // The read may complete with anything from 4 to 1000 bytes; the greeting's 11 lie between, so
    // the read need not run to its 10 s deadline.
    auto read = readNow(*task, 4, 1000, 10);
    ASSERT_TRUE(read.data);
    EXPECT_EQ(read.data->toString(), "220 ready\r\n");
    EXPECT_FALSE(read.error);
    EXPECT_FALSE(writeNow(*task, "USER bob\r\n"));
    EXPECT_TRUE(server.waitForScriptEnd(20));
    EXPECT_TRUE(server.mismatches().empty());
    // "USER bob\r\n" is 8 characters and the line end, so 10 sent; "220 ready\r\n" is 9 and the
    // line end, so 11 received.
    EXPECT_EQ(task->countOfBytesSent(), 10);
    EXPECT_EQ(task->countOfBytesReceived(), 11);
    EXPECT_EQ(delegate->opened.load(), 1);
}

TEST_P(StreamTaskReadTest, ReadTakesAtMostTheMaximumAndLeavesTheRest) {
    FakeFTPServer server({Step::send("0123456789")});
    auto task = makeTask(server.port());
    task->resume();
    // All ten bytes must be buffered first. Otherwise the first read could complete with as few as
    // 4, and the counts below would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return task->pendingReceiveCount() == 10; }));
    auto first = readNow(*task, 4, 6, 10);
    ASSERT_TRUE(first.data);
    EXPECT_EQ(first.data->toString(), "012345");
    // 10 buffered less the 6 taken leaves 4.
    EXPECT_EQ(task->pendingReceiveCount(), 4u);
    // A maximum of 0 gives an empty buffer, not none, and takes nothing.
    auto none = readNow(*task, 1, 0, 10);
    ASSERT_TRUE(none.data);
    EXPECT_TRUE(none.data->empty());
    EXPECT_EQ(task->pendingReceiveCount(), 4u);
    // Completes with the 4 bytes left, as the minimum of 1 is met; the maximum of 100 is a limit,
    // not something to wait for.
    auto rest = readNow(*task, 1, 100, 10);
    ASSERT_TRUE(rest.data);
    EXPECT_EQ(rest.data->toString(), "6789");
}

TEST_P(StreamTaskReadTest, FewerBytesThanTheMinimumComeAtTheDeadlineAndNothingIsATimeout) {
    FakeFTPServer server({Step::send("22")});
    auto task = makeTask(server.port());
    task->resume();
    // Two bytes never reach the minimum of 4, so the read runs its full 0.3 s and then hands over
    // "22" without an error.
    auto partial = readNow(*task, 4, 100, 0.3);
    ASSERT_TRUE(partial.data);
    EXPECT_EQ(partial.data->toString(), "22");
    EXPECT_FALSE(partial.error);
    // The buffer is empty now, so the same kind of deadline gives no data and a timeout error.
    auto nothing = readNow(*task, 1, 100, 0.2);
    EXPECT_FALSE(nothing.data);
    ASSERT_TRUE(nothing.error);
    EXPECT_EQ(nothing.error->code, NSURLErrorTimedOut);
}

TEST_P(StreamTaskReadTest, ThePeersEndEndsTheWaitAndIsReportedOnceTheBufferIsEmpty) {
    FakeFTPServer server({Step::send("abc"), Step::close()});
    auto task = makeTask(server.port());
    task->resume();
    // The minimum of 100 can't be met by 3 bytes; it is the peer's close that ends this wait, well
    // before the 20 s are up.
    auto read = readNow(*task, 100, 1000, 20);
    ASSERT_TRUE(read.data);
    EXPECT_EQ(read.data->toString(), "abc");
    auto after = readNow(*task, 1, 1000, 0.2);
    EXPECT_FALSE(after.data);
    EXPECT_TRUE(after.atEOF);
}

TEST_F(StreamTaskTest, CallsOnATaskWithoutConnectionCompleteAtOnceWithAnError) {
    auto task = session->fpstreamTask("127.0.0.1", 9);
    // Never resumed: no connection to use.
    auto read = readNow(*task, 1, 10, 10);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->code, NSURLErrorCannotConnectToHost);
    auto written = writeNow(*task, "NOOP\r\n");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->code, NSURLErrorCannotConnectToHost);

    // Cancelled before it ever ran: it still ends, and calls report the cancellation.
    task->cancel();
    // The change to completed need not have happened when cancel() returns, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return task->state() == URLSessionTask::State::completed; }));
    // The same call now fails with another code: cancelled takes the place of "cannot connect".
    written = writeNow(*task, "NOOP\r\n");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->code, NSURLErrorCancelled);
}

TEST_F(StreamTaskTest, ARefusedConnectionFailsReadsAndWritesWithTheStreamError) {
    int port;
    {
        // The server lives only inside this block: it lends a port number that was free a moment
        // ago, and once it is gone a connection there is refused.
        FakeFTPServer closed({});
        port = closed.port();
    }
    auto task = session->fpstreamTask("127.0.0.1", port);
    task->resume();
    auto read = readNow(*task, 1, 10, 10);
    ASSERT_TRUE(read.error);
    // The system's own error comes through, with errno as its code, and isn't translated into a
    // URL error.
    EXPECT_EQ(read.error->domain, NSPOSIXErrorDomain);
    EXPECT_EQ(read.error->code, ECONNREFUSED);
    auto written = writeNow(*task, "NOOP\r\n");
    // Only the presence of an error is checked here; the write's code is left open.
    ASSERT_TRUE(written);
    EXPECT_TRUE(waitUntil([&] { return delegate->completed.load() == 1; }));
}

TEST_F(StreamTaskTest, AWriteThatCannotFinishByItsDeadlineFails) {
    // The peer reads nothing: the socket buffers fill and the rest cannot leave.
    FakeFTPServer server({Step::pause(60000)});
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    // 64 << 20 is 67,108,864 bytes, chosen to be far more than the socket buffers on both ends
    // take, so part of it is still unsent after 0.5 s.
    auto written = writeNow(*task, std::string(64 << 20, 'x'), 0.5);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->code, NSURLErrorTimedOut);
    // The part that could not leave is still counted as pending after the write has failed.
    EXPECT_GT(task->pendingSendCount(), 0u);
}

// The peer's script is empty and the read allows itself 600 s, so within await's 20 s only the
// cancellation can complete it. readNow would not do here, as it blocks the thread that has to
// call cancel().
TEST_P(StreamTaskReadTest, CancelEndsAWaitingRead) {
    FakeFTPServer server({});
    auto task = makeTask(server.port());
    task->resume();
    auto promise = std::make_shared<std::promise<std::optional<NSError>>>();
    auto future = promise->get_future();
    task->readData(1, 10, 600, [promise](std::optional<Data>, bool, std::optional<NSError> error) {
        promise->set_value(error);
    });
    task->cancel();
    auto error = await(future);
    ASSERT_TRUE(error.has_value()) << "the read outlived the cancellation";
    // The assertion before this one says that the completion ran; this one says that it carried an
    // error.
    ASSERT_TRUE(*error);
    EXPECT_EQ((*error)->code, NSURLErrorCancelled);
    EXPECT_TRUE(waitUntil([&] { return task->state() == URLSessionTask::State::completed; }));
    // A task that ended by cancellation no longer offers its input stream.
    EXPECT_FALSE(task->inputStream());
}

TEST_F(StreamTaskTest, WritesWhileSuspendedLeaveTogetherAfterResume) {
    FakeFTPServer server({Step::expect("ONE"), Step::expect("TWO")});
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    // Suspending right after resuming leaves a task that has been started but sends nothing for
    // now, so both writes below queue up.
    task->suspend();
    std::promise<void> bothDone;
    std::atomic<int> done{0};
    std::atomic<int> failures{0};
    for (const char* line : {"ONE\r\n", "TWO\r\n"})
        task->write(Data(std::string(line)), 10, [&](std::optional<NSError> error) {
            if (error) ++failures;
            // The increment is atomic, so exactly one of the two completions sees 2 and the
            // promise is set once, whichever threads they run on.
            if (++done == 2) bothDone.set_value();
        });
    // Each line is 5 bytes with its line end, so 10 bytes are expected beyond those already sent.
    // The count rises when write() is called, not when the bytes leave.
    EXPECT_EQ(task->countOfBytesExpectedToSend(), task->countOfBytesSent() + 10);
    task->resume();
    auto future = bothDone.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(server.waitForScriptEnd(20));
    EXPECT_TRUE(server.mismatches().empty());
}

TEST_F(StreamTaskTest, CloseWriteSendsWhatIsBufferedThenEndsTheWriteSide) {
    FakeFTPServer server({Step::expect("LAST")});
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    task->write(Data(std::string("LAST\r\n")), 10, [](std::optional<NSError>) {});
    // Called without waiting for the write. The line may still be in the task's buffer, and the
    // server's expect step checks that closing did not drop it.
    task->closeWrite();
    EXPECT_TRUE(
        waitUntil([&] { return task->shouldCloseWrite() && delegate->writeClosedCount.load() == 1; }));
    EXPECT_TRUE(server.waitForScriptEnd(20));
    EXPECT_EQ(task->outputStream()->streamStatus(), StreamStatus::closed);
}

TEST_F(StreamTaskTest, TLSAskedForBeforeResumeIsAppliedWhenTheConnectionOpens) {
    // The peer speaks no TLS: the handshake fails, and the read says so instead of waiting.
    FakeFTPServer server({Step::pause(100), Step::send("220 not TLS\r\n")});
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->setPeerID("control-1");
    // Before resume there is no stream to secure, so the call only records the wish: isSecure() is
    // already true while inputStream() is still empty.
    task->startSecureConnection();
    EXPECT_TRUE(task->isSecure());
    EXPECT_FALSE(task->inputStream());
    task->resume();
    // The stream exists as soon as resume() returns, with the security level and the identifier
    // set earlier already on it.
    EXPECT_EQ(task->inputStream()->securityLevel(), StreamSocketSecurityLevel::negotiatedSSL);
    EXPECT_EQ(sslPeerID(*task->inputStream()), "control-1");
    auto read = readNow(*task, 1, 100, 20);
    // The peer's plain text is no TLS record, so the handshake fails. None of that text may reach
    // the reader as data.
    EXPECT_FALSE(read.data);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->domain, "NSOSStatusErrorDomain");
}

TEST_F(StreamTaskTest, APlainConnectionHasNoPeerIdentifier) {
    FakeFTPServer server({});
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    EXPECT_EQ(task->inputStream()->securityLevel(), StreamSocketSecurityLevel::none);
    EXPECT_EQ(sslPeerID(*task->inputStream()), "");
}

TEST_F(StreamTaskTest, CloseReadWaitsForThePeersEnd) {
    FakeFTPServer server({Step::send("bye"), Step::pause(100), Step::close()});
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    // Called while the peer still has its pause ahead, so the read side can't close at once:
    // readClosed has to come after the peer's own close.
    task->closeRead();
    EXPECT_TRUE(waitUntil([&] { return delegate->readClosedCount.load() == 1; }));
    EXPECT_EQ(task->inputStream()->streamStatus(), StreamStatus::closed);
    // The bytes that came before the end are still there to read.
    EXPECT_EQ(task->pendingReceiveCount(), 3u);
}

// A reader that waited on the socket took its reads from the event thread; closing the read
// side must give them back, or the peer's end would go unheard until the wait's bound.
TEST_F(StreamTaskTest, CloseReadAfterAReadOnTheSocketStillHearsThePeersEnd) {
    FakeFTPServer server(
        {Step::send("220 ready\r\n"), Step::expect("QUIT"), Step::send("221 bye\r\n"), Step::close()});
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->setWaitsOnSocket(true);
    task->resume();
    // This read makes the task wait on the socket itself, which sets up the state that closeRead()
    // has to undo.
    auto read = readNow(*task, 1, 100, 20);
    ASSERT_TRUE(read.data);
    EXPECT_EQ(read.data->toString(), "220 ready\r\n");
    EXPECT_FALSE(writeNow(*task, "QUIT\r\n"));
    task->closeRead();
    EXPECT_TRUE(waitUntil([&] { return delegate->readClosedCount.load() == 1; }));
    // The 9 bytes of "221 bye\r\n", which nobody has read, are kept although the read side is
    // closed.
    EXPECT_EQ(task->pendingReceiveCount(), 9u);
}

// A loopback peer that sends `size` patterned bytes as fast as the socket takes them, then
// closes.
class FastSender {
public:
    // Binding to port 0 lets the system pick a free port, which getsockname reads back. If a step
    // fails, the constructor returns with port_ still 0 and no thread, so tests check port()
    // first.
    explicit FastSender(size_t size) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, size] {
            int peer = ::accept(listener_, nullptr, nullptr);
            // accept fails when the destructor shuts the listener down before anyone has
            // connected.
            if (peer < 0) return;
            std::vector<uint8_t> chunk(256 * 1024);
            for (size_t sent = 0; sent < size;) {
                size_t count = std::min(chunk.size(), size - sent);
                for (size_t i = 0; i < count; ++i)
                    chunk[i] = byteAt(sent + i);
                // MSG_NOSIGNAL makes a send to a reader that has gone return an error, which ends
                // the loop, instead of raising SIGPIPE, which would end the test process.
                ssize_t n = ::send(peer, chunk.data(), count, MSG_NOSIGNAL);
                if (n <= 0) break;
                // After a short send the next chunk starts where this one stopped.
                sent += static_cast<size_t>(n);
            }
            ::close(peer);
        });
    }
    // The shutdown wakes a thread that still waits in accept. The listener is closed only after
    // the join, so its number can't be reused while the thread may still use it.
    ~FastSender() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // The value depends on the offset alone, so sender and reader work it out separately. offset *
    // 131 repeats every 256 bytes; the second term shifts the pattern every 65521, so a lost or
    // doubled 64 KiB block shows too: offset 0 gives 0, offset 65536 gives 1.
    static uint8_t byteAt(size_t offset) { return static_cast<uint8_t>(offset * 131 + offset / 65521); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_P(StreamTaskReadTest, ASlowReaderHoldsAFastPeerBackAndGetsEveryByteInOrder) {
    constexpr size_t total = size_t(24) << 20;
    FastSender peer(total);
    ASSERT_GT(peer.port(), 0);
    auto task = makeTask(peer.port());
    task->resume();
    size_t offset = 0, mostKept = 0;
    // Once this turns false the && below no longer evaluates offset++, so `offset` stops one past
    // the first wrong byte: an error at 1000 leaves 1001.
    bool inOrder = true;
    for (;;) {
        auto read = readNow(*task, 1, 64 * 1024, 20);
        ASSERT_FALSE(read.error) << read.error->code;
        // Sampled after each read, when the task has had time to run ahead of this slower reader.
        mostKept = std::max(mostKept, task->pendingReceiveCount());
        if (read.data)
            for (uint8_t byte : read.data->bytes())
                inOrder = inOrder && byte == FastSender::byteAt(offset++);
        // The end is looked at only after the data has been checked, so bytes that arrive together
        // with it still count.
        if (read.atEOF || !read.data) break;
    }
    EXPECT_EQ(offset, total);
    EXPECT_TRUE(inOrder);
    // What the task keeps for its reader stays bounded (4 MiB and one read's worth), however
    // far ahead the peer is.
    EXPECT_LE(mostKept, (size_t(4) << 20) + 64 * 1024);
}

TEST_P(StreamTaskReadTest, AReadLongerThanWhatIsKeptStillCompletes) {
    constexpr size_t total = size_t(9) << 20;
    FastSender peer(total);
    ASSERT_GT(peer.port(), 0);
    auto task = makeTask(peer.port());
    task->resume();
    // Asks for exactly 6 MiB, more than the 4 MiB the task keeps for its reader. If that bound
    // also held against a waiting read, the minimum could never be met and the read would run into
    // its deadline.
    auto read = readNow(*task, int64_t(6) << 20, int64_t(6) << 20, 20);
    ASSERT_FALSE(read.error);
    ASSERT_TRUE(read.data);
    ASSERT_EQ(read.data->size(), size_t(6) << 20);
    EXPECT_EQ(read.data->bytes()[(size_t(6) << 20) - 1], FastSender::byteAt((size_t(6) << 20) - 1));
}

TEST_F(StreamTaskTest, CaptureStreamsHandsTheOpenStreamsOnAfterSending) {
    FakeFTPServer server({Step::expect("HELLO")});
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    task->write(Data(std::string("HELLO\r\n")), 10, [](std::optional<NSError>) {});
    // Called with the write possibly still queued. The second didBecomeStreams call has to wait
    // for it, which is why nothing is pending afterwards.
    task->captureStreams();
    // The first call came from the connection opening, the second from the capture.
    EXPECT_TRUE(waitUntil([&] { return delegate->opened.load() == 2; }));
    EXPECT_EQ(task->pendingSendCount(), 0u);
    EXPECT_TRUE(server.waitForScriptEnd(20));
}

} // namespace
