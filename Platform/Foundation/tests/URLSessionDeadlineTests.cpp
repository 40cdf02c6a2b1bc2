// Answers that never end: a head sent a field at a time and a body sent a piece at a time, each
// fast enough that the idle timer never fires. The head has the request timeout to arrive whole,
// interim heads included; a data task's whole answer has a few times the request timeout, or a
// task's own bound; downloads and streams are not held to it; an answer that is merely slow
// after its head still loads.

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLSession.h"

#include "tests/support/HttpFake.h"
#include "tests/support/TricklingServer.h"

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

struct Ended {
    std::optional<Data> data;
    std::optional<NSError> error;
    double seconds = 0; // from resume() to the completion
};

URLSessionConfiguration withRequestTimeout(double seconds) {
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = seconds;
    configuration.timeoutIntervalForResource = 3600;
    return configuration;
}

Ended load(URLSession& session, const URLRequest& request, double maximumDuration = 0,
           bool download = false) {
    auto promise = std::make_shared<std::promise<Ended>>();
    const auto started = Clock::now();
    auto seconds = [started] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    std::shared_ptr<URLSessionTask> task;
    if (download)
        task = session.downloadTask(request,
                                    [promise, seconds](std::optional<URL>, auto, std::optional<NSError> e) {
                                        promise->set_value({std::nullopt, std::move(e), seconds()});
                                    });
    else
        task = session.dataTask(request,
                                [promise, seconds](std::optional<Data> d, auto, std::optional<NSError> e) {
                                    promise->set_value({std::move(d), std::move(e), seconds()});
                                });
    task->setMaximumDuration(maximumDuration);
    auto ended = promise->get_future();
    task->resume();
    if (ended.wait_for(60s) != std::future_status::ready) {
        task->cancel();
        ADD_FAILURE() << "the load had not ended after 60 s";
        return {};
    }
    return ended.get();
}

void expectDeadline(const Ended& ended, const std::string& deadline, const std::string& description) {
    ASSERT_TRUE(ended.error) << "no error";
    EXPECT_EQ(ended.error->domain, NSURLErrorDomain);
    EXPECT_EQ(ended.error->code, NSURLErrorTimedOut) << ended.error->localizedDescription();
    auto which = ended.error->userInfo.find(URLErrorDeadlineKey);
    ASSERT_NE(which, ended.error->userInfo.end()) << ended.error->localizedDescription();
    EXPECT_EQ(which->second, deadline);
    EXPECT_EQ(ended.error->localizedDescription(), description);
}

std::string address(const TricklingServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/slow";
}

// A head field every 50 ms keeps a 1 s idle timer from ever firing, and 256 KiB of head would
// take over an hour at that pace: the head fails at its deadline, for data and download tasks.
TEST(URLSessionDeadlines, AHeadThatTricklesFailsAtTheRequestTimeout) {
    for (bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "data");
        TricklingServer server("HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n", 50ms);
        auto session = URLSession::make(withRequestTimeout(1));
        auto ended = load(*session, URLRequest(*URL::string(address(server))), 0, download);
        expectDeadline(ended, "responseHead", "The server's answer head did not arrive within 1 s.");
        EXPECT_FALSE(ended.data);
        // Not before the deadline, and the head kept coming all the while.
        EXPECT_GE(ended.seconds, 1.0);
        EXPECT_GE(server.piecesSent(), 10u);
    }
}

// The request's own timeout bounds its head, as it does the idle wait.
TEST(URLSessionDeadlines, TheRequestsOwnTimeoutBoundsItsHead) {
    TricklingServer server("HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n", 50ms);
    auto session = URLSession::make(withRequestTimeout(600));
    URLRequest request(*URL::string(address(server)), URLRequestCachePolicy::useProtocolCachePolicy, 1.5);
    auto ended = load(*session, request);
    expectDeadline(ended, "responseHead", "The server's answer head did not arrive within 1.5 s.");
    EXPECT_GE(ended.seconds, 1.5);
}

// After its head, an answer slower than the request timeout loads whole: the head's deadline
// ends with the head, and the idle timer is what bounds the body.
TEST(URLSessionDeadlines, ABodySlowerThanTheRequestTimeoutStillLoads) {
    HttpFake fake;
    auto slow = HttpFake::Response::bytes(std::string(500, 'b'));
    slow.bytesPerSecond = 200; // 2.5 s for the body
    slow.ranges = false;
    fake.route("/slow", slow);
    auto session = URLSession::make(withRequestTimeout(1));
    auto ended = load(*session, URLRequest(*URL::string(fake.url("/slow"))));
    EXPECT_FALSE(ended.error) << ended.error->localizedDescription();
    ASSERT_TRUE(ended.data);
    EXPECT_EQ(ended.data->size(), 500u);
    EXPECT_GE(ended.seconds, 2.0);
}

// A chunked body of one byte every 50 ms never ends, and never idles: a task's own bound on its
// whole load ends it; the session's resource timeout (an hour here) would not for a long time.
TEST(URLSessionDeadlines, ATasksOwnDeadlineEndsABodyThatNeverEnds) {
    TricklingServer server("HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n",
                           50ms);
    auto session = URLSession::make(withRequestTimeout(1));
    auto ended = load(*session, URLRequest(*URL::string(address(server))), 2);
    expectDeadline(ended, "maximumDuration", "The server's answer did not end within 2 s.");
    EXPECT_FALSE(ended.data);
    EXPECT_GE(ended.seconds, 2.0);
    EXPECT_GE(server.piecesSent(), 20u);
}

// A body of 80 bytes, one every 50 ms (4 s in all), against a request timeout of 1 s and an
// answer deadline of twice that: every task that the deadline binds fails at it, the others load
// the whole body, though each byte comes well within the idle timer.
TEST(URLSessionDeadlines, EveryDataTasksAnswerHasADeadlineThatDownloadsAndStreamsDoNot) {
    struct Row {
        const char* name;
        bool download;
        std::optional<bool> boundsAnswer; // none: as the task's kind says
        double maximumDuration;
        bool sessionTimeout; // the session's request timeout, else the request's own
        bool ends;           // at the answer deadline
    };
    const Row rows[] = {
        {"a plain GET", false, std::nullopt, 0, true, true},
        {"a GET with its own request timeout", false, std::nullopt, 0, false, true},
        {"a download", true, std::nullopt, 0, true, false},
        {"a stream", false, false, 0, true, false},
        {"a download of a small answer", true, true, 0, true, true},
        {"a task with its own longer bound", false, std::nullopt, 60, true, false},
    };
    constexpr std::size_t bodyBytes = 80;
    struct Running {
        std::unique_ptr<TricklingServer> server;
        std::shared_ptr<URLSession> session;
        std::shared_ptr<URLSessionTask> task;
        std::future<Ended> ended;
    };
    std::vector<Running> running;
    for (const auto& r : rows) {
        Running run;
        run.server = std::make_unique<TricklingServer>(
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\n\r\n", "x", 50ms,
            bodyBytes);
        auto configuration = withRequestTimeout(r.sessionTimeout ? 1 : 600);
        configuration.answerTimeoutFactor = 2;
        run.session = URLSession::make(configuration);
        URLRequest request(*URL::string(address(*run.server)), URLRequestCachePolicy::useProtocolCachePolicy,
                           r.sessionTimeout ? URLRequest::defaultTimeoutInterval : 1.0);
        auto promise = std::make_shared<std::promise<Ended>>();
        run.ended = promise->get_future();
        if (r.download)
            run.task = run.session->downloadTask(
                request, [promise](std::optional<URL> file, auto, std::optional<NSError> e) {
                    std::optional<Data> data;
                    if (file)
                        if (auto bytes = FileManager::defaultManager().readFile(file->path())) data = *bytes;
                    promise->set_value({std::move(data), std::move(e), 0});
                });
        else
            run.task = run.session->dataTask(
                request, [promise](std::optional<Data> d, auto, std::optional<NSError> e) {
                    promise->set_value({std::move(d), std::move(e), 0});
                });
        if (r.boundsAnswer) run.task->setBoundsAnswer(*r.boundsAnswer);
        run.task->setMaximumDuration(r.maximumDuration);
        run.task->resume();
        running.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.name);
        auto& run = running[i];
        if (run.ended.wait_for(60s) != std::future_status::ready) {
            run.task->cancel();
            ADD_FAILURE() << "the load had not ended after 60 s";
            continue;
        }
        auto ended = run.ended.get();
        if (r.ends) {
            expectDeadline(ended, "answer",
                           "The server's answer did not end within 2 s (2 times the request timeout).");
            EXPECT_LT(run.server->piecesSent(), bodyBytes);
        } else {
            EXPECT_FALSE(ended.error) << ended.error->localizedDescription();
            ASSERT_TRUE(ended.data);
            EXPECT_EQ(ended.data->size(), bodyBytes);
        }
    }
}

// "102 Processing" every 100 ms, without end: each interim head is a head's bytes and keeps the
// idle timer from firing, but the final head never comes. The head's deadline ends the load at
// the request timeout, with the session's answer deadline on or off, for data and download tasks.
TEST(URLSessionDeadlines, InterimHeadsDoNotRestartTheHeadsDeadline) {
    for (bool download : {false, true}) {
        for (double factor : {5.0, 0.0}) {
            SCOPED_TRACE(std::string(download ? "download" : "data") + (factor > 0 ? "" : ", no answer deadline"));
            TricklingServer server("", "HTTP/1.1 102 Processing\r\n\r\n", 100ms);
            auto configuration = withRequestTimeout(1);
            configuration.answerTimeoutFactor = factor;
            auto session = URLSession::make(configuration);
            auto ended = load(*session, URLRequest(*URL::string(address(server))), 0, download);
            expectDeadline(ended, "responseHead", "The server's answer head did not arrive within 1 s.");
            EXPECT_GE(server.piecesSent(), 5u);
        }
    }
}

} // namespace
