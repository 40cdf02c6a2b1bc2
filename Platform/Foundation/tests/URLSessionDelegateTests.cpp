/*
 * Runs URLSession against local HTTP and TLS test servers and checks what its delegate is told, in
 * what order and on which queue. Recorder, the delegate, stores each callback's outcome under a
 * mutex and wakes the test thread when a load completes or the session becomes invalid. The
 * fixture wires one Recorder, one operation queue and one session to a fake server; tests that
 * need fresh counts or another configuration build their own. A typical test sets up a route and
 * the Recorder's answers, resumes a task, waits for completion and only then reads what was
 * recorded.
 */
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/InputStream.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SelfSignedServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

URL url(const std::string& text) {
    auto u = URL::string(text);
    EXPECT_TRUE(u) << text;
    return *u;
}

// Records what the session tells it, in order, and answers questions as the test says.
class Recorder : public URLSessionDataDelegate, public URLSessionDownloadDelegate {
public:
    // Left empty, a challenge gets default handling. It is read without the lock, so a test sets
    // it before resuming the task.
    std::function<void(const URLAuthenticationChallenge&, URLSessionChallengeCompletion)> onChallenge;
    URLSessionResponseDisposition responseAnswer = URLSessionResponseDisposition::allow;
    // Null switches the queue check in enter() off, which is how the Recorders made inside single
    // tests run.
    std::shared_ptr<OperationQueue> expectedQueue;

    void didReceiveChallenge(URLSession&, URLSessionTask&, const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override {
        // The enter() and leave() pair brackets the whole callback, the answer to the challenge
        // included, so a second bracketed call that starts meanwhile is noticed.
        enter();
        {
            // The lock covers only the recording and is released before onChallenge runs: the
            // mutex is not recursive, so a handler that called log() would otherwise deadlock.
            std::lock_guard lock(mutex_);
            challenges.push_back(challenge);
            events.push_back("challenge " + challenge.protectionSpace.authenticationMethod);
        }
        if (onChallenge)
            onChallenge(challenge, std::move(completion));
        else
            completion(URLSessionAuthChallengeDisposition::performDefaultHandling, std::nullopt);
        leave();
    }
    void didReceiveResponse(URLSession&, URLSessionDataTask&, const HTTPURLResponse& response,
                            URLSessionResponseCompletion completion) override {
        enter();
        log("response " + std::to_string(response.statusCode));
        // The disposition is given from inside the callback, after the response was logged, so the
        // response event precedes whatever the answer sets off.
        completion(responseAnswer);
        leave();
    }
    void didReceiveData(URLSession&, URLSessionDataTask&, const Data& data) override {
        enter();
        {
            std::lock_guard lock(mutex_);
            // A run of chunks becomes a single "data" event, because how many pieces a body
            // arrives in depends on timing. Three chunks in a row log "data" once while body grows
            // three times.
            if (events.empty() || events.back() != "data") events.push_back("data");
            body.append(data);
        }
        leave();
    }
    void didSendBodyData(URLSession&, URLSessionTask&, int64_t sent, int64_t total,
                         int64_t expected) override {
        std::lock_guard lock(mutex_);
        // The increments are added up here while the session's own running total is kept beside
        // them, so a test can check that the two agree.
        sentSum += sent;
        lastTotalSent = total;
        lastExpectedToSend = expected;
    }
    void didWriteData(URLSession&, URLSessionDownloadTask&, int64_t written, int64_t total,
                      int64_t) override {
        std::lock_guard lock(mutex_);
        writtenSum += written;
        lastTotalWritten = total;
    }
    void didFinishDownloading(URLSession&, URLSessionDownloadTask&, const URL& location) override {
        // The file is read during the call because it is gone once the delegate returns; the
        // download test checks exactly that. The reading is done before the lock is taken, which
        // keeps file access out of the locked part.
        std::ifstream in(location.path(), std::ios::binary);
        std::string contents(std::istreambuf_iterator<char>(in), {});
        std::lock_guard lock(mutex_);
        downloaded = contents;
        downloadPath = location.path();
        events.push_back("finished download");
    }
    void didComplete(URLSession&, URLSessionTask&, const std::optional<NSError>& error) override {
        enter();
        {
            std::lock_guard lock(mutex_);
            // The error code becomes part of the event text, so one comparison of the event list
            // checks both the order and the way the load ended; a load without error logs plain
            // "complete".
            events.push_back(error ? "complete " + std::to_string(error->code) : "complete");
            // The parameter hides the member of the same name, hence the explicit this.
            this->error = error;
            // Counted last, under the same lock as the event and the error, so a waiter that sees
            // the new count also sees both of them.
            ++completions;
        }
        done_.notify_all();
        leave();
    }
    void didBecomeInvalid(URLSession&, const std::optional<NSError>&) override {
        std::lock_guard lock(mutex_);
        events.push_back("invalid");
        // Wakes waitForEvent(), since invalidation does not change the completion count that
        // waitFor() looks at.
        done_.notify_all();
    }

    // Counts completions since the Recorder was made, not since the call: after one load has
    // ended, waitFor(1) returns at once. A second load on the same Recorder needs waitFor(2), or a
    // fresh Recorder as the table-driven tests use. Returns false on timeout.
    bool waitFor(int count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, timeout, [&] { return completions >= count; });
    }
    // Looks through the whole history, so an event that came before the call counts too. Only
    // didComplete and didBecomeInvalid notify; another kind of event is noticed at the next such
    // wake-up or when the timeout runs out.
    bool waitForEvent(const std::string& event, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, timeout,
                              [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    // Returns a copy taken under the lock, so the test can examine it while callbacks go on adding
    // events.
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return events;
    }

    // Guards the plain fields below. Tests read several of them directly after waitFor() returns:
    // taking the mutex there makes everything recorded before the completion visible to the test
    // thread.
    std::mutex mutex_;
    std::vector<std::string> events;
    std::vector<URLAuthenticationChallenge> challenges;
    Data body;
    std::optional<NSError> error;
    int completions = 0;
    int64_t sentSum = 0, lastTotalSent = 0, lastExpectedToSend = 0, writtenSum = 0, lastTotalWritten = 0;
    std::string downloaded, downloadPath;
    // Atomic because enter() and leave() touch these without the mutex, which lets them detect
    // callbacks that really run at the same time instead of lining them up.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false}, offQueue{false};

private:
    void log(std::string event) {
        std::lock_guard lock(mutex_);
        events.push_back(std::move(event));
    }
    void enter() {
        // fetch_add returns the value before the addition: 0 for a lone callback, 1 or more when
        // another is still between enter() and leave(). The flag is never cleared, so one overlap
        // is enough to fail the check at the end.
        if (inside.fetch_add(1) > 0) overlapped = true;
        // Compares the queue the callback runs on with the expected one. A failure is only noted
        // here, and the test reports it after the load.
        if (expectedQueue && OperationQueue::current() != expectedQueue) offQueue = true;
    }
    void leave() { inside.fetch_sub(1); }
    std::condition_variable done_;
};

class SessionDelegateTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: members go in reverse order, and the fixture lets go
    // of its session before the server disappears.
    HttpFake fake;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<OperationQueue> operations = OperationQueue::make("delegate operations");
    std::shared_ptr<URLSession> session;

    void SetUp() override {
        // Set before the session exists, so the first callback is already checked against the
        // right queue.
        recorder->expectedQueue = operations;
        session = URLSession::make({}, recorder, operations);
    }
};

TEST_F(SessionDelegateTest, ADataTaskReportsResponseDataAndCompletionInOrderOnTheOperationQueue) {
    std::string body(200000, 'b');
    auto slow = HttpFake::Response::bytes(body);
    // 200,000 bytes at 2,000,000 a second spread the body over about a tenth of a second, long
    // enough for the received counter to move more than once.
    slow.bytesPerSecond = 2'000'000;
    fake.route("/stream", slow);
    auto task = session->dataTask(url(fake.url("/stream")));
    std::vector<int64_t> received;
    std::mutex countMutex;
    // The observer gets its own mutex, as it may be called from another thread while the test
    // thread later reads the vector.
    task->addCountObserver([&](URLSessionTask&, URLSessionTask::CountKey key, int64_t value) {
        std::lock_guard lock(countMutex);
        if (key == URLSessionTask::CountKey::countOfBytesReceived) received.push_back(value);
    });
    task->resume();
    ASSERT_TRUE(recorder->waitFor(1));
    // The comparison is exact: one response, one merged run of data and one completion, with no
    // event before, between or after them.
    EXPECT_EQ(recorder->log(), (std::vector<std::string>{"response 200", "data", "complete"}));
    EXPECT_EQ(recorder->body.size(), body.size());
    EXPECT_FALSE(recorder->overlapped) << "delegate calls ran side by side";
    EXPECT_FALSE(recorder->offQueue) << "a delegate call ran off the delegate queue";
    std::lock_guard lock(countMutex);
    // A single value would mean the counter jumped to the end in one step. The next checks want
    // the values never to fall and the last to equal the body's size.
    ASSERT_GT(received.size(), 1u) << "the counter was not followed while the body came";
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_EQ(received.back(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(task->countOfBytesExpectedToReceive(), static_cast<int64_t>(body.size()));
}

TEST_F(SessionDelegateTest, RefusingTheResponseCancelsTheLoad) {
    auto slow = HttpFake::Response::bytes(std::string(100000, 'x'));
    // At 50,000 bytes a second the 100,000-byte body would take about 2 s, so a cancel given at
    // the response leaves most of it unsent, and a body of full length shows that the refusal was
    // ignored.
    slow.bytesPerSecond = 50'000;
    fake.route("/refused", slow);
    recorder->responseAnswer = URLSessionResponseDisposition::cancel;
    session->dataTask(url(fake.url("/refused")))->resume();
    ASSERT_TRUE(recorder->waitFor(1));
    auto events = recorder->log();
    EXPECT_EQ(events.front(), "response 200");
    EXPECT_EQ(events.back(), "complete " + std::to_string(NSURLErrorCancelled));
    EXPECT_LT(recorder->body.size(), 100000u);
}

TEST_F(SessionDelegateTest, ABasicChallengeIsAnsweredAndTheLoadIsSentAgainWithTheCredential) {
    auto guarded = HttpFake::Response::text("inside");
    guarded.basicUser = "anna";
    guarded.basicPassword = "s3cret";
    fake.route("/private", guarded);
    recorder->onChallenge = [](const URLAuthenticationChallenge& challenge,
                               URLSessionChallengeCompletion done) {
        // Wrong first, right second: the failure count tells them apart.
        std::string password = challenge.previousFailureCount == 0 ? "wrong" : "s3cret";
        done(URLSessionAuthChallengeDisposition::useCredential, URLCredential("anna", password));
    };
    // A task with a completion handler still hears challenges through the delegate.
    std::promise<std::pair<int, std::string>> answer;
    // Waits on a promise instead of the Recorder, because the result of this task goes to its
    // completion handler while the challenges go to the delegate.
    session
        ->dataTask(url(fake.url("/private")),
                   [&](std::optional<Data> d, std::optional<HTTPURLResponse> r, std::optional<NSError>) {
                       answer.set_value({r ? r->statusCode : 0, d ? d->toString() : ""});
                   })
        ->resume();
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), std::make_pair(200, std::string("inside")));
    // Two challenges for one load: the first with failure count 0 and no proposed credential, the
    // second with count 1 and the rejected credential proposed again.
    ASSERT_EQ(recorder->challenges.size(), 2u);
    const auto& first = recorder->challenges[0];
    EXPECT_EQ(first.protectionSpace.authenticationMethod, NSURLAuthenticationMethodHTTPBasic);
    EXPECT_EQ(first.protectionSpace.realm, "HttpFake");
    EXPECT_EQ(first.protectionSpace.host, "127.0.0.1");
    EXPECT_EQ(first.protectionSpace.port, fake.port());
    EXPECT_EQ(first.previousFailureCount, 0);
    EXPECT_FALSE(first.proposedCredential);
    EXPECT_EQ(first.failureResponse->statusCode, 401);
    EXPECT_EQ(recorder->challenges[1].previousFailureCount, 1);
    EXPECT_EQ(recorder->challenges[1].proposedCredential->password, "wrong");

    auto seen = fake.requests("/private");
    // Three requests: one without credentials, one with the wrong password and one with the right
    // one. Only the first and the last have their header checked.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].header("Authorization"), "");
    EXPECT_EQ(seen[2].header("Authorization"), "Basic " + Data("anna:s3cret").base64EncodedString());
}

TEST_F(SessionDelegateTest, ADigestChallengeIsAnsweredWithDigestNeverWithBasic) {
    // The route decides per request: an Authorization header that starts with "Digest " gets the
    // content, anything else a 401 that offers Digest only. rfind with position 0 can match only
    // at the start, so it serves as a prefix test.
    fake.route("/digest", [](const HttpFake::Request& request) {
        if (request.header("Authorization").rfind("Digest ", 0) == 0)
            return HttpFake::Response::text("inside");
        auto refused = HttpFake::Response::withStatus(401, "who are you");
        refused.headers = {{"WWW-Authenticate", "Digest realm=\"files\", nonce=\"n0nce\", qop=\"auth\""}};
        return refused;
    });
    recorder->onChallenge = [](const URLAuthenticationChallenge&, URLSessionChallengeCompletion done) {
        done(URLSessionAuthChallengeDisposition::useCredential, URLCredential("anna", "s3cret"));
    };
    session->dataTask(url(fake.url("/digest")))->resume();
    ASSERT_TRUE(recorder->waitFor(1));
    EXPECT_EQ(recorder->body.toString(), "inside");
    ASSERT_EQ(recorder->challenges.size(), 1u);
    EXPECT_EQ(recorder->challenges[0].protectionSpace.authenticationMethod,
              NSURLAuthenticationMethodHTTPDigest);
    EXPECT_EQ(recorder->challenges[0].protectionSpace.realm, "files");
    bool answered = false;
    // Goes through the whole exchange, since the unauthenticated first request is listed as well.
    // The answered flag makes sure at least one request carried a Digest header; without it the
    // loop could pass on requests that carried none.
    for (const auto& request : fake.requests("/digest")) {
        std::string authorization = request.header("Authorization");
        EXPECT_EQ(authorization.find("s3cret"), std::string::npos) << "the password itself crossed the wire";
        EXPECT_NE(authorization.rfind("Basic", 0), 0u);
        if (authorization.rfind("Digest ", 0) == 0) {
            answered = true;
            EXPECT_NE(authorization.find("username=\"anna\""), std::string::npos) << authorization;
            EXPECT_NE(authorization.find("nonce=\"n0nce\""), std::string::npos) << authorization;
        }
    }
    EXPECT_TRUE(answered);
}

TEST_F(SessionDelegateTest, AnswersOtherThanACredentialEndTheChallenge) {
    auto guarded = HttpFake::Response::text("inside");
    guarded.basicUser = "anna";
    guarded.basicPassword = "s3cret";
    fake.route("/private", guarded);
    struct Case {
        const char* name;
        URLSessionAuthChallengeDisposition answer;
        bool dropAnswer;
        std::string expected;
    };
    // Default handling, rejecting and not answering share one outcome: the load completes without
    // error and delivers the 401. Only cancelling turns into an error.
    const Case cases[] = {
        {"default handling", URLSessionAuthChallengeDisposition::performDefaultHandling, false, "complete"},
        {"reject", URLSessionAuthChallengeDisposition::rejectProtectionSpace, false, "complete"},
        {"no answer at all", URLSessionAuthChallengeDisposition::useCredential, true, "complete"},
        {"cancel", URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge, false,
         "complete " + std::to_string(NSURLErrorCancelled)},
    };
    for (const auto& c : cases) {
        // A new Recorder and session for each row, as completions add up: with a shared Recorder,
        // waitFor(1) would return at once from the second row on.
        auto local = std::make_shared<Recorder>();
        auto own = URLSession::make({}, local, operations);
        local->onChallenge = [&](const URLAuthenticationChallenge&, URLSessionChallengeCompletion done) {
            // In the row that drops the answer, the completion goes out of scope uncalled, and the
            // load must still end instead of waiting forever.
            if (!c.dropAnswer) done(c.answer, std::nullopt);
        };
        own->dataTask(url(fake.url("/private")))->resume();
        ASSERT_TRUE(local->waitFor(1)) << c.name;
        auto events = local->log();
        EXPECT_EQ(events.back(), c.expected) << c.name;
        if (c.expected == "complete") {
            // The 401 itself is the answer, body included.
            EXPECT_NE(std::find(events.begin(), events.end(), "response 401"), events.end()) << c.name;
            EXPECT_FALSE(local->body.empty()) << c.name;
        }
    }
}

TEST_F(SessionDelegateTest, TheCredentialGoesOnlyToTheHostThatAsked) {
    // A second server on its own port. The first one only redirects to it, so the request logs
    // show which host was sent what.
    HttpFake other;
    auto guarded = HttpFake::Response::text("over there");
    guarded.basicUser = "anna";
    guarded.basicPassword = "s3cret";
    other.route("/private", guarded);
    // "localhost" names the same machine under another host name.
    fake.route("/jump", HttpFake::Response::redirect(
                            "http://localhost:" + std::to_string(other.port()) + "/private", 302));
    recorder->onChallenge = [](const URLAuthenticationChallenge&, URLSessionChallengeCompletion done) {
        done(URLSessionAuthChallengeDisposition::useCredential, URLCredential("anna", "s3cret"));
    };
    session->dataTask(url(fake.url("/jump")))->resume();
    ASSERT_TRUE(recorder->waitFor(1));
    EXPECT_EQ(recorder->body.toString(), "over there");
    // One challenge, and it names the host after the redirect. The first server must have been
    // asked once and without an Authorization header.
    ASSERT_EQ(recorder->challenges.size(), 1u);
    EXPECT_EQ(recorder->challenges[0].protectionSpace.host, "localhost");
    for (const auto& request : fake.requests("/jump"))
        EXPECT_EQ(request.header("Authorization"), "") << "the redirecting host saw the credential";
    EXPECT_EQ(fake.requestCount("/jump"), 1u) << "the retry went to the host that asked, not back";
}

TEST_F(SessionDelegateTest, UploadsAFileWithProgressAndRefusesFoldersAndMissingFiles) {
    std::string payload(300000, 'u');
    // Echoes the method, the size of the body received and the declared length, so one string
    // shows that both sizes agree: "PUT 300000 300000".
    fake.route("/put", [](const HttpFake::Request& r) {
        return HttpFake::Response::text(r.method + " " + std::to_string(r.body.size()) + " " +
                                        r.header("Content-Length"));
    });
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    auto dir = fs::temp_directory_path() / ("lumora-upload-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto file = dir / "payload.bin";
    std::ofstream(file, std::ios::binary) << payload;
    URLRequest request(url(fake.url("/put")));
    request.httpMethod = "PUT";
    auto task = session->uploadTask(request, URL::fileURLWithPath(file.string()));
    task->resume();
    ASSERT_TRUE(recorder->waitFor(1));
    EXPECT_FALSE(recorder->error);
    EXPECT_EQ(recorder->body.toString(), "PUT 300000 300000");
    // The sum of the increments, the last running total, the expected size and the task's own
    // counter must all come to the payload's 300,000 bytes; a piece reported twice or left out
    // would break the first.
    EXPECT_EQ(recorder->sentSum, 300000);
    EXPECT_EQ(recorder->lastTotalSent, 300000);
    EXPECT_EQ(recorder->lastExpectedToSend, 300000);
    EXPECT_EQ(task->countOfBytesSent(), 300000);

    struct Case {
        fs::path path;
        long code;
    };
    // The folder itself and a name that does not exist inside it, each with its own error code.
    // Both use the request that has just succeeded, so the file is the only difference.
    for (const auto& c :
         {Case{dir, NSURLErrorFileIsDirectory}, Case{dir / "missing", NSURLErrorFileDoesNotExist}}) {
        std::optional<NSError> error;
        std::promise<void> done;
        session
            ->uploadTask(request, URL::fileURLWithPath(c.path.string()),
                         [&](std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError> e) {
                             error = e;
                             done.set_value();
                         })
            ->resume();
        ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->code, c.code) << c.path;
    }
    // Still the one request from the successful upload: the two refused files failed before
    // anything reached the server.
    EXPECT_EQ(fake.requestCount("/put"), 1u);
    fs::remove_all(dir);
}

// A source that cannot tell its size, as a pipe or a generator.
class UnsizedStream : public InputStream {
public:
    // Wraps a real in-memory stream and forwards only the calls below. Whatever else the base
    // class offers keeps its default answer, and that is how the size the inner stream knows stays
    // hidden.
    explicit UnsizedStream(std::string text) : inner_(InputStream::make(Data(text))) {}
    void open() override { inner_->open(); }
    void close() override { inner_->close(); }
    long read(uint8_t* buffer, size_t maxLength) override { return inner_->read(buffer, maxLength); }
    bool hasBytesAvailable() const override { return inner_->hasBytesAvailable(); }
    StreamStatus streamStatus() const override { return inner_->streamStatus(); }
    std::optional<NSError> streamError() const override { return inner_->streamError(); }

private:
    std::shared_ptr<InputStream> inner_;
};

TEST_F(SessionDelegateTest, StreamedBodiesGoOutSizedOrChunked) {
    fake.route("/post", [](const HttpFake::Request& r) {
        // Echoes the framing headers next to the body, length before the bar and transfer encoding
        // after it: "[12|]" is a sized body, "[|chunked]" a chunked one.
        return HttpFake::Response::text(r.method + " " + r.body + " [" + r.header("Content-Length") + "|" +
                                        r.header("Transfer-Encoding") + "]");
    });
    struct Case {
        std::shared_ptr<InputStream> stream;
        std::optional<std::string> contentLength;
        std::string expected;
    };
    // "hello stream" is 12 bytes. The length comes from the stream in the first row and from the
    // caller's header in the second; with neither, the third must go out chunked. Each row has its
    // own stream, because reading uses it up.
    const Case cases[] = {
        {InputStream::make(Data("hello stream")), std::nullopt, "POST hello stream [12|]"},
        {std::make_shared<UnsizedStream>("hello stream"), "12", "POST hello stream [12|]"},
        {std::make_shared<UnsizedStream>("hello stream"), std::nullopt, "POST hello stream [|chunked]"},
    };
    for (const auto& c : cases) {
        auto local = std::make_shared<Recorder>();
        auto own = URLSession::make({}, local, operations);
        URLRequest request(url(fake.url("/post")));
        request.httpMethod = "POST";
        request.httpBodyStream = c.stream;
        request.setValue(c.contentLength, "Content-Length");
        own->uploadTask(request)->resume();
        ASSERT_TRUE(local->waitFor(1));
        EXPECT_EQ(local->body.toString(), c.expected);
    }
}

TEST_F(SessionDelegateTest, ADelegateDownloadReportsWritesThenTheFileThenCompletion) {
    std::string body(150000, 'd');
    fake.route("/file", HttpFake::Response::bytes(body));
    session->downloadTask(url(fake.url("/file")))->resume();
    ASSERT_TRUE(recorder->waitFor(1));
    // Neither a response nor a data event appears for a download. Writes are only summed by
    // didWriteData, not logged, so the test checks them through the totals below.
    EXPECT_EQ(recorder->log(), (std::vector<std::string>{"finished download", "complete"}));
    EXPECT_TRUE(recorder->downloaded == body);
    EXPECT_EQ(recorder->writtenSum, 150000);
    EXPECT_EQ(recorder->lastTotalWritten, 150000);
    EXPECT_FALSE(fs::exists(recorder->downloadPath)) << "the file outlived the delegate's call";
}

TEST_F(SessionDelegateTest, FinishTasksAndInvalidateLetsRunningTasksEndAndRefusesNewOnes) {
    auto slow = HttpFake::Response::text("slowly");
    // The answer is held back for 300 ms, which keeps the first task running while the session is
    // told to finish.
    slow.stall = 300ms;
    fake.route("/slow", slow);
    session->dataTask(url(fake.url("/slow")))->resume();
    // Waits until the server has the first request. Otherwise invalidation could come before the
    // task was under way, and the test would no longer cover a running one.
    ASSERT_TRUE(fake.waitForRequests("/slow", 1));
    session->finishTasksAndInvalidate();
    // Started after the invalidation, so it must end as cancelled without reaching the server; the
    // request count of 1 at the end confirms that.
    session->dataTask(url(fake.url("/slow")))->resume();
    ASSERT_TRUE(recorder->waitForEvent("invalid"));
    auto events = recorder->log();
    EXPECT_EQ(events.back(), "invalid");
    // The two completions are counted, not compared in order, because the refused task may end
    // before the slow one. Only "invalid" has a fixed place, at the end.
    EXPECT_EQ(std::count(events.begin(), events.end(), "complete"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "complete " + std::to_string(NSURLErrorCancelled)), 1);
    EXPECT_EQ(fake.requestCount("/slow"), 1u);
}

TEST_F(SessionDelegateTest, InvalidateAndCancelEndsRunningTasksBeforeSayingSo) {
    auto stalled = HttpFake::Response::text("never");
    stalled.stall = 5s;
    fake.route("/stall", stalled);
    session->dataTask(url(fake.url("/stall")))->resume();
    ASSERT_TRUE(fake.waitForRequests("/stall", 1));
    session->invalidateAndCancel();
    // The 3 s limit is shorter than the server's 5 s stall, so the test passes only if cancelling
    // really cuts the load short instead of waiting for the answer.
    ASSERT_TRUE(recorder->waitForEvent("invalid", 3s));
    EXPECT_EQ(recorder->log(),
              (std::vector<std::string>{"complete " + std::to_string(NSURLErrorCancelled), "invalid"}));
}

TEST(URLSessionDelegateLifetime, TheSessionDoesNotKeepItsDelegateAlive) {
    auto delegate = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> watch = delegate;
    auto session = URLSession::make({}, delegate);
    // Drops the test's only strong reference while the session is still alive. Had the session
    // kept one of its own, the weak pointer would not have expired.
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(session->delegate());
}

TEST(URLSessionCache, CachePoliciesDecideWhetherTheNetworkIsAsked) {
    HttpFake fake;
    fake.route("/doc", HttpFake::Response::text("v1"));
    auto noStore = HttpFake::Response::text("private");
    noStore.headers = {{"Cache-Control", "no-store"}};
    fake.route("/nostore", noStore);
    URLSessionConfiguration configuration;
    configuration.urlCache = URLCache::make();
    auto session = URLSession::make(configuration);
    // Loads one path and blocks until the handler has answered, so the calls below run strictly
    // one after another and each sees the cache as the last one left it. Returns the body and the
    // error code, 0 for none.
    auto load = [&](const std::string& path, URLRequestCachePolicy policy) {
        std::promise<std::pair<std::string, long>> answer;
        session
            ->dataTask(URLRequest(url(fake.url(path)), policy),
                       [&](std::optional<Data> d, std::optional<HTTPURLResponse>, std::optional<NSError> e) {
                           answer.set_value({d ? d->toString() : "", e ? e->code : 0});
                       })
            ->resume();
        return answer.get_future().get();
    };
    using P = URLRequestCachePolicy;
    // The cache is still empty, so a policy that forbids loading has to fail. The next load fills
    // the cache with "v1".
    EXPECT_EQ(load("/doc", P::returnCacheDataDontLoad).second, NSURLErrorResourceUnavailable);
    EXPECT_EQ(load("/doc", P::useProtocolCachePolicy).first, "v1");
    // The server now answers "v2", so the text returned tells where an answer came from: "v1" is
    // the cache, "v2" the network.
    fake.route("/doc", HttpFake::Response::text("v2"));
    EXPECT_EQ(load("/doc", P::returnCacheDataElseLoad).first, "v1");
    EXPECT_EQ(load("/doc", P::returnCacheDataDontLoad).first, "v1");
    // Of the four loads so far only the second reached the server; the first failed locally and
    // the last two were served from the cache.
    EXPECT_EQ(fake.requestCount("/doc"), 1u);
    EXPECT_EQ(load("/doc", P::reloadIgnoringLocalCacheData).first, "v2");
    EXPECT_EQ(load("/doc", P::returnCacheDataElseLoad).first, "v2") << "a reload refreshes the cache";

    load("/nostore", P::useProtocolCachePolicy);
    // The load before this succeeded, but its answer was marked no-store, so the cache has nothing
    // to give.
    EXPECT_EQ(load("/nostore", P::returnCacheDataDontLoad).second, NSURLErrorResourceUnavailable);
}

TEST(URLSessionTrust, ATrustChallengeReportsTheFailedCheckAndNoAnswerAcceptsIt) {
    SelfSignedServer server({{"GET", "/secure", 200, "secret"}});
    // The certificate is made when the test runs, with the openssl command; the test stops here if
    // that did not work.
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    struct Case {
        URLSessionAuthChallengeDisposition answer;
        long code;
    };
    using D = URLSessionAuthChallengeDisposition;
    // Vouching for the trust ends in the same certificate error as default handling. Only
    // cancelling changes the code, and in no row does the load succeed.
    const Case cases[] = {
        {D::useCredential, NSURLErrorServerCertificateUntrusted},
        {D::performDefaultHandling, NSURLErrorServerCertificateUntrusted},
        {D::cancelAuthenticationChallenge, NSURLErrorCancelled},
    };
    for (const auto& c : cases) {
        auto recorder = std::make_shared<Recorder>();
        recorder->onChallenge = [&](const URLAuthenticationChallenge& challenge,
                                    URLSessionChallengeCompletion done) {
            // The most trusting answer there is: vouch for the very trust that failed.
            done(c.answer, URLCredential::forTrust(*challenge.protectionSpace.serverTrust));
        };
        auto session = URLSession::make({}, recorder);
        session->dataTask(url(server.url("/secure")))->resume();
        ASSERT_TRUE(recorder->waitFor(1));
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->code, c.code);
        // No byte of the answer may reach the delegate, whichever way the challenge was answered.
        EXPECT_TRUE(recorder->body.empty());
        ASSERT_EQ(recorder->challenges.size(), 1u);
        const auto& space = recorder->challenges[0].protectionSpace;
        EXPECT_EQ(space.authenticationMethod, NSURLAuthenticationMethodServerTrust);
        ASSERT_TRUE(space.serverTrust);
        EXPECT_FALSE(space.serverTrust->trusted());
        // Looks only for "self" in the check's message, which leaves the exact wording free to
        // differ.
        EXPECT_NE(space.serverTrust->verificationError.find("self"), std::string::npos)
            << space.serverTrust->verificationError;
        ASSERT_FALSE(space.serverTrust->certificateSubjects.empty());
        EXPECT_NE(space.serverTrust->certificateSubjects[0].find("CN=127.0.0.1"), std::string::npos);
    }
}

} // namespace
