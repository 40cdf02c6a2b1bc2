/*
 * Runs URL session loads against fake servers on the loopback address and checks what reaches the
 * completion handler, the task and the server. A test sets up a route, starts a task with a
 * handler from a Waiter, blocks in wait() until the handler has recorded its arguments, and then
 * compares the copied Outcome with what the fake saw. Handlers run on other threads and point back
 * at their Waiter, so a Waiter has to outlive the load it was given to. The plain HTTP tests get a
 * new server, delegate queue and session from the fixture, while the TLS tests build their own.
 * Authorities trusted in one TLS test stay trusted for the rest of the process, so those tests
 * choose their certificates with that in mind.
 */
#include "Platform/Foundation/URLSession.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/DriveFake.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SelfSignedServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Holds what one completion handler was given, plus what could be observed only while it ran. A
// default Outcome, with calls at 0 and the optionals empty, is what a test gets when no completion
// came in time.
struct Outcome {
    std::optional<Data> data;
    std::optional<HTTPURLResponse> response;
    std::optional<NSError> error;
    // For downloads: the file's contents read inside the handler, and whether it existed then.
    std::optional<std::string> fileContents;
    // Stays empty when the handler was given no URL, which is how a failed download is told from a
    // finished one.
    std::string filePath;
    // True only if the Waiter was given a queue and the handler ran on it; a Waiter made without
    // one leaves this false.
    bool onDelegateQueue = false;
    // Counts completions instead of flagging one, so that a handler called twice shows up as 2.
    int calls = 0;
};

// Collects one completion and lets the test wait for it.
class Waiter {
public:
    explicit Waiter(std::shared_ptr<DispatchQueue> queue = nullptr) : queue_(std::move(queue)) {}

    // The returned handler keeps a bare pointer to this Waiter. The Waiter must stay alive and in
    // place until the handler has run.
    URLSession::DataCompletion data() {
        return [this](std::optional<Data> d, std::optional<HTTPURLResponse> r, std::optional<NSError> e) {
            std::lock_guard lock(mutex_);
            outcome_.data = std::move(d);
            outcome_.response = std::move(r);
            outcome_.error = std::move(e);
            record();
        };
    }

    // The file has to be read here, within the handler, because the session deletes it once the
    // handler returns. If it cannot be opened, fileContents stays empty while filePath is still
    // set, so a test can tell a missing file from a missing URL.
    URLSession::DownloadCompletion file() {
        return [this](std::optional<URL> url, std::optional<HTTPURLResponse> r, std::optional<NSError> e) {
            std::lock_guard lock(mutex_);
            if (url) {
                outcome_.filePath = url->path();
                std::ifstream in(outcome_.filePath, std::ios::binary);
                if (in) outcome_.fileContents = std::string(std::istreambuf_iterator<char>(in), {});
            }
            outcome_.response = std::move(r);
            outcome_.error = std::move(e);
            record();
        };
    }

    // Returns a copy taken under the lock, so a later completion cannot change what the test is
    // looking at. On timeout it records a test failure but still returns, with the outcome empty.
    Outcome wait(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        // The predicate covers a completion that came before the wait began, whose notification
        // nobody heard, as well as spurious wakeups.
        EXPECT_TRUE(done_.wait_for(lock, timeout, [&] { return outcome_.calls > 0; })) << "no completion";
        return outcome_;
    }

    // Reads the count without waiting. It says something about a second completion only after a
    // later event has shown that one would have arrived by now.
    int calls() {
        std::lock_guard lock(mutex_);
        return outcome_.calls;
    }

private:
    // The caller must hold mutex_. It has to run on the handler's own thread, since isCurrent()
    // asks about the calling thread; asked from wait(), it would describe the test's thread.
    void record() {
        outcome_.onDelegateQueue = queue_ && queue_->isCurrent();
        ++outcome_.calls;
        done_.notify_all();
    }

    std::shared_ptr<DispatchQueue> queue_;
    std::mutex mutex_;
    std::condition_variable done_;
    // Guarded by mutex_: handlers write it on their thread and the test reads it from another.
    Outcome outcome_;
};

URL url(const std::string& text) {
    auto u = URL::string(text);
    EXPECT_TRUE(u) << text;
    return *u;
}

// A loopback port that nothing listens on.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which makes bind pick a free one; getsockname then
    // reads back which it was. The socket never listens, so a connection to that port is refused
    // at once instead of timing out.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Headers at once, then nothing for five seconds.
HttpFake::Response stalled() {
    auto response = HttpFake::Response::text("late");
    // The length matters to the tests that use it: longer than their 0.5 s timeouts, 3 s waits and
    // 4 s limits, so a load that merely sat out the stall is noticed, yet shorter than the default
    // 10 s wait, so such a load still completes and can be examined.
    response.stall = 5s;
    return response;
}

// Promises 100000 bytes and closes the connection after `after`.
HttpFake::Response dropping(size_t after) {
    auto response = HttpFake::Response::bytes(std::string(100000, 'x'));
    // Must be less than the 100000 bytes promised, or the body would arrive whole and the load
    // would succeed.
    response.dropAfter = after;
    return response;
}

// Members are built in this order and destroyed in reverse: the session is made with the queue,
// and goes away before the queue and the server it talks to.
class URLSessionTest : public ::testing::Test {
protected:
    HttpFake fake;
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::make("test delegate queue");
    std::shared_ptr<URLSession> session = URLSession::make({}, queue);
};

TEST_F(URLSessionTest, LoadsABodyAndCallsBackOnTheDelegateQueue) {
    fake.route("/hello", HttpFake::Response::text("hello, world", "text/plain; charset=ISO-8859-1"));
    Waiter waiter(queue);
    auto task = session->dataTask(url(fake.url("/hello")), waiter.data());
    EXPECT_EQ(task->state(), URLSessionTask::State::suspended);
    EXPECT_EQ(fake.requestCount("/hello"), 0u) << "a task starts only on resume";
    task->resume();
    auto outcome = waiter.wait();

    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ(outcome.data->toString(), "hello, world");
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.response->url, url(fake.url("/hello")));
    EXPECT_EQ(outcome.response->mimeType(), "text/plain");
    EXPECT_EQ(outcome.response->textEncodingName(), "iso-8859-1");
    EXPECT_EQ(outcome.response->expectedContentLength(), 12);
    EXPECT_TRUE(outcome.onDelegateQueue);
    // The wait ends as soon as the handler has recorded its result, so the task must already be
    // completed, with its counters final, by the time it calls the handler. The 12 bytes are the
    // length of "hello, world".
    EXPECT_EQ(task->state(), URLSessionTask::State::completed);
    EXPECT_EQ(task->countOfBytesReceived(), 12);
    EXPECT_EQ(task->countOfBytesExpectedToReceive(), 12);
    EXPECT_EQ(task->response()->statusCode, 200);
}

TEST_F(URLSessionTest, AnHTTPErrorStatusIsAResponseNotAnError) {
    fake.route("/gone", HttpFake::Response::withStatus(404, "<h1>not here</h1>"));
    Waiter waiter;
    // The task handle is dropped right after resume(). A running load must not depend on the
    // caller keeping its task.
    session->dataTask(url(fake.url("/gone")), waiter.data())->resume();
    auto outcome = waiter.wait();
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 404);
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ(outcome.data->toString(), "<h1>not here</h1>");
}

TEST_F(URLSessionTest, SendsMethodBodyAndHeadersAndReadsResponseHeaders) {
    fake.route("/echo", [](const HttpFake::Request& request) {
        auto response = HttpFake::Response::text(request.method + " " + request.body);
        // Two fields with the same name in different case. Looked up below under a third spelling,
        // they must come back as one value joined in order, "a=1, b=2".
        response.headers = {{"X-Trace-Id", "abc123"}, {"set-cookie", "a=1"}, {"Set-Cookie", "b=2"}};
        return response;
    });
    URLSessionConfiguration configuration;
    // X-Client is set only here and must reach the server unchanged. X-Shared is also set on the
    // request under another case, and there the request's value must replace this one instead of
    // being sent beside it.
    configuration.httpAdditionalHeaders = {{"X-Client", "session"}, {"X-Shared", "from session"}};
    auto custom = URLSession::make(configuration);
    URLRequest request(url(fake.url("/echo?q=1")));
    request.httpMethod = "PUT";
    request.httpBody = Data("payload");
    // Set in lower case and read back below as "Content-Type": header names are compared without
    // regard to case.
    request.setValue("application/json", "content-type");
    request.setValue("from request", "x-shared");
    EXPECT_EQ(request.value("Content-Type"), "application/json");

    Waiter waiter;
    custom->dataTask(request, waiter.data())->resume();
    auto outcome = waiter.wait();
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    EXPECT_EQ(outcome.data->toString(), "PUT payload");
    EXPECT_EQ(outcome.response->value("x-trace-id"), "abc123");
    EXPECT_EQ(outcome.response->value("SET-COOKIE"), "a=1, b=2");

    auto seen = fake.requests("/echo");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, "q=1");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("X-Client"), "session");
    EXPECT_EQ(seen[0].header("X-Shared"), "from request");
    // curl can add an "Expect: 100-continue" field to an upload by itself, which makes it wait for
    // the server's go-ahead before sending the body. None may be sent here.
    EXPECT_EQ(seen[0].header("Expect"), "");
}

// Reads one request off a raw socket, for what the HTTP fake's parser hides
// (it drops fields with an empty value).
class RawRequestCapture {
public:
    // Binds to port 0 for a free port and listens before starting the thread, so url() is valid
    // and connections are queued as soon as the constructor returns, even if the thread has not
    // reached accept yet.
    RawRequestCapture() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 1);
        thread_ = std::thread([this] {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            char buffer[4096];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers. The search covers the whole text so far because that mark can be
            // split between two reads.
            while (request_.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request_.append(buffer, static_cast<size_t>(n));
            }
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            // The size less one leaves out the string's terminating zero byte, which would
            // otherwise follow the two bytes that Content-Length announces.
            send(connection, answer, sizeof answer - 1, 0);
            close(connection);
        });
    }
    // If no client ever connected, the thread is still blocked in accept. Shutting the listener
    // down first is what lets accept return, so that the join can finish.
    ~RawRequestCapture() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/raw"; }
    // Waits for the server side to finish (the load must have completed).
    const std::string& request() {
        // The join also makes request_ readable without a lock, as its only writer has ended.
        // Later calls skip it and return the same text. Called before a client connects, this
        // would block.
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string request_;
};

TEST_F(URLSessionTest, AnEmptyHeaderValueIsSentAsAnEmptyField) {
    RawRequestCapture capture;
    URLRequest request(url(capture.url()));
    // To curl, a header line with nothing after the colon means "leave this field out", so an
    // empty value is a case apart from an ordinary one.
    request.setValue("", "User-Agent");
    Waiter waiter;
    session->dataTask(request, waiter.data())->resume();
    auto outcome = waiter.wait();
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    // The leading line break ties the match to the start of a field, and the trailing one demands
    // that nothing, not even a space, follows the colon.
    EXPECT_NE(capture.request().find("\r\nUser-Agent:\r\n"), std::string::npos) << capture.request();
}

TEST_F(URLSessionTest, HeaderValuesWithLineBreaksAreNotSent) {
    fake.route("/h", HttpFake::Response::text("ok"));
    URLRequest request(url(fake.url("/h")));
    // Sent as it stands, this value would end its line early and turn the rest into a second
    // header. The request must still go out, but without the field, hence the checks for both
    // names below.
    request.setValue("x\r\nInjected: yes", "X-Evil");
    Waiter waiter;
    session->dataTask(request, waiter.data())->resume();
    waiter.wait();
    auto seen = fake.requests("/h");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Injected"), "");
    EXPECT_EQ(seen[0].header("X-Evil"), "");
    // rfind with position 0 tests for a prefix. Dropping the bad field must leave the session's
    // default User-Agent in place.
    EXPECT_EQ(seen[0].header("User-Agent").rfind("Lumora/", 0), 0u) << seen[0].header("User-Agent");
}

TEST_F(URLSessionTest, TransportFailuresMapToURLErrors) {
    fake.route("/stall", stalled());
    fake.route("/drop", dropping(1000));
    fake.route("/loop", HttpFake::Response::redirect("/loop"));
    struct Case {
        const char* name;
        std::string target;
        double timeout;
        long code;
    };
    // Each row pairs a target with the one code it must produce. The first row alone uses a short
    // timeout; the 60 s in the others keeps a timeout from hiding the failure under test.
    const Case cases[] = {
        {"idle timeout", fake.url("/stall"), 0.5, NSURLErrorTimedOut},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/", 60,
         NSURLErrorCannotConnectToHost},
        {"dropped mid-body", fake.url("/drop"), 60, NSURLErrorNetworkConnectionLost},
        {"redirect loop", fake.url("/loop"), 60, NSURLErrorHTTPTooManyRedirects},
        {"unsupported scheme", "ftp://127.0.0.1/file", 60, NSURLErrorUnsupportedURL},
        {"no host", "http:///path", 60, NSURLErrorBadURL},
    };
    for (const auto& c : cases) {
        URLRequest request(url(c.target), URLRequestCachePolicy::useProtocolCachePolicy, c.timeout);
        // A new Waiter for each case, since one that has already recorded a completion would
        // return the previous outcome at once.
        Waiter waiter;
        auto started = std::chrono::steady_clock::now();
        auto task = session->dataTask(request, waiter.data());
        task->resume();
        auto outcome = waiter.wait();
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->domain, NSURLErrorDomain) << c.name;
        EXPECT_EQ(outcome.error->code, c.code) << c.name << ": " << outcome.error->localizedDescription();
        // A failed load hands over nothing partial. For /drop a response and part of the body had
        // been on their way, yet both must be empty.
        EXPECT_FALSE(outcome.data) << c.name;
        EXPECT_FALSE(outcome.response) << c.name;
        EXPECT_EQ(task->error()->code, c.code) << c.name;
        if (c.code == NSURLErrorTimedOut) {
            // The 4 s limit lies between the 0.5 s timeout and the 5 s stall, with room for a slow
            // machine.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 4s)
                << "the stall, not the timeout, ended the load";
        }
    }
    // Each redirect hop was a request: curl stopped after 10 follow-ups.
    EXPECT_EQ(fake.requestCount("/loop"), 11u);
}

TEST_F(URLSessionTest, TheSessionTimeoutAppliesToRequestsThatKeepTheDefault) {
    fake.route("/stall", stalled());
    URLSessionConfiguration configuration;
    // The request below is made from a bare URL and so sets no timeout of its own. A load that sat
    // out the stall instead would end with "late" and no error.
    configuration.timeoutIntervalForRequest = 0.5;
    auto quick = URLSession::make(configuration);
    Waiter waiter;
    quick->dataTask(url(fake.url("/stall")), waiter.data())->resume();
    auto outcome = waiter.wait();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, NSURLErrorTimedOut);
}

TEST_F(URLSessionTest, ARedirectEndsAtTheFinalURL) {
    fake.route("/old", HttpFake::Response::redirect("/new", 301));
    fake.route("/new", HttpFake::Response::text("moved here"));
    Waiter waiter;
    session->dataTask(url(fake.url("/old")), waiter.data())->resume();
    auto outcome = waiter.wait();
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.data->toString(), "moved here");
    EXPECT_EQ(outcome.response->url, url(fake.url("/new")));
}

TEST_F(URLSessionTest, CancelAnswersOnceWithCancelled) {
    fake.route("/stall", stalled());
    Waiter running;
    auto task = session->dataTask(url(fake.url("/stall")), running.data());
    task->resume();
    // Waits until the server has the request, so that the cancel hits a load in progress and not
    // one still waiting to start.
    ASSERT_TRUE(fake.waitForRequests("/stall", 1));
    task->cancel();
    // The second cancel must change nothing; the count of completions is checked further down.
    task->cancel();
    auto outcome = running.wait();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, NSURLErrorCancelled);
    EXPECT_EQ(task->state(), URLSessionTask::State::completed);

    // Never resumed: cancelled at once; resuming afterwards does nothing.
    Waiter idle;
    auto unstarted = session->dataTask(url(fake.url("/stall")), idle.data());
    // A task that was never resumed must still answer its handler when cancelled, or a caller
    // waiting for it would wait for ever.
    unstarted->cancel();
    EXPECT_EQ(idle.wait().error->code, NSURLErrorCancelled);
    unstarted->resume();
    // The worker and the delegate queue keep order: a wrong second answer or
    // request would come before this later load's answer.
    fake.route("/fast", HttpFake::Response::text("ok"));
    Waiter fence;
    session->dataTask(url(fake.url("/fast")), fence.data())->resume();
    fence.wait();
    EXPECT_EQ(running.calls(), 1);
    EXPECT_EQ(idle.calls(), 1);
    // The single request is the first task's. Resuming the cancelled one must not have reached the
    // server.
    EXPECT_EQ(fake.requestCount("/stall"), 1u);
}

TEST_F(URLSessionTest, ARunningLoadKeepsItsSessionAlive) {
    // The lambda is called on the spot, so the route gets a finished response, not a handler. The
    // 300 ms stall keeps the load running long enough for the check that follows the inner block.
    fake.route("/slow", [] {
        auto response = HttpFake::Response::text("finally");
        response.stall = 300ms;
        return response;
    }());
    Waiter waiter;
    std::weak_ptr<URLSession> watch;
    {
        auto oneShot = URLSession::make();
        // A weak pointer observes the session without keeping it alive. After the block the test
        // holds neither the session nor the task, so only the running load can be keeping the
        // session.
        watch = oneShot;
        oneShot->dataTask(url(fake.url("/slow")), waiter.data())->resume();
    }
    EXPECT_FALSE(watch.expired());
    auto outcome = waiter.wait();
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    EXPECT_EQ(outcome.data->toString(), "finally");
    // Polls because the last reference may be let go slightly after the handler has run.
    EXPECT_TRUE(MainLoop::runUntil([&] { return watch.expired(); }, 5))
        << "the session outlived its last load";
}

TEST_F(URLSessionTest, InvalidateAndCancelEndsEveryLoad) {
    fake.route("/stall", stalled());
    Waiter running, later;
    session->dataTask(url(fake.url("/stall")), running.data())->resume();
    ASSERT_TRUE(fake.waitForRequests("/stall", 1));
    session->invalidateAndCancel();
    // Waiting 3 s, less than the 5 s stall, shows that the invalidation ended the load and not the
    // server's late answer.
    EXPECT_EQ(running.wait(3s).error->code, NSURLErrorCancelled);
    // An invalidated session still hands out tasks, but they answer cancelled without contacting
    // the server: the request count stays at 1.
    session->dataTask(url(fake.url("/stall")), later.data())->resume();
    EXPECT_EQ(later.wait(3s).error->code, NSURLErrorCancelled);
    EXPECT_EQ(fake.requestCount("/stall"), 1u);

    // A task whose session is gone answers cancelled when resumed.
    Waiter orphaned;
    auto other = URLSession::make();
    // Unlike a running load, a task not yet resumed does not keep its session alive, so the reset
    // below really ends the session. The handler must be answered all the same.
    auto orphan = other->dataTask(url(fake.url("/stall")), orphaned.data());
    other.reset();
    orphan->resume();
    EXPECT_EQ(orphaned.wait().error->code, NSURLErrorCancelled);
}

TEST_F(URLSessionTest, DownloadWritesAPrivateFileThatIsGoneAfterTheHandler) {
    std::string body(300000, '\0');
    // The i / 256 term shifts the pattern by one for each 256-byte block: byte 0 is 0, byte 256 is
    // 1, byte 512 is 2. Neighbouring blocks therefore differ, and a chunk written twice, left out
    // or out of place shows up in the comparison.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 + i / 256);
    fake.route("/big.bin", HttpFake::Response::bytes(body));
    fake.route("/missing", HttpFake::Response::withStatus(404, "nope"));

    Waiter waiter(queue);
    auto task = session->downloadTask(url(fake.url("/big.bin")), waiter.file());
    task->resume();
    auto outcome = waiter.wait();
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    EXPECT_TRUE(outcome.onDelegateQueue);
    ASSERT_TRUE(outcome.fileContents);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 300000-byte strings.
    EXPECT_TRUE(*outcome.fileContents == body);
    EXPECT_EQ(task->countOfBytesReceived(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(fs::path(outcome.filePath).parent_path(),
              fs::path(FileManager::defaultManager().temporaryDirectory()));
    // The handler had its chance to move the file; the session cleans up after it.
    EXPECT_TRUE(MainLoop::runUntil([&] { return !fs::exists(outcome.filePath); }, 5));

    // An error page is still a download, with its status.
    Waiter missing;
    session->downloadTask(url(fake.url("/missing")), missing.file())->resume();
    auto notFound = missing.wait();
    EXPECT_FALSE(notFound.error);
    EXPECT_EQ(notFound.response->statusCode, 404);
    EXPECT_EQ(notFound.fileContents, "nope");
}

TEST_F(URLSessionTest, AFailedDownloadLeavesNoFile) {
    fake.route("/drop", dropping(5000));
    // Counts directory entries instead of looking for a name, because a failed download reports no
    // path to look for.
    auto before =
        std::distance(fs::directory_iterator(FileManager::defaultManager().temporaryDirectory()), {});
    Waiter waiter;
    session->downloadTask(url(fake.url("/drop")), waiter.file())->resume();
    auto outcome = waiter.wait();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, NSURLErrorNetworkConnectionLost);
    EXPECT_TRUE(outcome.filePath.empty());
    auto after =
        std::distance(fs::directory_iterator(FileManager::defaultManager().temporaryDirectory()), {});
    EXPECT_EQ(after, before);
}

TEST_F(URLSessionTest, SynchronousLoadOnAWorkerThread) {
    fake.route("/sync", HttpFake::Response::text("direct"));
    fake.route("/stall", stalled());
    // The delegate queue is blocked: the synchronous answer must not need it.
    std::promise<void> release;
    // share() turns the move-only future into one that can be copied, which makes the lambda
    // copyable too.
    queue->async([gate = release.get_future().share()] { gate.wait(); });
    auto result = std::async(std::launch::async, [&] {
                      return session->synchronousDataTask(URLRequest(url(fake.url("/sync"))), 10);
                  }).get();
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.data->toString(), "direct");
    EXPECT_EQ(result.response->statusCode, 200);

    auto started = std::chrono::steady_clock::now();
    auto slow = std::async(std::launch::async, [&] {
                    // The timeout passed here has to end the load, well before the 5 s stall does.
                    // The queue is still blocked, so the timeout path must not need it either.
                    return session->synchronousDataTask(URLRequest(url(fake.url("/stall"))), 0.5);
                }).get();
    release.set_value();
    ASSERT_TRUE(slow.error);
    EXPECT_EQ(slow.error->code, NSURLErrorTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST(URLSessionTLS, AnUntrustedCertificateIsRefusedUnlessVerificationIsOff) {
    SelfSignedServer server({{"GET", "/secure", 200, "secret"}});
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";

    // Sessions are owned by their caller: dropping one would cancel its loads.
    auto strictSession = URLSession::make();
    Waiter strict;
    strictSession->dataTask(url(server.url("/secure")), strict.data())->resume();
    auto refused = strict.wait();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, NSURLErrorServerCertificateUntrusted)
        << refused.error->localizedDescription();
    // The text in brackets is the reason the certificate check gave. It is compared exactly, so
    // the caller can tell this refusal from an expired certificate or a wrong host.
    EXPECT_EQ(refused.error->localizedDescription(),
              "The certificate for this server is invalid. (self-signed certificate)");
    EXPECT_FALSE(refused.data);

    URLSessionConfiguration lax;
    lax.tlsCertificateVerification = false;
    auto laxSession = URLSession::make(lax);
    Waiter trusting;
    laxSession->dataTask(url(server.url("/secure")), trusting.data())->resume();
    auto accepted = trusting.wait();
    ASSERT_FALSE(accepted.error) << accepted.error->localizedDescription();
    EXPECT_EQ(accepted.data->toString(), "secret");
}

TEST(URLSessionTLS, AnAuthorityTrustedBesideTheSystemsLetsItsServersInWithVerificationOn) {
    // Trust lasts for the process, so the authority is one of this test's own: other tests
    // (and repeats of this one) trust the shared test authority before it runs.
    SelfSignedServer fake({{"GET", "/secure", 200, "signed"}});
    ASSERT_TRUE(fake.ready()) << "could not make a certificate with the openssl command";
    auto session = URLSession::make();

    Waiter before;
    // The refusal comes first to prove that it is the added trust, and not something already in
    // place, that lets the same server in afterwards.
    session->dataTask(url(fake.url("/secure")), before.data())->resume();
    auto refused = before.wait();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, NSURLErrorServerCertificateUntrusted);

    // A file that cannot be read must be reported as false, not quietly accepted.
    EXPECT_FALSE(URLSessionTrust::trustCertificateAuthorities("/nonexistent.pem"));
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(fake.certificateFile()));
    Waiter after;
    // The same session as before: trust added after a session was made has to count for its next
    // connection, and the earlier refusal must not stick.
    session->dataTask(url(fake.url("/secure")), after.data())->resume();
    auto accepted = after.wait();
    ASSERT_FALSE(accepted.error) << accepted.error->localizedDescription();
    EXPECT_EQ(accepted.data->toString(), "signed");

    // Still checked: a self-signed server outside the trusted authority stays refused.
    SelfSignedServer stranger({{"GET", "/secure", 200, "secret"}});
    ASSERT_TRUE(stranger.ready());
    Waiter other;
    session->dataTask(url(stranger.url("/secure")), other.data())->resume();
    auto strange = other.wait();
    ASSERT_TRUE(strange.error);
    EXPECT_EQ(strange.error->code, NSURLErrorServerCertificateUntrusted);
}

// A certificate past its dates is refused even from an authority the session trusts, and the
// refusal says so.
TEST(URLSessionTLS, AnExpiredCertificateIsRefusedWithItsReason) {
    SelfSignedServer server({{"GET", "/secure", 200, "stale"}}, true);
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    // Trusting the certificate's authority first leaves the dates as the one ground for refusal.
    // Without this the error would have the same code but the self-signed reason.
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(server.certificateFile()));
    auto session = URLSession::make();
    Waiter waiter;
    session->dataTask(url(server.url("/secure")), waiter.data())->resume();
    auto refused = waiter.wait();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, NSURLErrorServerCertificateUntrusted);
    EXPECT_EQ(refused.error->localizedDescription(),
              "The certificate for this server is invalid. (certificate has expired)");
    EXPECT_FALSE(refused.data);
}

TEST(URLSessionTLS, LaterConnectionsOfASessionResumeItsTLSSessionAndOtherSessionsDoNot) {
    SelfSignedServer server({{"GET", "/secure", 200, "signed"}});
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(server.certificateFile()));
    // An ASSERT in this lambda returns from the lambda only, so the test goes on to the next load
    // after a failure.
    auto load = [&](URLSession& session) {
        // Each load on a connection of its own.
        URLRequest request(url(server.url("/secure")));
        // Without this the connection could be kept and used again, and later loads would make no
        // handshake to count.
        request.setValue("close", "Connection");
        Waiter waiter;
        session.dataTask(request, waiter.data())->resume();
        auto answer = waiter.wait();
        ASSERT_FALSE(answer.error) << answer.error->localizedDescription();
        EXPECT_EQ(answer.data->toString(), "signed");
    };

    auto first = URLSession::make();
    for (int i = 0; i < 3; ++i) load(*first);
    // Three loads on one session: the first makes a full handshake and the other two resume it,
    // giving 1 and 2.
    EXPECT_EQ(server.handshakes().full, 1);
    EXPECT_EQ(server.handshakes().resumed, 2);

    // A session of its own checks the server again.
    auto second = URLSession::make();
    load(*second);
    // One more load from a new session adds a full handshake, 1 + 1 = 2, while the resumed count
    // stays at 2. Resumption data must not be shared between sessions.
    EXPECT_EQ(server.handshakes().full, 2);
    EXPECT_EQ(server.handshakes().resumed, 2);
}

} // namespace

namespace {

// A URL with an address and a Host header naming a host: the load goes to the address, but its
// TLS is for the host, and what the caller sees keeps the address.
TEST(URLSessionTLS, AnAddressWithAHostHeaderIsCheckedForTheHost) {
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    // The leaf certificate names this host and not the loopback address in the server's URL, so
    // the result of a load shows which of the two was checked.
    DriveFake named("pinned.lumora.test");
    ASSERT_TRUE(named.ready()) << "could not make the leaf with the openssl command";
    named.route("GET", "/where", [](const DriveFake::Request& r) { return DriveFake::Response::text(r.header("Host")); });
    std::string host = "pinned.lumora.test:" + std::to_string(named.port());
    auto session = URLSession::make();

    URLRequest pinned(url(named.url("/where")));
    // Given in lower case on purpose: the header must be recognised whatever its case. The port is
    // part of the Host field, but a certificate names the host alone.
    pinned.setValue(host, "host");
    Waiter to;
    session->dataTask(pinned, to.data())->resume();
    auto answer = to.wait();
    ASSERT_FALSE(answer.error) << answer.error->localizedDescription();
    EXPECT_EQ(answer.data->toString(), host);
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->url.absoluteString(), named.url("/where")) << "the address stays in the URL";

    // Without the header the address itself is checked, which the leaf does not name.
    Waiter bare;
    // The same session, address and port as the load before. Neither a kept connection nor a
    // resumed TLS session approved for the host may stand in for checking the address.
    session->dataTask(url(named.url("/where")), bare.data())->resume();
    auto refused = bare.wait();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, NSURLErrorServerCertificateUntrusted);

    // A header naming another host: that host is checked, and fails.
    URLRequest wrong(url(named.url("/where")));
    wrong.setValue(std::string("other.lumora.test:") + std::to_string(named.port()), "Host");
    Waiter other;
    session->dataTask(wrong, other.data())->resume();
    auto mismatch = other.wait();
    // The authority is trusted and the server is the same, so the name is all that can fail here.
    ASSERT_TRUE(mismatch.error);
    EXPECT_EQ(mismatch.error->code, NSURLErrorServerCertificateUntrusted);
    // The refusal names its reason: the certificate is another host's.
    EXPECT_NE(
        mismatch.error->localizedDescription().find("certificate subject name matches target host name"),
        std::string::npos)
        << mismatch.error->localizedDescription();
}

TEST(URLSessionTLS, ATrustIsEvaluatedForTheNameItIsGiven) {
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake named("trusted.lumora.test");
    ASSERT_TRUE(named.ready());
    named.route("GET", "/x", DriveFake::Response::text("x"));
    // Keeps the trust it is shown and then cancels, so the test can evaluate that trust itself
    // after the load has ended. The mutex is needed because the challenge may arrive on another
    // thread than the test's.
    struct Delegate : URLSessionDelegate {
        std::mutex mutex;
        std::optional<URLServerTrust> trust;
        void didReceiveChallenge(URLSession&, const URLAuthenticationChallenge& challenge,
                                 URLSessionChallengeCompletion completion) override {
            std::lock_guard lock(mutex);
            trust = challenge.protectionSpace.serverTrust;
            // Cancelling makes the load end with the cancelled code and not the untrusted one,
            // which shows that the delegate's answer decided the outcome.
            completion(URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge, std::nullopt);
        }
    };
    auto delegate = std::make_shared<Delegate>();
    auto session = URLSession::make({}, delegate);
    // Asked for the address, which the leaf does not name: the delegate hears the trust.
    Waiter load;
    session->dataTask(url(named.url("/x")), load.data())->resume();
    auto cancelled = load.wait();
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->code, NSURLErrorCancelled);
    std::lock_guard lock(delegate->mutex);
    ASSERT_TRUE(delegate->trust);
    // The trust must still work after its load is over. Each name is judged anew: the challenge
    // came from a load for the address, yet the host in the leaf passes and the address does not.
    EXPECT_TRUE(delegate->trust->evaluate("trusted.lumora.test")) << "the chain is good and names this host";
    EXPECT_FALSE(delegate->trust->evaluate("127.0.0.1"));
    EXPECT_FALSE(delegate->trust->evaluate("other.lumora.test"));
    // An empty name must fail like a wrong one, not be taken as leave to skip the name check.
    EXPECT_FALSE(delegate->trust->evaluate(""));
}

// Sessions made on other threads while the process exits: exit stops every engine it knows of,
// and one made meanwhile neither races that nor leaves a thread running behind it. Checked by
// ThreadSanitizer in its run; run in a process of its own.
TEST(URLSessionExitDeathTest, SessionsMadeWhileTheProcessExitsLetItEnd) {
    // In this style the child process runs the test binary afresh instead of going on from a bare
    // fork, which matters when the parent already has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process that has to end with code 0. It waits for 40 sessions
    // from the 4 threads, so the makers are known to be busy when std::exit starts. std::exit is
    // used because it runs exit handlers and static destructors while the detached threads carry
    // on.
    EXPECT_EXIT(
        {
            URLSession::make({});  // the registry and its exit handler exist before the makers
            std::atomic<int> made{0};
            for (int i = 0; i < 4; ++i)
                std::thread([&made] {
                    for (;;) {
                        // Dropped at the end of each round, so sessions are being torn down as
                        // well as made while the process exits.
                        auto session = URLSession::make({});
                        // The counter lives on the child's main stack and the threads are
                        // detached. That holds because std::exit does not unwind the stack, so the
                        // counter exists for as long as they run.
                        ++made;
                    }
                }).detach();
            while (made < 40) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
